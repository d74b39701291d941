#!/usr/bin/env bash
# Builds the .deb from a configured build, checks it with lintian (no errors), unpacks it into
# a throw-away root and runs the installed programs from there.
# Usage: package.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "$tool is missing; skipped"; exit 77; }
done
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/*.deb)
[[ -f ${debs[0]} && ${#debs[@]} -eq 1 ]] || fail "no single .deb: ${debs[*]}"
deb=${debs[0]}

# The dependencies are Debian's package names: the libraries found by dpkg-shlibdeps, what the
# modules open at run time, and with the desktop module Qt's platforms and plugins and the QML
# modules the panel imports, followed through the modules those import in turn (a clean
# machine's panel stayed empty without WorkerScript, which QtQuick imports).
depends=$(dpkg-deb -f "$deb" Depends)
wanted=(libc6 libsystemd0 libx11-6 libxtst6)
[[ -e $build/tovo-desktop.so ]] && wanted+=(qt6-qpa-plugins libqt6svg6 qml6-module-qtquick
  qml6-module-qtqml-workerscript)
for package in "${wanted[@]}"; do
  [[ ", $depends," =~ [,\ ]$package[\ ,] ]] || fail "Depends lacks $package: '$depends'"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in man-db bash-completion; do
  [[ ", $recommends," =~ [,\ ]$package[\ ,] ]] || fail "Recommends lacks $package: '$recommends'"
done
# The modules in /usr/lib/tovo are private: nothing may run ldconfig for them.
dpkg-deb -e "$deb" "$work/control"
! grep -rs ldconfig "$work/control" || fail "the maintainer scripts run ldconfig"

if command -v lintian >/dev/null; then
  # Run as root here (CI), lintian would refuse without this.
  lintian --allow-root --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 || true
  if grep -q "^E: " "$work/lintian.log"; then cat "$work/lintian.log"; fail "lintian errors"; fi
  grep -q "^[EW]: " "$work/lintian.log" && { echo "lintian warnings:"; grep "^W: " "$work/lintian.log"; }
  ! grep -q "ldconfig" "$work/lintian.log" || fail "lintian: ldconfig"
else
  echo "lintian is missing; its check skipped"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/tovo usr/bin/tovoctl usr/lib/tovo/tovo-application.so usr/lib/tovo/tovo-mcp.so \
    usr/lib/systemd/user/tovo.service usr/lib/systemd/user/tovo.socket \
    usr/share/bash-completion/completions/tovoctl usr/share/zsh/vendor-completions/_tovoctl \
    usr/share/fish/vendor_completions.d/tovoctl.fish \
    usr/share/man/man1/tovo.1.gz usr/share/man/man1/tovoctl.1.gz \
    usr/share/doc/tovo/copyright usr/share/doc/tovo/changelog.gz \
    usr/share/doc/tovo/README.md usr/share/doc/tovo/LICENSE; do
  [[ -e $root/$file ]] || fail "not in the package: $file"
done
# The desktop module loads the panel module from beside itself.
if [[ -e $build/tovo-desktop.so ]]; then
  for file in usr/lib/tovo/tovo-desktop.so usr/lib/tovo/tovo-panel.so; do
    [[ -e $root/$file ]] || fail "not in the package: $file"
  done
fi
grep -qx "ExecStart=/usr/bin/tovo --headless" "$root/usr/lib/systemd/user/tovo.service" ||
  fail "tovo.service does not start /usr/bin/tovo"

# The installed tovo finds its MCP module in ../lib/tovo and answers initialize.
reply=$(printf '%s\n' '{"id":1,"jsonrpc":"2.0","method":"initialize","params":{}}' |
  HOME=$work timeout 10 "$root/usr/bin/tovo" __mcp) || fail "tovo __mcp: $?"
[[ $reply == *'"serverInfo"'* ]] || fail "tovo __mcp replied '$reply'"
version=$(timeout 10 "$root/usr/bin/tovo" --version) || fail "tovo --version: $?"
[[ $version =~ ^tovo\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "tovo --version printed '$version'"
help=$(HOME=$work timeout 10 "$root/usr/bin/tovo" --help) || fail "tovo --help: $?"
[[ $help == "Usage: tovo [--headless]"* ]] || fail "tovo --help printed '$help'"
help=$(timeout 10 "$root/usr/bin/tovoctl" --help) || fail "tovoctl --help: $?"
[[ $help == "Usage: tovoctl VERB"* ]] || fail "tovoctl --help printed '$help'"
echo "package $(basename "$deb"): ok"
