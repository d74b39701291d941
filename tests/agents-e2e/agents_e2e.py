"""Tovo with an agent's own program, pinned from npm, against the scripted model server.

    agents_e2e.py CASE BUILD_DIR CACHE_DIR
    agents_e2e.py --install CACHE_DIR

CASE is an agent, or codex-data-home: Codex with Tovo's data folder moved by XDG_DATA_HOME.

In a throw-away HOME: start Tovo, `tovoctl connect AGENT`, run one turn and see the hold while
the model server holds its reply and the release after; run a turn in which the agent calls
Tovo's tovo_hold and tovo_status tools; disconnect, and see a turn that takes no hold.
Exits 77 (skipped) with a plain message when the pinned programs cannot be installed.
"""

import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from model_server import ModelServer  # noqa: E402

SKIP = 77
# Cases that run an agent with its environment changed: the agent, and the change.
VARIANTS = {
    # Codex starts MCP servers with a few variables only; its entry must carry the folder.
    "codex-data-home": ("codex", lambda home: {"XDG_DATA_HOME": os.path.join(home, "data")}),
}
TURN_LIMIT = 90  # seconds any one agent run may take
WAIT_LIMIT = 30  # seconds any other wait may take


def fail(message):
    print("FAIL:", message, flush=True)
    sys.exit(1)


