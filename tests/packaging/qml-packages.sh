#!/usr/bin/env bash
# The package's QML dependencies, read from QML files by dist/qml-packages on this machine's
# Qt: an import brings the packages of the modules it reaches through their qmldir files, the
# program's own module is no dependency, and a module that is not installed is an error.
# Usage: qml-packages.sh QML_PACKAGES QML_IMPORT_DIR
set -euo pipefail
scan=$1 import_dir=$2
[[ -d $import_dir/QtQuick ]] || { echo "no QtQuick module in $import_dir; skipped"; exit 77; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Each case: the QML file's imports, then the packages the scan must name, or "error: TEXT".
cases=(
  "import QtQuick|qml6-module-qtquick qml6-module-qtqml-workerscript"
  "import QtQuick.Controls.Basic as Controls|qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtqml-workerscript"
  "import QtQuick;import App.Views|qml6-module-qtquick"
  "import QtQuick;import No.Such.Module|error: module No.Such.Module is not installed"
  "Item {}|error: no QML imports"
)
for case in "${cases[@]}"; do
  imports=${case%%|*} expected=${case#*|}
  folder=$work/qml
  rm -rf "$folder"; mkdir -p "$folder/nested"
  tr ';' '\n' <<<"$imports" >"$folder/nested/View.qml"
  status=0
  output=$("$scan" "$import_dir" App "$folder" 2>"$work/errors") || status=$?
  if [[ $expected == error:* ]]; then
    [[ $status -eq 1 ]] || fail "$imports: status $status, output '$output'"
    grep -q "${expected#error: }" "$work/errors" || fail "$imports: said '$(cat "$work/errors")'"
    continue
  fi
  [[ $status -eq 0 ]] || fail "$imports: status $status: $(cat "$work/errors")"
  for package in $expected; do
    [[ ", $output," == *", $package,"* ]] || fail "$imports: '$output' lacks $package"
  done
  [[ $output != *App* && $output != *:* ]] || fail "$imports: '$output'"
done
echo "qml-packages: ok"
