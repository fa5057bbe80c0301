#!/usr/bin/env bash
# The fuzzing build (clang + libFuzzer) in build/fuzz.
#   scripts/fuzz.sh                 builds every fuzz target
#   scripts/fuzz.sh NAME [ARGS...]  builds and runs fuzz_NAME on its corpus
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh"
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDC_FUZZ=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache > /dev/null
cmake --build "$build"
if [ $# -gt 0 ]; then
  name="$1"; shift
  # Leaks of system libraries that the tests suppress are no findings either.
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  exec "$build/fuzz/fuzz_$name" "$root/fuzz/corpus/$name" "$@"
fi
