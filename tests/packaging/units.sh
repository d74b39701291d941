#!/usr/bin/env bash
# Verifies the user units as systemd reads them, with tovo.service naming the built executable
# (the installed path does not exist here).
# Usage: units.sh SERVICE SOCKET TOVO
set -euo pipefail
service=$1 socket=$2 tovo=$3
if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze is missing; skipped"; exit 77
fi
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
sed "s|^ExecStart=[^ ]*|ExecStart=$tovo|" "$service" > "$work/tovo.service"
cp "$socket" "$work/tovo.socket"
grep -q "^ExecStart=$tovo --headless$" "$work/tovo.service"
# Type=notify: the service must say when it is ready, and the socket must be private.
grep -qx "Type=notify" "$work/tovo.service"
grep -qx "SocketMode=0600" "$work/tovo.socket"
out=$(SYSTEMD_LOG_LEVEL=notice systemd-analyze verify --man=no "$work/tovo.socket" "$work/tovo.service" 2>&1) || {
  echo "$out"; exit 1; }
# verify exits 0 on some findings; anything it prints about our units is a finding.
if grep -E "tovo\.(service|socket)" <<< "$out"; then exit 1; fi
echo "units: ok"
