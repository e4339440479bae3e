#!/usr/bin/env bash
# Builds everything with GCC's address and undefined-behaviour sanitizers into build-asan/ and
# runs the CTest suite there. A read past a buffer, or through a view of a value whose scope has
# ended, is what an optimised build often gets away with: here it fails the run. Leaks are left
# to the fuzz targets (Qt and fontconfig keep caches to the end), and the tests that set a limit
# on the address space are left out: the sanitizer reserves far more than any such limit.
set -euo pipefail
cd "$(dirname "$0")/.."
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
cmake --build build-asan --parallel "$(nproc)"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
    ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" --timeout 900 \
    -E '^(package_test|tst_cli_targets)$'
