#!/usr/bin/env bash
# Whole-process start of the window, median wall time: a bare Qt main window (the floor),
# the window with no image, and with 100 and 1,000 copies of the 800 KB sample on its
# command line. Each run builds the window, shows it, and quits once its event loop is
# idle (quilvane_bench_gui --start-window / --start-empty), on the offscreen platform
# with a throwaway settings folder. The runs alternate, so a change in the machine's
# load hits every row alike.
#
#   bench/window-start.sh [BUILD_DIR]     BUILD_DIR defaults to ./build; RUNS=11
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
gui=$build/bin/quilvane_bench_gui
samples=$build/bin/quilvane_bench_core
runs=${RUNS:-11}
for tool in "$gui" "$samples"; do
  [[ -x $tool ]] || { echo "missing $tool: build with QUILVANE_BENCH=ON" >&2; exit 1; }
done

work=$(mktemp -d /tmp/quilvane-start-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$samples" --write-samples "$work/in" >/dev/null
image=$work/in/samcoupe-800k-standard.dsk
mkdir -p "$work/many"
for ((i = 0; i < 1000; i++)); do cp "$image" "$work/many/image-$(printf %04d "$i").dsk"; done
hundred=("$work"/many/image-00[0-9][0-9].dsk)
thousand=("$work"/many/image-*.dsk)

export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$work/config
declare -A times
wall_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
for ((r = 0; r < runs; r++)); do
  times[empty]+="$(wall_ms "$gui" --start-empty) "
  times[none]+="$(wall_ms "$gui" --start-window) "
  times[100]+="$(wall_ms "$gui" --start-window "${hundred[@]}") "
  times[1000]+="$(wall_ms "$gui" --start-window "${thousand[@]}") "
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] / 1000 }'; }
floor=$(median "${times[empty]}")
echo "machine: $(uname -srm), $(nproc) CPUs; $runs runs each, median wall time"
for row in "empty:bare Qt main window" "none:window, no image" "100:window, 100 images of 840 KiB" \
  "1000:window, 1,000 images of 840 KiB"; do
  key=${row%%:*} label=${row#*:}
  ms=$(median "${times[$key]}")
  printf "%-40s %9.1f ms  %6.2f x the bare window\n" "$label" "$ms" "$(awk -v a="$ms" -v b="$floor" 'BEGIN { print a / b }')"
done
