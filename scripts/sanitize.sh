#!/usr/bin/env bash
# Builds the libraries that need no window, and their tests, with clang, ASan and UBSan,
# runs those tests, then runs the fuzz targets for a bounded number of inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build-asan}
FUZZ_RUNS=${FUZZ_RUNS:-200000}
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DZR_WITH_WIDGETS=OFF -DZR_WITH_BENCH=OFF -DZR_WITH_FUZZ=ON -DZR_WERROR=ON \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$BUILD_DIR" -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
QT_QPA_PLATFORM=offscreen ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 300
for f in "$BUILD_DIR"/fuzz/fuzz_*; do
  [[ -f "$f" && -x "$f" ]] || continue
  echo "fuzzing $(basename "$f") for $FUZZ_RUNS runs"
  "$f" -runs="$FUZZ_RUNS" -seed=1 -max_len=512
done
