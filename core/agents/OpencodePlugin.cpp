/*
 * Assembles the plugin's JavaScript as one string. scriptOpening supplies the start, on which the
 * rest relies for spawn and tovo; then come a promise queue, run() to start one child, tell() to
 * chain calls, and the exported handler that maps opencode's events to the catalogue's names.
 */
#include "core/agents/OpencodePlugin.h"

#include "core/agents/HookFile.h"
#include "core/json/JSONNode.h"

namespace tovo {

std::string opencodePluginSource(const AgentIntegration& integration, std::string_view executable) {
    // Quoting as JSON also yields a JavaScript string literal, so quotes or backslashes in a value
    // cannot break the script.
    const auto q = [](std::string_view text) { return JSONNode::quoted(text); };
    // The catalogue lists the busy event first among the holds, and idle, then error, among the
    // releases.
    const auto& busy = integration.holdEvents.at(0);
    // at() throws std::out_of_range unless the catalogue lists at least one hold and two releases.
    const auto& idle = integration.releaseEvents.at(0);
    const auto& error = integration.releaseEvents.at(1);
    std::string source = scriptOpening(executable);
    source += "let queue = Promise.resolve();\n"
              "\n"
              "function run(event, session) {\n"
              "  return new Promise((resolve) => {\n"
              "    try {\n";
    source += "      const child = spawn(tovo, [" + q("__hook") + ", " +
              q(rawValue(integration.id)) + ", " + q("--pid") + ", String(process.pid)], {\n";
    // In the script, each outcome of run() resolves and none rejects, so a failed spawn cannot
    // stall the queue or break its chain. The empty stdin listener matters because Node throws on
    // an "error" event that nobody handles.
    source += "        stdio: [\"pipe\", \"ignore\", \"ignore\"],\n"
              "      });\n"
              "      child.on(\"error\", () => resolve());\n"
              "      child.on(\"close\", () => resolve());\n"
              "      child.stdin.on(\"error\", () => {});\n"
              "      child.stdin.end(JSON.stringify({ session_id: session, hook_event_name: event "
              "}));\n"
              "    } catch {\n"
              "      resolve();\n"
              "    }\n"
              "  });\n"
              "}\n"
              "\n"
              "function tell(event, session) {\n"
              "  if (typeof session !== \"string\" || session.length === 0) return queue;\n"
              "  queue = queue.then(() => run(event, session));\n"
              "  return queue;\n"
              "}\n"
              "\n"
              "export const TovoPlugin = async () => ({\n"
              "  event: async ({ event }) => {\n"
              "    const properties = event?.properties ?? {};\n"
              "    if (event?.type === \"session.status\") {\n"
              "      const status = properties.status?.type;\n";
    source +=
        "      if (status === \"busy\") return tell(" + q(busy) + ", properties.sessionID);\n";
    // Any other status matches neither test and starts no child.
    source +=
        "      if (status === \"idle\") return tell(" + q(idle) + ", properties.sessionID);\n";
    source += "    } else if (event?.type === \"session.error\") {\n";
    source += "      return tell(" + q(error) + ", properties.sessionID);\n";
    source += "    }\n"
              "  },\n"
              "});\n";
    return source;
}

}  // namespace tovo
