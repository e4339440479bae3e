#!/usr/bin/env bash
# Builds every libFuzzer target (tests/fuzz/fuzz_*.cpp) with clang and the address and
# undefined-behaviour sanitizers into build-fuzz/, and runs each for a bounded time seeded with
# the shared corpus and tests/data. Exits non-zero on any crash, leak, hang or sanitizer report.
# FUZZ_SECONDS (default 60) is the time per target.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQINGHE_ENGINE_ONLY=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
    >/dev/null
targets=()
for src in tests/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "${src%.cpp}")")
done
cmake --build build-fuzz --parallel "$(nproc)" --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/seeds"
# Seeds are copied so that nothing in the repository or the shared corpus is written; files of
# the same name (the READMEs) are kept side by side.
if [ -d ../shared/corpus ]; then
    find ../shared/corpus -type f -exec cp --backup=numbered -t "$work/seeds" {} +
fi
find tests/data -type f -exec cp --backup=numbered -t "$work/seeds" {} +

status=0
for target in "${targets[@]}"; do
    mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
    echo "fuzzing $target for ${seconds}s"
    if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "build-fuzz/$target" "$work/$target/corpus" "$work/seeds" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/$target/artifacts/" -print_final_stats=1 \
        >"$work/$target/log" 2>&1; then
        status=1
        tail -n 60 "$work/$target/log"
        mkdir -p build-fuzz/artifacts
        cp "$work/$target/artifacts/"* build-fuzz/artifacts/ 2>/dev/null || true
        echo "$target FAILED; inputs kept in build-fuzz/artifacts/" >&2
    else
        grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$work/$target/log" || true
        echo "$target: clean"
    fi
done
exit $status
