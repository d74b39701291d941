#!/usr/bin/env bash
# Loads tovoctl's bash completion into this bash and drives it as readline does, through
# COMP_WORDS and COMP_CWORD, for a table of command lines.
# Usage: bash-completion.sh COMPLETION_FILE
set -uo pipefail
source "$1"
[[ $(complete -p tovoctl) == "complete -F _tovoctl tovoctl" ]] || { echo "FAIL: not registered"; exit 1; }

failures=0
# line (the last word is the one being completed) | the completions expected, sorted
cases=(
  "tovoctl con|connect"
  "tovoctl connect |claude-code codex copilot cursor gemini kilo opencode pi qwen --help"
  "tovoctl disconnect c|claude-code codex copilot cursor"
  "tovoctl connect codex |"
  "tovoctl |agents connect disconnect help off on run schedule status --help"
  "tovoctl s|schedule status"
  "tovoctl status --|--help --json"
  "tovoctl schedule --d|--days --disable"
  "tovoctl schedule --days |mon tue wed thu fri sat sun mon-fri sat,sun"
  "tovoctl schedule --days mon-fri --from 09:00 --t|--to"
  "tovoctl run -- tovoct|tovoctl"
)
# "run --" completes command names: one named tovoctl on a PATH of our own.
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
printf '#!/bin/sh\n' > "$tmp/tovoctl"; chmod +x "$tmp/tovoctl"; PATH=$tmp:/usr/bin:/bin

for entry in "${cases[@]}"; do
  line=${entry%%|*} expected=${entry#*|}
  read -ra COMP_WORDS <<< "$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
  COMP_LINE=$line COMP_POINT=${#line}
  COMPREPLY=()
  _tovoctl tovoctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort -u | xargs)
  want=$(printf '%s\n' $expected | sort -u | xargs)
  if [[ $got != "$want" ]]; then
    echo "FAIL: '$line' completes to '$got', expected '$want'"
    failures=$((failures + 1))
  fi
done
[[ $failures -eq 0 ]] && echo "bash completion: ok"
exit $((failures > 0))
