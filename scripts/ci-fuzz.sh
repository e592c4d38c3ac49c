#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each over the seed
# corpus in fuzz/corpus; any crash, leak or sanitizer report fails the run.
#
# CI's run is deterministic: a fixed seed and a fixed number of runs per target (Qt's hash seed
# fixed too, so coverage and thus the mutations repeat), so a commit passes or fails the same way
# every time. Exploring with random seeds for longer is a developer's command:
#   HXT_FUZZ_EXPLORE=600 scripts/ci-fuzz.sh [target...]
# (seconds per target). Each finding it leaves in build-fuzz/artifacts becomes a file in
# fuzz/corpus/<target>/ named finding-<what>, and so a regression test of the plain build (CTest
# fuzz_<target>_corpus) and a seed of every later run.
set -euo pipefail
cd "$(dirname "$0")/.."
# Inputs per target: each about a minute on this project's 2-core machines (the file readers and
# the calibration link's parser take longer per input). HXT_FUZZ_RUNS sets one number for all.
declare -A RUNS=([historyline]=100000 [historyfile]=20000 [replyrules]=100000 [resolve]=20000
                 [webremote]=100000 [measure]=100000)
EXPLORE=${HXT_FUZZ_EXPLORE:-}
TARGETS=("$@")
((${#TARGETS[@]})) || TARGETS=(historyline historyfile replyrules resolve webremote measure)
./scripts/deps.sh
./scripts/deps-clang.sh
CXX=clang++ CC=clang cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHXT_FUZZ=ON \
    >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${TARGETS[@]/#/fuzz_}"
mkdir -p build-fuzz/artifacts
export QT_HASH_SEED=0
for target in "${TARGETS[@]}"; do
    # New inputs go to a scratch folder; the seeds in the repository stay as they are.
    work=$(mktemp -d)
    if [[ -n $EXPLORE ]]; then
        echo "fuzz_${target}: ${EXPLORE} s, random seed"
        budget=(-max_total_time="$EXPLORE")
    else
        runs=${HXT_FUZZ_RUNS:-${RUNS[$target]}}
        echo "fuzz_${target}: ${runs} runs, seed 1"
        # The time cap only guards CI's clock on a much slower machine; it cuts the same sequence
        # short.
        budget=(-seed=1 -runs="$runs" -max_total_time=240)
    fi
    if ! build-fuzz/fuzz/"fuzz_${target}" "${budget[@]}" -max_len=4096 \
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
