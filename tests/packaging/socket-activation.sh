#!/usr/bin/env bash
# Socket activation as the user units set it up, with systemd-socket-activate standing in for
# the user manager: the socket listens before Tovo runs, Tovo adopts it, tells the manager it
# is ready, answers the first tovoctl status, and leaves the manager's socket file in place.
# Also: a socket file that nothing listens on still reads as "Tovo is not running".
# Usage: socket-activation.sh TOVO TOVOCTL
set -euo pipefail
tovo=$1 tovoctl=$2
if ! command -v systemd-socket-activate >/dev/null || ! command -v python3 >/dev/null; then
  echo "systemd-socket-activate or python3 is missing; skipped"; exit 77
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A home of its own, with no buses, so the test touches nothing of the user's.
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-bus
unset TOVO_CONTROL_SOCKET DISPLAY WAYLAND_DISPLAY LISTEN_FDS LISTEN_PID NOTIFY_SOCKET
mkdir -p "$HOME" "$XDG_DATA_HOME/Tovo" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_DATA_HOME/Tovo"
socket=$XDG_DATA_HOME/Tovo/control.sock

fail() { echo "FAIL: $*" >&2; exit 1; }

# Nothing listens on a leftover socket file: not running, exit 1, and no answer is invented.
python3 -c 'import socket,sys; s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])' "$socket"
[[ -S $socket ]] || fail "no leftover socket file"
set +e
out=$(timeout 20 "$tovoctl" status 2>&1); status=$?
set -e
[[ $status -eq 1 && $out == "tovoctl: Tovo is not running" ]] ||
  fail "stale socket: status $status, '$out'"
rm -f "$socket"

# The manager's readiness channel: a datagram socket that records what Tovo sends.
notify=$work/notify.sock
python3 - "$notify" "$work/notified" <<'PY' &
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
s.settimeout(30)
try:
    data = s.recv(4096)
except socket.timeout:
    data = b""
open(sys.argv[2], "wb").write(data)
PY
pids+=($!)
for _ in $(seq 100); do [[ -S $notify ]] && break; sleep 0.1; done

NOTIFY_SOCKET=$notify systemd-socket-activate -l "$socket" -E NOTIFY_SOCKET \
  -E HOME -E XDG_DATA_HOME -E XDG_CONFIG_HOME -E DBUS_SESSION_BUS_ADDRESS \
  -E DBUS_SYSTEM_BUS_ADDRESS "$tovo" --headless >"$work/tovo.out" 2>&1 &
activator=$!
pids+=($activator)
for _ in $(seq 100); do [[ -S $socket ]] && break; sleep 0.1; done
[[ -S $socket ]] || fail "the activator does not listen"

# Asked at once, before Tovo is known to be ready: the connection waits in the socket's
# backlog and is answered.
out=$(timeout 20 "$tovoctl" status 2>&1) || fail "status through the activated socket: '$out'"
[[ $out == "Tovo is off."* ]] || fail "unexpected status '$out'"
grep -q "control socket is $socket" "$work/tovo.out" || fail "Tovo did not adopt: $(cat "$work/tovo.out")"

for _ in $(seq 100); do [[ -s $work/notified ]] && break; sleep 0.1; done
grep -q "READY=1" "$work/notified" 2>/dev/null || fail "no READY=1 sent"

# Stopping Tovo leaves the manager's socket file where it is: the next request starts it again.
kill -TERM "$activator"
timeout 20 tail --pid="$activator" -f /dev/null || fail "Tovo did not stop on SIGTERM"
[[ -S $socket ]] || fail "Tovo removed the socket file it did not make"
echo "socket activation: ok"