def install_agents(cache):
    """The pinned lockfile installed into `cache`, once per lockfile."""
    lock = os.path.join(HERE, "package-lock.json")
    with open(lock, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    stamp = os.path.join(cache, "installed.sha256")
    if os.path.exists(stamp) and open(stamp).read() == digest:
        return os.path.join(cache, "node_modules", ".bin")
    if not shutil.which("npm"):
        print("SKIP: npm is not installed, so the pinned agent programs cannot be installed")
        sys.exit(SKIP)
    os.makedirs(cache, exist_ok=True)
    for name in ("package.json", "package-lock.json"):
        shutil.copy(os.path.join(HERE, name), cache)
    # Not `npm ci`: it refuses a lock that leaves out other platforms' optional packages,
    # as npm itself writes it for one of the agents; install keeps to the lock all the same.
    run = subprocess.run(["npm", "install", "--no-audit", "--no-fund"], cwd=cache,
                         capture_output=True, text=True, timeout=900)
    if run.returncode != 0:
        print("SKIP: npm could not install the pinned agent programs from "
              "tests/agents-e2e/package-lock.json:\n" + run.stderr[-2000:])
        sys.exit(SKIP)
    with open(stamp, "w") as f:
        f.write(digest)
    return os.path.join(cache, "node_modules", ".bin")


class Tovo:
    def __init__(self, build, home, env):
        self.build = build
        self.env = env
        self.process = subprocess.Popen([os.path.join(build, "tovo")], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for(lambda s: True, "Tovo never served its control socket")

    def ctl(self, *args, check=True):
        run = subprocess.run([os.path.join(self.build, "tovoctl"), *args], env=self.env,
                             capture_output=True, text=True, timeout=WAIT_LIMIT)
        if check and run.returncode != 0:
            fail(f"tovoctl {' '.join(args)} failed: {run.stdout}{run.stderr}")
        return run

    def status(self):
        run = self.ctl("status", "--json", check=False)
        if run.returncode != 0:
            return None
        return json.loads(run.stdout)

    def holders(self):
        status = self.status() or {}
        return [hold.get("agent") for hold in status.get("holds", [])]

    def wait_for(self, condition, message):
        deadline = time.time() + WAIT_LIMIT
        while time.time() < deadline:
            status = self.status()
            if status is not None and condition(status):
                return status
            time.sleep(0.1)
        fail(message + f" (last status: {self.status()})")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(WAIT_LIMIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
        # An MCP server that could not reach this Tovo would have started another one.
        others = subprocess.run(["pgrep", "-f", "-x", os.path.join(self.build, "tovo")],
                                capture_output=True, text=True).stdout.split()
        strays = [pid for pid in others if _home_of(pid) == self.env["HOME"]]
        for pid in strays:
            os.kill(int(pid), signal.SIGTERM)
        if strays:
            fail("another Tovo was started beside the one under test")


def _home_of(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            variables = f.read().split(b"\0")
    except OSError:
        return None
    for variable in variables:
        if variable.startswith(b"HOME="):
            return variable[5:].decode(errors="replace")
    return None


def holds_of(status):
    return [hold.get("agent") for hold in status.get("holds", [])]


class Agent:
    """How one agent's program is set up and run for a single non-interactive turn."""

    def __init__(self, name, bin_dir, home, project, server):
        self.name, self.bin, self.home, self.project, self.server = (
            name, bin_dir, home, project, server)
        self.config_file = None  # a file of the agent's that disconnect gives back exactly

    def prepare(self, env):
        getattr(self, "prepare_" + self.name.replace("-", "_"))(env)

    def command(self, prompt):
        return getattr(self, "command_" + self.name.replace("-", "_"))(prompt)

    # Claude Code: a trusted project folder, the key approved, MCP tools shown without search.
    def prepare_claude_code(self, env):
        with open(os.path.join(self.home, ".claude.json"), "w") as f:
            json.dump({"hasCompletedOnboarding": True,
                       "customApiKeyResponses": {"approved": ["sk-test"], "rejected": []},
                       "projects": {self.project: {"hasTrustDialogAccepted": True}}}, f)
        env.update(ANTHROPIC_BASE_URL=self.server.url, ANTHROPIC_API_KEY="sk-test",
                   ENABLE_TOOL_SEARCH="false", DISABLE_AUTOUPDATER="1",
                   CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC="1")

    def command_claude_code(self, prompt):
        return [os.path.join(self.bin, "claude"), "-p", prompt, "--model", "claude-opus-4-5",
                "--allowedTools", "mcp__tovo__tovo_hold,mcp__tovo__tovo_status"]

    # Codex: a custom provider on the model server; hooks trusted for the test.
    def prepare_codex(self, env):
        os.makedirs(os.path.join(self.home, ".codex"), exist_ok=True)
        with open(os.path.join(self.home, ".codex", "config.toml"), "w") as f:
            f.write('model = "scripted"\nmodel_provider = "scripted"\n'
                    'approval_policy = "never"\n'
                    f'[projects."{self.project}"]\ntrust_level = "trusted"\n'
                    '[model_providers.scripted]\nname = "scripted"\n'
                    f'base_url = "{self.server.url}/v1"\nwire_api = "responses"\n'
                    'env_key = "SCRIPTED_API_KEY"\n')
        env.update(SCRIPTED_API_KEY="sk-test", CODEX_HOME=os.path.join(self.home, ".codex"))

    def command_codex(self, prompt):
        return [os.path.join(self.bin, "codex"), "exec", "--skip-git-repo-check",
                "--dangerously-bypass-hook-trust", "--dangerously-bypass-approvals-and-sandbox",
                prompt]

    # pi: a custom provider in its models file speaking the Anthropic shape.
    def prepare_pi(self, env):
        agent_dir = os.path.join(self.home, ".pi", "agent")
        os.makedirs(agent_dir, exist_ok=True)
        with open(os.path.join(agent_dir, "models.json"), "w") as f:
            json.dump({"providers": {"scripted": {
                "baseUrl": self.server.url, "api": "anthropic-messages", "apiKey": "sk-test",
                "models": [{"id": "scripted-model", "name": "Scripted", "reasoning": False,
                            "input": ["text"], "contextWindow": 200000, "maxTokens": 4096,
                            "cost": {"input": 0, "output": 0, "cacheRead": 0,
                                     "cacheWrite": 0}}]}}}, f)

    def command_pi(self, prompt):
        return [os.path.join(self.bin, "pi"), "--provider", "scripted", "--model",
                "scripted-model", "-p", prompt]


    # Gemini CLI: an API key against the model server in the Gemini shape.
    def prepare_gemini(self, env):
        folder = os.path.join(self.home, ".gemini")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings.json"), "w") as f:
            json.dump({"security": {"auth": {"selectedType": "gemini-api-key"}},
                       "general": {"disableAutoUpdate": True, "disableUpdateNag": True},
                       "privacy": {"usageStatisticsEnabled": False},
                       "telemetry": {"enabled": False}}, f, indent=2)
        env.update(GOOGLE_GEMINI_BASE_URL=self.server.url, GEMINI_API_KEY="sk-test")

    def command_gemini(self, prompt):
        return [os.path.join(self.bin, "gemini"), "-p", prompt, "--yolo", "--skip-trust",
                "-m", "gemini-2.5-flash"]

    # Qwen Code: an OpenAI-compatible provider speaking Chat Completions.
    def prepare_qwen(self, env):
        folder = os.path.join(self.home, ".qwen")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings.json"), "w") as f:
            # MCP tools shown to the model at once rather than found through tool_search.
            json.dump({"security": {"auth": {"selectedType": "openai"}},
                       "tools": {"toolSearch": {"enabled": False}},
                       "privacy": {"usageStatisticsEnabled": False},
                       "telemetry": {"enabled": False}}, f, indent=2)
        env.update(OPENAI_BASE_URL=self.server.url + "/v1", OPENAI_API_KEY="sk-test",
                   OPENAI_MODEL="scripted")

    def command_qwen(self, prompt):
        return [os.path.join(self.bin, "qwen"), "-p", prompt, "--yolo"]

    # Copilot CLI: offline, with its own provider pointed at the model server.
    def prepare_copilot(self, env):
        os.makedirs(os.path.join(self.home, ".copilot"), exist_ok=True)
        env.update(COPILOT_OFFLINE="true", COPILOT_PROVIDER_TYPE="openai",
                   COPILOT_PROVIDER_BASE_URL=self.server.url + "/v1",
                   COPILOT_PROVIDER_API_KEY="sk-test", COPILOT_MODEL="gpt-4.1",
                   COPILOT_AUTO_UPDATE="false")

    def command_copilot(self, prompt):
        return [os.path.join(self.bin, "copilot"), "-p", prompt, "--allow-all-tools",
                "--no-auto-update"]

    # opencode: an OpenAI-compatible provider in its configuration.
    def prepare_opencode(self, env, folder="opencode", config="opencode.json"):
        path = os.path.join(self.home, ".config", folder)
        os.makedirs(path, exist_ok=True)
        schema = {"$schema": "https://opencode.ai/config.json"} if folder == "opencode" else {}
        text = json.dumps({**schema, "autoupdate": False, "share": "disabled",
                           "provider": {"scripted": {
                               "npm": "@ai-sdk/openai-compatible", "name": "Scripted",
                               "options": {"baseURL": self.server.url + "/v1",
                                           "apiKey": "sk-test"},
                               "models": {"scripted-model": {"name": "Scripted"}}}}}, indent=2)
        if config.endswith(".jsonc"):
            # A comment and a trailing comma, which Tovo's edits must keep and the agent read.
            text = "// the scripted model server\n" + text[:-2] + ",\n}"
        self.config_file = os.path.join(path, config)
        with open(self.config_file, "w") as f:
            f.write(text + "\n")
        env.update(OPENCODE_DISABLE_MODELS_FETCH="1", OPENCODE_DISABLE_AUTOUPDATE="1")

    def command_opencode(self, prompt, program="opencode"):
        return [os.path.join(self.bin, program), "run", "--model", "scripted/scripted-model",
                prompt]

    # Kilo Code, opencode's fork: the same configuration in its own folder and file.
    def prepare_kilo(self, env):
        self.prepare_opencode(env, "kilo", "kilo.jsonc")

    def command_kilo(self, prompt):
        return self.command_opencode(prompt, "kilo")


def run_turn(agent, env, mode, tovo, during=None):
    """One turn with the model server in `mode`; `during(status)` runs while the reply is held."""
    agent.server.set_mode(mode)
    started = time.time()
    process = subprocess.Popen(agent.command("hello"), cwd=agent.project, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        if not agent.server.held.wait(TURN_LIMIT):
            process.kill()
            out, err = process.communicate()
            fail(f"{agent.name} never reached the model ({mode}):\n{out[-1500:]}\n{err[-1500:]}"
                 f"\nlast request: {_summary(agent.server.requests[-1:])}")
        if during:
            during()
        agent.server.release.set()
        out, err = process.communicate(timeout=TURN_LIMIT)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        fail(f"{agent.name} did not finish its turn within {TURN_LIMIT} s")
    if process.returncode != 0:
        fail(f"{agent.name} ended with {process.returncode}:\n{out[-1500:]}\n{err[-1500:]}")
    # Codex warns on every run about a hook timeout longer than it allows.
    if "clamping" in err:
        fail(f"{agent.name} warned about Tovo's hooks:\n{err[-1500:]}")
    print(f"  {mode} turn: {time.time() - started:.1f} s", flush=True)
    return out


def _summary(requests):
    """Paths, tool names and message roles of requests, for a failure's message."""
    lines = []
    for path, body in requests:
        tools = [t.get("name") or (t.get("function") or {}).get("name")
                 for t in body.get("tools") or [] if isinstance(t, dict)]
        messages = [(m.get("role"), str(m.get("content"))[:300], m.get("tool_calls"))
                    for m in body.get("messages") or [] if isinstance(m, dict)]
        lines.append(f"{path} tools={[t for t in tools if t and 'tovo' in t]} "
                     f"messages={messages[1:]}")
    return "\n".join(lines)


def interrupted_turn(agent, env, tovo):
    """A turn stopped by SIGINT while the model holds its reply: whether or not the agent sends
    an end event, its hold must be gone once its process has exited."""
    agent.server.set_mode("hold")
    process = subprocess.Popen(agent.command("hello"), cwd=agent.project, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        if not agent.server.held.wait(TURN_LIMIT):
            fail(f"{agent.name} never reached the model (interrupt)")
        tovo.wait_for(lambda s: agent.name in holds_of(s),
                      f"no hold by {agent.name} before the interrupt")
        os.killpg(process.pid, signal.SIGINT)
        try:
            process.wait(WAIT_LIMIT)
        except subprocess.TimeoutExpired:
            # An agent that keeps running after SIGINT is ended the hard way; the hold must
            # still go with it.
            os.killpg(process.pid, signal.SIGKILL)
            process.wait(WAIT_LIMIT)
        tovo.wait_for(lambda s: not holds_of(s),
                      f"{agent.name}'s hold outlived its interrupted process")
    finally:
        agent.server.release.set()
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    print("  interrupted turn: released", flush=True)


def main():
    if sys.argv[1] == "--install":
        install_agents(sys.argv[2])
        print("PASS: the pinned agent programs are installed")
        return
    case, build, cache = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    name, variables = VARIANTS.get(case, (case, lambda home: {}))
    bin_dir = install_agents(cache)
    started = time.time()
    home = tempfile.mkdtemp(prefix=f"tovo-e2e-{case}-")
    try:
        project = os.path.join(home, "project")
        os.makedirs(project)
        env = {
            # No XDG_DATA_HOME unless the case sets it: Tovo's socket is found from HOME alone,
            # as on most users' machines.
            "HOME": home,
            "PATH": f"{bin_dir}:{os.path.dirname(shutil.which('node') or '/usr/bin/node')}"
                    ":/usr/bin:/bin",
            "DBUS_SESSION_BUS_ADDRESS": f"unix:path={home}/no-bus",
            "DBUS_SYSTEM_BUS_ADDRESS": f"unix:path={home}/no-bus",
            "DISPLAY": "", "TERM": "dumb", "LANG": "C.UTF-8",
            **variables(home),
        }
        with ModelServer() as server:
            agent = Agent(name, bin_dir, home, project, server)
            agent.prepare(env)
            tovo = Tovo(build, home, env)
            try:
                scenario(agent, env, tovo, server)
            finally:
                tovo.stop()
    finally:
        shutil.rmtree(home, ignore_errors=True)
    print(f"PASS: {case} in {time.time() - started:.1f} s")


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def scenario(agent, env, tovo, server):
    if agent.config_file:
        # Before any run: the agent rewrites its own file as it runs (Kilo Code adds members).
        before = _read(agent.config_file)
        tovo.ctl("connect", agent.name)
        if b"__mcp" not in _read(agent.config_file):
            fail(f"connect left no server in {agent.config_file}")
        tovo.ctl("disconnect", agent.name)
        if _read(agent.config_file) != before:
            fail(f"disconnect did not give back {agent.config_file}:\n"
                 f"{_read(agent.config_file)}")
        print("  configuration given back byte for byte", flush=True)
    tovo.ctl("connect", agent.name)
    agents = json.loads(tovo.ctl("agents", "--json").stdout)
    print("  agents:", json.dumps(agents), flush=True)

    seen = {}
    run_turn(agent, env, "hold", tovo, during=lambda: seen.update(
        turn=tovo.wait_for(lambda s: agent.name in holds_of(s),
                           f"no hold by {agent.name} during its turn")))
    tovo.wait_for(lambda s: not holds_of(s), f"{agent.name}'s hold was not released")

    if agent.name in ("gemini", "qwen", "copilot", "opencode", "kilo"):
        interrupted_turn(agent, env, tovo)

    if agent.name != "pi":  # pi speaks no MCP
        run_turn(agent, env, "tool", tovo, during=lambda: seen.update(tool=tovo.status()))
        outputs = server.tool_outputs
        print("  holds during the tool turn:", holds_of(seen["tool"]), flush=True)
        print("  tool outputs:", outputs, flush=True)
        if len(outputs) < 2 or "Tovo is on" not in outputs[1]:
            fail(f"tovo_status did not answer through {agent.name}: {outputs}")
        if len(holds_of(seen["tool"])) != 2:
            fail(f"expected the hook's hold and the MCP client's: {holds_of(seen['tool'])}")
        display = {"claude-code": "Claude Code", "codex": "Codex", "gemini": "Gemini CLI",
                   "qwen": "Qwen Code", "copilot": "Copilot CLI",
                   "opencode": "opencode", "kilo": "Kilo Code"}[agent.name]
        if f"Held by {display}." not in outputs[1]:
            fail(f"the holders text does not name {display} once: {outputs[1]}")
        tovo.wait_for(lambda s: not holds_of(s), f"{agent.name}'s holds were not released")

    tovo.ctl("disconnect", agent.name)
    run_turn(agent, env, "hold", tovo, during=lambda: seen.update(clean=tovo.status()))
    if holds_of(seen["clean"]):
        fail(f"a disconnected {agent.name} still took a hold: {holds_of(seen['clean'])}")


if __name__ == "__main__":
    main()
