#!/bin/sh
# Builds orbinex (with the board checker orbinex-check and the console
# program orbinex-console beside it) and starts it on the starter board. The board is laid out in
# a directory of its own (./run, or the directory given as the first argument)
# the first time only; after that the directory is the sysop's and is never
# written over.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/deps.sh"
orbinex_need_packages $ORBINEX_BUILD_PACKAGES $ORBINEX_RUN_PACKAGES
orbinex_need_web_modules "$top"
echo "Building orbinex in $top/build (the first build takes a few minutes)"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" --target orbinex orbinex-check orbinex-console -j"$(nproc)"
dir=${1:-"$top/run"}
if [ ! -e "$dir" ]; then
  cp -R "$top/board" "$dir"
  echo "Starter board laid out in $dir"
fi
cd "$dir"
exec "$top/build/orbinex"
