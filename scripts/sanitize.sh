#!/usr/bin/env bash
# Builds the libraries that need no window, and their tests, with clang, ASan and UBSan, runs
# those tests, then runs every fuzz target for a bounded number of inputs from its seed corpus.
# Then builds the console's window-level tests with ASan and UBSan and runs them, and builds the
# link, simulator and console-core tests with ThreadSanitizer and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build-asan}
TSAN_BUILD_DIR=${TSAN_BUILD_DIR:-build-tsan}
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
  name=$(basename "$f")
  # A copy of the seeds: the fuzzer adds what it finds to the folder it is given.
  corpus=$BUILD_DIR/fuzz-corpus/$name
  mkdir -p "$corpus"
  cp fuzz/corpus/"${name#fuzz_}"/* "$corpus"/ 2>/dev/null || true
  # Settings files are longer than the frames and datagrams of the other targets.
  max_len=512
  [[ $name == fuzz_settings_file ]] && max_len=4096
  echo "fuzzing $name for $FUZZ_RUNS runs"
  "$f" -runs="$FUZZ_RUNS" -seed=1 -max_len="$max_len" "$corpus"
done

# The window-level tests with the same sanitizers: the real console against the simulator, its
# fault matrix and its serial, USB and network links.
UI_BUILD_DIR=${UI_BUILD_DIR:-build-asan-ui}
ui_tests=(reliability/test_fault_matrix console/test_console_window usb/test_usb_console
  console_udp/test_console_udp)
CC=clang CXX=clang++ cmake -S . -B "$UI_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DZR_WITH_BENCH=OFF -DZR_WERROR=ON \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$UI_BUILD_DIR" -j "$(nproc)" --target "${ui_tests[@]##*/}"
for t in "${ui_tests[@]}"; do
  QT_QPA_PLATFORM=offscreen "$UI_BUILD_DIR/tests/$t"
done

# Threads: the link worker, the serial, UDP and HID transports, the result hand-off, the
# simulator's servers and the console core. Qt itself is not instrumented (see link/result_handoff.cpp).
tsan_targets=(test_link_frame test_link_worker test_result_handoff test_serial_steps
  test_serial_transport test_udp_exchange test_udp_broadcast test_hid test_sim test_sim_io
  test_stale_replies test_reply_match
  test_console_core test_error_report)
CC=clang CXX=clang++ cmake -S . -B "$TSAN_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZR_WITH_WIDGETS=OFF -DZR_WITH_BENCH=OFF -DZR_WERROR=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
cmake --build "$TSAN_BUILD_DIR" -j "$(nproc)" --target "${tsan_targets[@]}"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66"
# One test at a time: the stop and time-out bounds are real time, and the sanitizer is slow.
# Tests of targets not built here are listed as *_NOT_BUILT and skipped, and so are the install
# check and the systemd unit's check, which need programs this build does not make.
QT_QPA_PLATFORM=offscreen ctest --test-dir "$TSAN_BUILD_DIR" --output-on-failure --timeout 300 \
  -E "_NOT_BUILT|^install_layout$|^zr_gateway_systemd_unit$"
