#!/usr/bin/env bash
# Whole-process timings of quilvane-cli against its peers on the very same files:
# `convert` against dsktrans (standard to extended and back), `info` against dskid (on
# the samples, on every format dskform makes and on every real test image),
# `find` against `grep -c -a`, `info --json` of one image and `info` over a batch of
# many files against `cat` of them. Then the in-process search and load figures against
# their floors (memmem, one read), from the core benchmark. Each whole-process figure is
# the median wall time of RUNS runs (default 41; BATCH_RUNS, default 5, for the batches
# of BATCH files, default 10000).
#
#   bench/compare-peers.sh [BUILD_DIR]      BUILD_DIR defaults to ./build
#   RUNS=101 bench/compare-peers.sh build-perf
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cli=$build/bin/quilvane-cli
samples=$build/bin/quilvane_bench_core
timer=$build/bin/quilvane_time_pair
runs=${RUNS:-41}
batch_runs=${BATCH_RUNS:-5}
batch_files=${BATCH:-10000}

for tool in "$cli" "$samples" "$timer"; do
  [[ -x $tool ]] || { echo "missing $tool: build the project first" >&2; exit 1; }
done
for tool in dsktrans dskid; do
  command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install libdsk-utils" >&2; exit 1; }
done

work=$(mktemp -d /tmp/quilvane-peers-XXXXXX)
shm=
trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
# The program as a package installs it, as the peers are: a file the linker has just
# written starts 0.2 to 0.3 ms slower on every run than a copy of the same bytes (on this
# machine's ext4), which would hide the figures of a command that lives 1 to 2 ms.
install -D -m 755 "$cli" "$work/bin/quilvane-cli"
cli=$work/bin/quilvane-cli
"$samples" --write-samples "$work/in"
# Converted files go to the disk and, where there is one, to a RAM folder too: quilvane
# syncs a saved file before renaming it over the target and dsktrans does not, so the
# disk figures hold the price of that safety and the RAM ones compare the work alone.
outputs=("disk:$work")
if [[ -d /dev/shm && -w /dev/shm ]]; then
  shm=$(mktemp -d /dev/shm/quilvane-peers-XXXXXX)
  outputs+=("ram:$shm")
fi

# Times ours=(...) and theirs=(...) in turn, RUNS times each after a warm-up, and prints
# both median wall times in milliseconds. Alternating the two keeps a burst of load on
# the machine from landing on one side only. Both must succeed first, so a failing peer
# never passes for a fast one (grep -c exits 1 when it counts nothing: theirs_may_fail=1;
# find exits 1 as grep does: both_may_fail=1).
# The commands are started from a small program, not from this shell: a fork of bash
# costs most of a millisecond, which would be added to both sides of every figure.
time_pair() {
  "$timer" "$runs" ${theirs_may_fail:+--theirs-may-fail} ${both_may_fail:+--both-may-fail} \
    "${ours[@]}" -- "${theirs[@]}" || exit 1
}

time_pair_batch() {  # time_pair with the batch's files after both commands
  ours+=("${batch[@]}")
  theirs+=("${batch[@]}")
  time_pair
}

row() {  # caption, our median, peer median
  awk -v c="$1" -v q="$2" -v p="$3" 'BEGIN { printf "%-44s %10.2f %10.2f %8.2f\n", c, q, p, q / p }'
}

echo "machine: $(uname -srm), $(nproc) CPUs, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo "runs per figure: $runs, alternating quilvane and libdsk"
echo
printf "%-44s %10s %10s %8s\n" "median wall time (ms)" "quilvane" "libdsk" "ratio"

