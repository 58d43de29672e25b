#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ (the normal build stays on g++), and runs one.
#
#   tools/fuzz.sh                                   build all targets
#   tools/fuzz.sh TARGET [SECONDS] [OPTION...]      build TARGET and fuzz it (default 300 s)
#
# TARGET is fuzz_json, fuzz_filter, fuzz_report or fuzz_mnemonic; OPTIONs go to libFuzzer
# (-jobs=2, -max_len=200000, ...). New inputs land in build-fuzz/corpus/TARGET; a crash leaves
# crash-* in the current folder. Copy a crash worth keeping into fuzz/corpus/TARGET (small) or
# into fuzz/make-seeds.py (large), fix it, and ctest replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(fuzz_json fuzz_filter fuzz_report fuzz_mnemonic)
sanitize="-fsanitize=address,undefined"
cmake -S . -B build-fuzz -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUZIV_LIBFUZZER=ON \
  -DCMAKE_CXX_FLAGS="$sanitize -fsanitize=fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" >/dev/null

if [ $# -eq 0 ]; then
  cmake --build build-fuzz -j2 --target "${targets[@]}"
  exit 0
fi

target=$1
seconds=${2:-300}
shift $(($# >= 2 ? 2 : 1))
cmake --build build-fuzz -j2 --target "$target"
work="build-fuzz/corpus/$target"
mkdir -p "$work"
export QT_QPA_PLATFORM=offscreen
# Qt keeps some allocations until exit; they are not what is looked for here.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
exec "build-fuzz/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 "$@" \
  "$work" "fuzz/corpus/$target" "build-fuzz/fuzz/generated/$target"
