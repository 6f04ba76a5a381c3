#!/bin/sh
# Builds everything and runs the whole test suite (the first argument, if
# given, is the build directory; further arguments go to CMake).
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/deps.sh"
orbinex_need_packages $ORBINEX_BUILD_PACKAGES $ORBINEX_TEST_PACKAGES
orbinex_need_web_modules "$top"
build=${1:-"$top/build"}
[ $# -gt 0 ] && shift
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBINEX_WERROR=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
failed=0
ctest --test-dir "$build" -j"$(nproc)" -LE '^serial$' --output-on-failure || failed=1
ctest --test-dir "$build" -j2 -L '^serial$' --output-on-failure || failed=1
exit $failed
