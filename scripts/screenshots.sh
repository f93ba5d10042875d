#!/usr/bin/env bash
# Makes the pictures in docs/screenshots from the window's own rendering, under a
# virtual X server at a 1600 x 1000 screen: the first start, the workspace, a hundred
# images, the collection view, the About box, the dialogs, and a file's content (a BASIC
# listing and a CPC screen).
# Usage: scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs/screenshots}
tests=$build/bin/quilvane_gui_tests
[ -x "$tests" ] || { echo "build quilvane_gui_tests first: $tests is missing" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed (Debian package xvfb)" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
QUILVANE_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1600x1000x24" "$tests" --gtest_filter='Screenshot.*' --gtest_brief=1
ls -1 "$out"/*.png
