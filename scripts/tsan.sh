#!/usr/bin/env bash
# A ThreadSanitizer build in build/tsan, running the tests given as a CTest -R pattern.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Reports from inside Qt's own (uninstrumented) threads are left out.
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
"$root/scripts/deps.sh"
build="$root/build/tsan"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDC_TSAN=ON \
  -DDC_BENCH=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=ccache > /dev/null
cmake --build "$build"
cd "$build" && ctest --output-on-failure -R "${1:-.}"
