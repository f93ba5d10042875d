#!/usr/bin/env bash
# Fills a seed folder for the fuzzers: images built in code by fuzz_make_seeds, plus
# copies of the real images the tests hold (copied at run time, never committed here).
# Usage: fuzz/make-corpus.sh BUILD_DIR SEED_DIR
set -euo pipefail
build=$1
seeds=$2
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$seeds"
"$build/bin/fuzz_make_seeds" "$seeds"
if [ -x "$build/bin/fuzz_make_container_seeds" ]; then
  "$build/bin/fuzz_make_container_seeds" "$seeds"
  # The same in the archives people keep them in, when the tools are at hand.
  (cd "$seeds" && { gzip -kf containers-small.imd || true; } &&
    { command -v zip >/dev/null && zip -q containers.zip containers-small.imd containers-small.sad || true; })
fi
for f in "$here/../tests/fixtures/real"/*.dsk; do
  [ -e "$f" ] && cp "$f" "$seeds/real-$(basename "$f")"
done
chmod u+w "$seeds"/*
