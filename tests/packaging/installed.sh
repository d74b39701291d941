#!/usr/bin/env bash
# Runs the installed Tovo (/usr/bin) as its user would, on a machine where only the package put
# it; run by scripts/check-clean-machine in a minimal Debian root, as a normal user.
# Usage: installed.sh headless | desktop | recommended
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
HOME=$(getent passwd "$(id -un)" | cut -d: -f6)
export HOME XDG_RUNTIME_DIR=$HOME/runtime
# No system bus in the root: Tovo carries on without logind and UPower.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$HOME/no-system-bus
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
here=$(dirname "$0")

headless() {
  local version help output status
  version=$(tovo --version) || fail "tovo --version: $?"
  [[ $version =~ ^tovo\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "tovo --version printed '$version'"
  help=$(tovo --help) || fail "tovo --help: $?"
  [[ $help == "Usage: tovo [--headless]"* && $help == *"~/.local/share/Tovo/control.sock"* ]] ||
    fail "tovo --help printed '$help'"
  status=0
  output=$(timeout 5 tovo --no-such-option 2>&1) || status=$?
  [[ $status -eq 2 && $output == "tovo: unknown option --no-such-option"$'\n'"Run tovo --help"* ]] ||
    fail "tovo --no-such-option: status $status, '$output'"

  tovo --headless 2>"$HOME/tovo.log" &
  local tovo=$! tries
  for ((tries = 0; tries < 100; ++tries)); do
    tovoctl status >/dev/null 2>&1 && break
    kill -0 $tovo 2>/dev/null || { cat "$HOME/tovo.log" >&2; fail "tovo --headless ended"; }
    sleep 0.1
  done
  output=$(tovoctl status) || { cat "$HOME/tovo.log" >&2; fail "tovoctl status: $?"; }
  [[ -n $output ]] || fail "tovoctl status printed nothing"
  output=$(printf '%s\n' '{"id":1,"jsonrpc":"2.0","method":"initialize","params":{}}' |
    timeout 10 tovo __mcp) || fail "tovo __mcp: $?"
  [[ $output == *'"serverInfo"'* ]] || fail "tovo __mcp replied '$output'"
  kill -TERM $tovo
  wait $tovo || fail "tovo --headless stopped with status $?"
  echo "headless: ok"
}

desktop() {
  # The desktop tests' own XEmbed case, on the installed programs: the panel opens from the
  # tray with its content and without a QML or plugin error.
  python3 "$here/tray_test.py" /usr/bin xembed
}

recommended() {
  man tovo 2>/dev/null | grep -q "SYNOPSIS" || fail "man tovo shows no manual page"
  # The loader finds tovoctl's completion where bash-completion looks for it on demand.
  bash -c '. /usr/share/bash-completion/bash_completion; _completion_loader tovoctl
    complete -p tovoctl' >/dev/null || fail "no bash completion for tovoctl"
  echo "recommended: ok"
}

case ${1-} in
  headless | desktop | recommended) "$1" ;;
  *) fail "usage: installed.sh headless | desktop | recommended" ;;
esac
