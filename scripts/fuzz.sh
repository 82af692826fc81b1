#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 60), one after the other, starting from the
# seed corpora in fuzz/corpus, and prints the executions each reached. The fuzzers come from the
# sanitizer build (scripts/sanitize.sh builds them; BUILD_DIR as there). Stops at the first finding;
# the crashing input is left in the work folder it names.
#   FUZZ_RUNS=N    also stop a target after N executions
#   FUZZ_ONLY=GLOB run only the targets whose name matches
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
BUILD_DIR=${BUILD_DIR:-build-asan}
WORK=${FUZZ_WORK:-$BUILD_DIR/fuzz-work}
ONLY=${FUZZ_ONLY:-}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$WORK"
summary=()
for f in "$BUILD_DIR"/fuzz/fuzz_*; do
  [[ -f "$f" && -x "$f" ]] || continue
  name=$(basename "$f")
  [[ -z "$ONLY" || "$name" == $ONLY ]] || continue
  seeds=fuzz/corpus/${name#fuzz_}
  corpus=$WORK/$name
  mkdir -p "$corpus" "$WORK/$name-findings"
  [[ -d "$seeds" ]] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  echo "fuzzing $name for ${SECONDS_EACH}s"
  log=$WORK/$name.log
  limit=()
  [[ -n "${FUZZ_RUNS:-}" ]] && limit=(-runs="$FUZZ_RUNS")
  # Settings files are longer than the frames and datagrams of the other targets.
  max_len=512
  [[ $name == fuzz_settings_file ]] && max_len=4096
  if ! "$f" -max_total_time="$SECONDS_EACH" "${limit[@]}" -max_len="$max_len" -print_final_stats=1 \
      -artifact_prefix="$WORK/$name-findings/" "$corpus" >"$log" 2>&1; then
    tail -40 "$log"
    echo "FINDING in $name: see $log and $WORK/$name-findings/"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  secs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | tail -1 | awk '{print $5}')
  summary+=("$name $runs executions in ${secs:-?} s, no finding")
done
echo "executions per target:"
printf '  %s\n' "${summary[@]}"
