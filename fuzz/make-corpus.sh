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
for f in "$here/../tests/fixtures/real"/*.dsk; do
  [ -e "$f" ] && cp "$f" "$seeds/real-$(basename "$f")"
done
chmod u+w "$seeds"/*
