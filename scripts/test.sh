#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
# CI holds the tree to its style and to a warning-free build.
werror=OFF
if [ "${CI:-}" = true ]; then
  ./scripts/check-format.sh
  werror=ON
fi
export QUILVANE_WERROR=$werror
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILVANE_WERROR=$werror
cmake --build build -j "$jobs"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$jobs"
if [ -x scripts/test-extra.sh ]; then
  ./scripts/test-extra.sh
fi
