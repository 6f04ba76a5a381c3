#!/bin/sh
# RCTTY.BAT: the DOS shell for a level-9 caller, on the caller's line. The
# board runs it only for a remote caller at the sysop's level, after telling
# them to type EXIT to come back; its standard input and output are a
# terminal on the line, so this is an interactive shell there. EXIT, as on
# DOS, ends it in any case.
#
# The shell runs as the board's own user, in the board's directory.

if [ -n "$ORBINEX_RCTTY" ]; then
  # Read by the interactive shell below at its start (ENV).
  alias EXIT=exit Exit=exit
  PS1='$PWD> '
  return 0
fi
case $0 in
  /*) self=$0 ;;
  *) self=$PWD/$0 ;;
esac
ORBINEX_RCTTY=1 ENV=$self exec /bin/sh -i
