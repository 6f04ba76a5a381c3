#!/bin/sh
# Installs the web page's scripts from the npm registry at the versions
# web/package-lock.json pins (the run and test commands do it too).
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/deps.sh"
orbinex_need_web_modules "$top"
