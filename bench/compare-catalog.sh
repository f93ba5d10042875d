#!/usr/bin/env bash
# The catalogue of a collection against cat of the same files: `catalog` of COUNT images
# (default 10000; bench/make-collection.sh makes them from the real test images) on every
# core against `cat` of all of them to /dev/null, warm cache, RUNS alternating runs each
# (default 5), medians; `catalog --jsonl` and `dupes` the same way. Then the peak resident
# memory of `catalog --jsonl` over BIG images (default 100000: the collection again and
# again through hard links).
#
#   bench/compare-catalog.sh [BUILD_DIR]      BUILD_DIR defaults to ./build
#   COUNT=2000 BIG=20000 bench/compare-catalog.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cli=$build/bin/quilvane-cli
count=${COUNT:-10000}
big=${BIG:-100000}
runs=${RUNS:-5}
[[ -x $cli ]] || { echo "missing $cli: build the project first" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "missing /usr/bin/time: apt-get install time" >&2; exit 1; }

work=$(mktemp -d /tmp/quilvane-catalog-XXXXXX)
trap 'rm -rf "$work"' EXIT
install -D -m 755 "$cli" "$work/bin/quilvane-cli"
cli=$work/bin/quilvane-cli
"$root/bench/make-collection.sh" "$work/coll" "$count"
mapfile -d '' files < <(find "$work/coll" -type f -print0 | sort -z)
bytes=$(cat "${files[@]}" | wc -c)

# Wall time of one run in milliseconds, its output thrown away.
ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Times ours=(...) against cat of the files, alternating, after one warm-up of each.
pair() {
  local caption=$1 a=() b=() i
  ms "${ours[@]}" >/dev/null
  ms cat "${files[@]}" >/dev/null
  for ((i = 0; i < runs; i++)); do
    a+=("$(ms "${ours[@]}")")
    b+=("$(ms cat "${files[@]}")")
  done
  awk -v c="$caption" -v q="$(median "${a[@]}")" -v p="$(median "${b[@]}")" \
    'BEGIN { printf "%-36s %10d %10d %8.2f\n", c, q, p, q / p }'
}

echo "machine: $(uname -srm), $(nproc) CPUs, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "collection: ${#files[@]} files, $((bytes / 1048576)) MiB; $runs alternating runs, medians"
echo
printf "%-36s %10s %10s %8s\n" "median wall time (ms)" "quilvane" "cat" "ratio"
ours=("$cli" catalog --recursive "$work/coll")
pair "catalog (default -j)"
ours=("$cli" catalog --recursive --jsonl "$work/coll")
pair "catalog --jsonl (default -j)"
ours=("$cli" catalog --recursive -j 1 "$work/coll")
pair "catalog -j 1"
ours=("$cli" dupes --recursive "$work/coll")
pair "dupes (default -j)"

echo
for ((i = 0; i * count < big; i++)); do
  mkdir -p "$work/big/$i"
  cp -al "$work/coll" "$work/big/$i/"
done
/usr/bin/time -v -o "$work/big.time" "$cli" catalog --recursive --jsonl "$work/big" >/dev/null
rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/big.time")
wall=$(awk -F': ' '/Elapsed/ { print $2 }' "$work/big.time")
/usr/bin/time -v -o "$work/one.time" "$cli" catalog --jsonl "${files[0]}" >/dev/null
one=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/one.time")
printf "%-48s %8s KiB\n" "catalog --jsonl, one image" "$one"
printf "%-48s %8s KiB  (%s)\n" "catalog --jsonl, $(find "$work/big" -type f | wc -l) images" "$rss" "$wall"
