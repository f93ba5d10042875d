#!/usr/bin/env bash
# Peak resident memory (max RSS from /usr/bin/time -v) of:
#   - quilvane-cli info on one 800 KB image, and on nothing (its start-up floor);
#   - the window with 100 such images given on its command line, and with none.
# The window runs on Qt's offscreen platform with a throwaway settings folder. It loads
# its command-line files before entering the event loop, so once it sits idle with a
# steady peak it is fully up; the script then ends it with SIGTERM.
#
#   bench/measure-memory.sh [BUILD_DIR]     BUILD_DIR defaults to ./build
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cli=$build/bin/quilvane-cli
window=$build/bin/quilvane
samples=$build/bin/quilvane_bench_core
count=${IMAGES:-100}

[[ -x /usr/bin/time ]] || { echo "missing /usr/bin/time: apt-get install time" >&2; exit 1; }
for tool in "$cli" "$samples"; do
  [[ -x $tool ]] || { echo "missing $tool: build the project first" >&2; exit 1; }
done

work=$(mktemp -d /tmp/quilvane-memory-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$samples" --write-samples "$work/in"
image=$work/in/samcoupe-800k-standard.dsk
image_kib=$(( $(stat -c %s "$image") / 1024 ))

max_rss_kib() { awk -F': ' '/Maximum resident set size/ { print $2 }' "$1"; }

# Starts the window on the given files under /usr/bin/time, waits until it is idle in its
# event loop with a peak that no longer grows, ends it, and prints its max RSS in KiB.
window_rss() {
  local report=$work/window.time timer child hwm last=-1 steady=0 tries=0
  XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen \
    /usr/bin/time -v -o "$report" "$window" "$@" >/dev/null 2>"$work/window.err" &
  timer=$!
  while ((tries++ < 600)); do
    sleep 0.1
    child=$(pgrep -P "$timer" || true)
    [[ -n $child ]] || continue
    hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$child/status" 2>/dev/null || echo -1)
    state=$(awk '/^State/ { print $2 }' "/proc/$child/status" 2>/dev/null || echo "?")
    if [[ $hwm == "$last" && $state == S ]]; then
      ((++steady >= 10)) && break
    else
      steady=0 last=$hwm
    fi
  done
  [[ -n ${child:-} ]] && kill -TERM "$child" 2>/dev/null || true
  wait "$timer" 2>/dev/null || true
  max_rss_kib "$report"
}

echo "machine: $(uname -srm), $(nproc) CPUs, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo "image: $(basename "$image"), $image_kib KiB"
echo

/usr/bin/time -v -o "$work/cli0.time" "$cli" --version >/dev/null
/usr/bin/time -v -o "$work/cli1.time" "$cli" info "$image" >/dev/null
cli0=$(max_rss_kib "$work/cli0.time") cli1=$(max_rss_kib "$work/cli1.time")
printf "%-48s %8s KiB\n" "quilvane-cli --version (start-up floor)" "$cli0"
printf "%-48s %8s KiB  (+%d KiB over the floor, %.2f x the file)\n" "quilvane-cli info, one 800 KB image" "$cli1" \
  $((cli1 - cli0)) "$(awk -v a="$cli1" -v b="$cli0" -v f="$image_kib" 'BEGIN { print (a - b) / f }')"

if [[ ! -x $window ]]; then
  echo "the window is not built; skipping its figures"
  exit 0
fi
files=()
for ((i = 0; i < count; i++)); do
  files+=("$work/in/image-$(printf %03d "$i").dsk")
  cp "$image" "${files[-1]}"
done
win0=$(window_rss)
winN=$(window_rss "${files[@]}")
[[ -n $win0 && -n $winN ]] || { echo "the window did not report its memory:" >&2; cat "$work/window.err" >&2; exit 1; }
printf "%-48s %8s KiB\n" "window, no image" "$win0"
printf "%-48s %8s KiB  (%.1f MiB)\n" "window, $count images of $image_kib KiB" "$winN" "$(awk -v a="$winN" 'BEGIN { print a / 1024 }')"
awk -v a="$winN" -v b="$win0" -v n="$count" -v f="$image_kib" \
  'BEGIN { printf "%-48s %8.0f KiB  (%.2f x the file)\n", "per image", (a - b) / n, (a - b) / n / f }'
