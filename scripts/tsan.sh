#!/usr/bin/env bash
# A ThreadSanitizer build in build/tsan.
#   scripts/tsan.sh            the loaders on worker threads: every test of the
#                              multi-image view and components (thumbnail
#                              loaders, threaded and synchronous loads, jobs
#                              cancelled mid-load) and of the video and
#                              multi-page components; the scanner's read-ahead
#                              and the TWAIN batches of our test source
#   scripts/tsan.sh PATTERN    every test program, then the tests matching the
#                              CTest pattern
# Each test runs in a process of its own (CTest), never all of a program in
# one: once a test has started a child process through QProcess, the tool no
# longer sees the locks the parent's main thread takes, and every later
# threaded test of that process reports races on data only ever touched under
# a lock (hundreds of them; the same tests are clean without that test, or
# each in a process of its own).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Reports from inside Qt's own (uninstrumented) code are left out: see there.
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
export QT_QPA_PLATFORM=offscreen
"$root/scripts/deps.sh"
build="$root/build/tsan"
# DC_LAUNCHER: the compiler launcher ("jobslot;ccache" on a shared machine).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDC_TSAN=ON \
  -DDC_BENCH=OFF "-DCMAKE_CXX_COMPILER_LAUNCHER=${DC_LAUNCHER:-ccache}" > /dev/null
if [ $# -gt 0 ]; then
  cmake --build "$build"
  cd "$build" && exec ctest --output-on-failure -R "$1"
fi
cmake --build "$build" --target imaging_multi_tests imaging_media_tests platform_scan_tests imaging_acquire_tests
cd "$build"
exec ctest --output-on-failure -L unit -R '^(MView(Test|Layout|Paint|Load)|MIOAcquire|MultiIOURL|MultiIO|AviIOTest|DirectShow|ReadAhead|TwainTestSource)\.'
