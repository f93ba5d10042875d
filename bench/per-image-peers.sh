#!/usr/bin/env bash
# What one image costs by its layout rather than its size, whole process, against peers
# on the very same files: `info` against `cat` and `find` against `grep -c -a` on every
# real test image and on images of many small sectors (up to 255 a track), and `get`
# against cpmcp into an empty folder and into one of 20,000 files. Median wall time of
# RUNS runs (default 21; GET_RUNS, default 5, for the extractions).
#
#   bench/per-image-peers.sh [BUILD_DIR]     BUILD_DIR defaults to ./build
#   RUNS=41 bench/per-image-peers.sh build-perf
#   PARTS=get bench/per-image-peers.sh build-rel   # only some of info, find, get
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cli=$build/bin/quilvane-cli
samples=$build/bin/quilvane_bench_core
timer=$build/bin/quilvane_time_pair
runs=${RUNS:-21}
get_runs=${GET_RUNS:-5}
folder_files=${FOLDER_FILES:-20000}
parts=" ${PARTS:-info find get} "

needed=("$cli" "$timer")
[[ $parts == *" info "* || $parts == *" find "* ]] && needed+=("$samples")
for tool in "${needed[@]}"; do
  [[ -x $tool ]] || { echo "missing $tool: build the project first" >&2; exit 1; }
done
for tool in cpmcp dskform; do
  command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install cpmtools libdsk-utils" >&2; exit 1; }
done

work=$(mktemp -d /tmp/quilvane-per-image-XXXXXX)
trap 'rm -rf "$work"' EXIT
# An installed copy, as the peers are installed (see compare-peers.sh).
install -D -m 755 "$cli" "$work/bin/quilvane-cli"
cli=$work/bin/quilvane-cli
if [[ ${needed[*]} == *"$samples"* ]]; then
  "$samples" --write-layouts "$work/in"
  "$samples" --write-samples "$work/in"
fi

pair() {  # RUNS FLAG OURS... -- THEIRS...: both medians in ms
  "$timer" "$@" || exit 1
}
row() {  # caption, our median, peer median
  awk -v c="$1" -v q="$2" -v p="$3" 'BEGIN { printf "%-50s %9.2f %9.2f %7.2f\n", c, q, p, q / p }'
}
label() {  # the file's name, cut to fit the table
  local name
  name=$(basename "$1" .dsk)
  ((${#name} > 40)) && name=${name: -40}
  echo "$name"
}

echo "machine: $(uname -srm), $(nproc) CPUs; $runs runs a figure, median wall time; ratio = quilvane / peer"
images=("$work"/in/many-*.dsk "$work"/in/plain-*.dsk "$work"/in/largest-ext-extended.dsk "$root"/tests/fixtures/real/*.dsk)

if [[ $parts == *" info "* ]]; then
  echo
  printf "%-50s %9s %9s %7s\n" "info, ms" "quilvane" "cat" "ratio"
  for file in "${images[@]}"; do
    row "info $(label "$file")" $(pair "$runs" "$cli" info "$file" -- cat "$file")
  done
fi

# A text that is nowhere, so every sector is read; find exits 1 then, as grep does.
absent="QUILVANE FINDS NOTHING HERE"
if [[ $parts == *" find "* ]]; then
  echo
  printf "%-50s %9s %9s %7s\n" "find, ms" "quilvane" "grep" "ratio"
  for file in "${images[@]}"; do
    row "find -i $(label "$file")" $(pair "$runs" --both-may-fail "$cli" find "$file" "$absent" -- grep -c -a -i "$absent" "$file")
    row "find --case $(label "$file")" \
      $(pair "$runs" --both-may-fail "$cli" find "$file" "$absent" --case -- grep -c -a "$absent" "$file")
  done
fi
[[ $parts == *" get "* ]] || exit 0

# get against cpmcp: one file and forty files of a CPC data disk libdsk formatted and
# cpmcp filled, into a folder of their own and into one that already holds many files. Every
# file quilvane writes is on disk before it replaces the old one (the files of one command
# synced together); cpmcp does not sync.
disk=$work/files.dsk
dskform -type dsk -format cpcdata "$disk" >/dev/null 2>&1
mkdir -p "$work/src" "$work/empty" "$work/full"
for ((i = 1; i <= 40; i++)); do head -c 3000 /dev/urandom >"$work/src/file$i.bin"; done
cpmcp -f cpcdata -T dsk "$disk" "$work"/src/* 0:
for ((i = 0; i < folder_files; i++)); do : >"$work/full/f$i"; done
echo
printf "%-50s %9s %9s %7s\n" "get, ms ($get_runs runs)" "quilvane" "cpmcp" "ratio"
for where in empty full; do
  dir=$work/$where
  what="a folder of its own"
  [[ $where == full ]] && what="a folder of $folder_files files"
  row "get 1 file into $what" $(pair "$get_runs" "$cli" get "$disk" FILE1.BIN -o "$dir" --force -- \
    cpmcp -f cpcdata -T dsk "$disk" 0:file1.bin "$dir/")
  row "get 40 files into $what" $(pair "$get_runs" "$cli" get "$disk" '*' -o "$dir" --force -- \
    cpmcp -f cpcdata -T dsk "$disk" '0:*' "$dir/")
done
echo "disk: $(df -T "$work" | awk 'NR == 2 { print $2 }')"
