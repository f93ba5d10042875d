#!/usr/bin/env bash
# Installs what is missing, builds the window (and only what it needs) and starts it with
# the files named.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# A window needs somewhere to appear; say so before minutes of building.
if [ "$(uname -s)" = Linux ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
  [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "no X display: set DISPLAY or run under xvfb-run (xvfb-run -a ./scripts/run.sh)" >&2
  exit 2
fi
jobs=$(nproc 2>/dev/null || echo 2)
(
  cd "$here"
  echo "== Checking the packages the build needs"
  ./scripts/install-deps.sh
  echo "== Configuring into build/"
  mkdir -p build
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >build/configure.log 2>&1 ||
    { cat build/configure.log; exit 1; }
  echo "== Building the window and quilvane-cli ($jobs jobs; the tests are built by scripts/test.sh)"
  targets=(quilvane-cli)
  # The window's target exists only where Qt 6 Widgets was found.
  help=$(cmake --build build --target help 2>/dev/null || true)
  grep -qx '\.\.\. quilvane' <<<"$help" && targets+=(quilvane)
  cmake --build build -j "$jobs" --target "${targets[@]}"
) >&2
if [ -x "$here/build/bin/quilvane" ]; then
  echo "== Starting build/bin/quilvane" >&2
  exec "$here/build/bin/quilvane" "$@"
fi
echo "The window is not built (Qt 6 Widgets not found); starting the command-line front end instead." >&2
if [ $# -eq 0 ]; then set -- --help; fi
exec "$here/build/bin/quilvane-cli" "$@"
