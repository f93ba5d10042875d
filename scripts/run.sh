#!/usr/bin/env bash
# Installs what is missing, builds Quilvane and starts the window with the files named.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
(
  cd "$here"
  ./scripts/install-deps.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$(nproc 2>/dev/null || echo 2)"
) >&2
if [ -x "$here/build/bin/quilvane" ]; then
  exec "$here/build/bin/quilvane" "$@"
fi
echo "The window is not built yet; starting the command-line front end instead." >&2
if [ $# -eq 0 ]; then set -- --help; fi
exec "$here/build/bin/quilvane-cli" "$@"
