#!/usr/bin/env bash
# Writes a collection of COUNT disk images into DIR, for the catalogue's benchmarks: the
# real test images (tests/fixtures/real) copied over and over, each copy's first sector
# given its number so that no two copies are one disk, every 25th copy gzipped and every
# 500th cut short (a damaged row). Nothing here is committed: the images are made anew.
#
#   bench/make-collection.sh DIR COUNT
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
count=$2
mkdir -p "$dir"
fixtures=("$root"/tests/fixtures/real/*.dsk)
((${#fixtures[@]} > 0)) || { echo "no real images in tests/fixtures/real" >&2; exit 1; }

# Folders of 1,000 files, as collections are usually split.
for ((i = 0; i < count; i++)); do
  sub=$(printf '%s/%03d' "$dir" $((i / 1000)))
  ((i % 1000 == 0)) && mkdir -p "$sub"
  src=${fixtures[i % ${#fixtures[@]}]}
  out=$(printf '%s/%06d-%s' "$sub" "$i" "$(basename "$src")")
  cp "$src" "$out"
  # Offset 0x300: inside the first sector of the first track of every one of these files
  # (256-byte disk header, 256-byte track header), past a +3 specification block.
  printf '%08d' "$i" | dd of="$out" bs=1 seek=$((0x300)) conv=notrunc status=none
  if ((i % 500 == 499)); then
    truncate -s 1000 "$out"
  elif ((i % 25 == 24)); then
    gzip -n "$out"
  fi
done