# dsktrans is told the geometry; left to guess, it reads the random first sector as a
# boot specification and gets the layout wrong.
for pair in plus3-180k:pcw180 samcoupe-800k:mgt800; do
  name=${pair%%:*} format=${pair##*:}
  std=$work/in/$name-standard.dsk ext=$work/in/$name-extended.dsk

  for out in "${outputs[@]}"; do
    where=${out%%:*} dir=${out#*:}
    ours=("$cli" convert "$std" "$dir/q.dsk" --extended)
    theirs=(dsktrans -itype dsk -otype edsk -format "$format" "$std" "$dir/p.dsk")
    row "convert $name std -> ext ($where)" $(time_pair)

    ours=("$cli" convert "$ext" "$dir/q.dsk" --standard)
    theirs=(dsktrans -itype edsk -otype dsk -format "$format" "$ext" "$dir/p.dsk")
    row "convert $name ext -> std ($where)" $(time_pair)
  done

  for file in "$std" "$ext"; do
    variant=${file##*-} variant=${variant%.dsk}
    ours=("$cli" info "$file")
    theirs=(dskid "$file")
    row "info $name $variant" $(time_pair)
  done
done

# info against dskid on images libdsk made itself and on every real test image.
mkdir "$work/dskform"
for type in dsk edsk; do
  for format in pcw180 cpcsys cpcdata pcw720 pcw800 mgt800; do
    dskform -type "$type" -format "$format" "$work/dskform/$format-$type.dsk" >/dev/null 2>&1
    ours=("$cli" info "$work/dskform/$format-$type.dsk")
    theirs=(dskid "$work/dskform/$format-$type.dsk")
    row "info dskform $format $type" $(time_pair)
  done
done
for file in "$root"/tests/fixtures/real/*.dsk; do
  name=$(basename "$file" .dsk)
  ((${#name} > 36)) && name=${name: -36}
  ours=("$cli" info "$file")
  theirs=(dskid "$file")
  row "info $name" $(theirs_may_fail=1 time_pair)  # dskid cannot read every one
done
echo
echo "ratio = quilvane / libdsk; below 1 is faster. disk: $(df -T "$work" | awk 'NR == 2 { print $2 }')"
echo "(quilvane syncs, then renames; dsktrans writes in place, no sync); ram: tmpfs."

# Search, whole process: every sector for a text that is nowhere, against grep counting it.
echo
printf "%-44s %10s %10s %8s\n" "median wall time (ms)" "quilvane" "grep" "ratio"
absent="QUILVANE FINDS NOTHING HERE"
for name in plus3-180k samcoupe-800k largest-ext; do
  file=$work/in/$name-standard.dsk
  [[ -f $file ]] || file=$work/in/$name-extended.dsk  # a standard file holds one sector size a track
  for mode in ignore-case match-case; do
    ours=("$cli" find "$file" "$absent")
    theirs=(grep -c -a -i "$absent" "$file")
    if [[ $mode == match-case ]]; then
      ours+=(--case)
      theirs=(grep -c -a "$absent" "$file")
    fi
    row "find $name $mode" $(both_may_fail=1 time_pair)
  done
done

# The report of one image against cat of the same file, start-up included: the text
# report beside the JSON ones shows what the load costs alone.
echo
printf "%-44s %10s %10s %8s\n" "median wall time (ms)" "quilvane" "cat" "ratio"
for name in plus3-180k samcoupe-800k largest-ext; do
  file=$work/in/$name-extended.dsk
  for form in text --json --jsonl; do
    ours=("$cli" info)
    [[ $form != text ]] && ours+=("$form")
    ours+=("$file")
    theirs=(cat "$file")
    row "info $form $name" $(time_pair)
  done
done

# A batch as collections hold them: BATCH files (the real test images, over and over,
# through links) read by one info command, against cat of the same files. Warm cache.
mkdir "$work/batch"
real=("$root"/tests/fixtures/real/*.dsk)
batch=()
for ((i = 0; i < batch_files; i++)); do
  link=$(printf '%s/batch/%05d.dsk' "$work" "$i")
  ln -s "${real[i % ${#real[@]}]}" "$link"
  batch+=("$link")
done
saved_runs=$runs
runs=$batch_runs
echo
printf "%-44s %10s %10s %8s\n" "median wall time (ms), $batch_files files" "quilvane" "cat" "ratio"
for jobs in 1 default; do
  for form in text --json --jsonl; do
    ours=("$cli" info)
    [[ $form != text ]] && ours+=("$form")
    [[ $jobs != default ]] && ours+=(-j "$jobs")
    theirs=(cat)
    row "info $form -j $jobs" $(time_pair_batch)
  done
done
echo "(-j default: one file per core, here $(nproc))"
runs=$saved_runs
echo "ratio = quilvane / peer; below 1 is faster."

# In-process: each search and load against its floor, from the same benchmark run.
echo
"$samples" --benchmark_filter='^(FindText|SearchFloor|ReadFloor|LoadFile)' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true | sed -n '/^against/,$p'

# The catalogue of a collection against cat: a script of its own (it makes its images).
echo
"$root/bench/compare-catalog.sh" "$build"
# Per-image costs (the layout, the folder a save goes into): a script of its own.
if command -v cpmcp >/dev/null && command -v dskform >/dev/null; then
  echo
  RUNS=$saved_runs "$root/bench/per-image-peers.sh" "$build"
fi
