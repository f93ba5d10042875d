#!/usr/bin/env bash
# Reliability runs after the ordinary suite: the whole test suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then a bounded run of every fuzz
# target. Any sanitizer report or fuzzer finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc 2>/dev/null || echo 2)

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Qt and fontconfig keep a few process-lifetime allocations; only those are suppressed.
export LSAN_OPTIONS=suppressions=$root/scripts/lsan-qt.supp:print_suppressions=0
export QT_QPA_PLATFORM=offscreen

echo "== Sanitizer build (build-asan)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUILVANE_SANITIZE=ON -DQUILVANE_BENCH=OFF \
  -DQUILVANE_WERROR="${QUILVANE_WERROR:-OFF}"
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== Fuzz build (build-fuzz)"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DQUILVANE_FUZZ=ON \
  -DQUILVANE_GUI=OFF -DQUILVANE_TESTS=OFF -DQUILVANE_BENCH=OFF
targets=(fuzz_load fuzz_roundtrip fuzz_analysis fuzz_findtext fuzz_containers fuzz_newimage fuzz_flux fuzz_scp
  fuzz_mfi)
# The targets share five minutes of fuzzing between them.
fuzz_seconds=${QUILVANE_FUZZ_SECONDS:-$((300 / ${#targets[@]}))}
cmake --build build-fuzz -j "$jobs" --target "${targets[@]}" fuzz_make_seeds fuzz_make_container_seeds \
  fuzz_make_flux_seeds
rm -rf build-fuzz/seeds build-fuzz/seeds-flux
fuzz/make-corpus.sh build-fuzz build-fuzz/seeds
# The codec's target starts from a real image's HFE files, cells and flux.
build-fuzz/bin/fuzz_make_flux_seeds build-fuzz/seeds-flux tests/fixtures/real/jeromelesaux__dsk__ironman.dsk

for target in "${targets[@]}"; do
  echo "== $target for ${fuzz_seconds}s"
  corpus=build-fuzz/corpus/$target
  artifacts=build-fuzz/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  # The image seeds mean nothing to the New dialog's settings: it starts from its own corpus.
  seeds=build-fuzz/seeds
  [ "$target" = fuzz_newimage ] && seeds=
  [ "$target" = fuzz_flux ] && seeds=build-fuzz/seeds-flux
  if ! build-fuzz/bin/"$target" -max_total_time="$fuzz_seconds" -max_len=200000 -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" ${seeds:+"$seeds"} >build-fuzz/"$target".log 2>&1; then
    tail -n 60 build-fuzz/"$target".log
    echo "$target found a fault; the input is in $artifacts" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^Done' build-fuzz/"$target".log || true
done
echo "== Sanitizer suite and fuzzing passed"
