#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each for a bounded
# time over the seed corpus in fuzz/corpus; any crash, leak or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${HXT_FUZZ_SECONDS:-60}
./scripts/deps.sh
./scripts/deps-clang.sh
CXX=clang++ CC=clang cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHXT_FUZZ=ON \
    >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_historyline fuzz_historyfile fuzz_replyrules \
    fuzz_resolve fuzz_webremote fuzz_measure
mkdir -p build-fuzz/artifacts
for target in historyline historyfile replyrules resolve webremote measure; do
    # New inputs go to a scratch folder; the seeds in the repository stay as they are.
    work=$(mktemp -d)
    echo "fuzz_${target}: ${SECONDS_PER_TARGET} s"
    if ! build-fuzz/fuzz/"fuzz_${target}" -max_total_time="$SECONDS_PER_TARGET" -max_len=4096 \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/artifacts/${target}-" \
        "$work" "fuzz/corpus/${target}" >"$work/log" 2>&1; then
        cat "$work/log"
        echo "fuzz_${target} failed; the input is in build-fuzz/artifacts" >&2
        exit 1
    fi
    tail -n 6 "$work/log"
    rm -rf "$work"
done
