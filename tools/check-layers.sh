#!/bin/sh
# Fails on an include against the order of the layers: a folder of the board
# includes headers of its own folder and of the folders below it only, and
# only platform/ includes the system's own headers (the board's system calls
# all go through it). Run from anywhere; prints each include that breaks the
# order and exits 1 when there is one.
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top" || exit 2

# folder: the folders it may include from.
rules="platform:platform
core:platform core
line:platform core line
messages:platform core line messages
files:platform core line messages files
sysop:platform core line messages files sysop
app:platform core line messages files sysop app
check:platform core line messages files check
console:platform console"

system_headers='unistd|fcntl|poll|termios|signal|pthread|dirent|pwd|grp|netdb|ncurses|curses|libssh/[a-z_]*|libwebsockets|libtelnet|netinet/[a-z_]*|arpa/[a-z_]*|sys/[a-z_]*'

status=0
echo "$rules" | while IFS=: read -r folder allowed; do
  for file in $(find "$folder" -name '*.h' -o -name '*.cpp' | sort); do
    grep -n '^#include "' "$file" | while IFS= read -r line; do
      target=${line#*#include \"}
      target=${target%%/*}
      case " $allowed " in
        *" $target "*) ;;
        *) echo "$file:${line%%:*}: $folder/ includes $target/ (above it): ${line#*:}" ;;
      esac
    done
    if [ "$folder" != platform ]; then
      grep -n -E "^#include <($system_headers)\.h>" "$file" | while IFS= read -r line; do
        echo "$file:${line%%:*}: a system header outside platform/: ${line#*:}"
      done
    fi
  done
done >"${TMPDIR:-/tmp}/orbinex-layers.$$"
if [ -s "${TMPDIR:-/tmp}/orbinex-layers.$$" ]; then
  cat "${TMPDIR:-/tmp}/orbinex-layers.$$"
  status=1
fi
rm -f "${TMPDIR:-/tmp}/orbinex-layers.$$"
exit $status
