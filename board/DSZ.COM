#!/bin/sh
# DSZ.COM port N COMMAND [-k] NAME...: the board's transfer program. The
# board runs it with the caller's line as standard input and output (every
# byte as it is) and judges the transfer by its exit code alone, 0 for
# success. It runs the matching lrzsz program (Debian's lrzsz) and passes its
# exit code back:
#
#   sz NAME...     send up to three files with ZMODEM
#   sb -k NAME...  send them with YMODEM, 1K blocks
#   sx [-k] NAME   send one file with XMODEM (-k: 1K blocks)
#   rz, rb -k      receive with ZMODEM or YMODEM into the current directory,
#                  under the names the sender gives (the NAMEs are not used)
#   rx NAME        receive one file with XMODEM, checksum blocks
#   rc NAME        the same with CRC (XMODEM CRC and 1K)
#
# Empty NAMEs (the board leaves a place empty for a name not asked or
# dropped) are passed over. No NAME is ever taken for an option: a file to
# send is given after "--" and as a path ("./NAME" for a name without a
# directory), a file to receive after "--". The receivers stay in lrzsz's
# restricted mode, made stricter by -R: no path outside the current
# directory, no new directory, no hidden file, never a file that exists
# already overwritten, and a file received in error removed.
#
# A ZMODEM or YMODEM sender names its files itself. Its names are judged
# inside the current directory alone: left to itself, lrzsz would look a name
# up as the sender gave it (/etc/hostname, ../../ORBI.CNF) and tell the
# sender "file exists, skipped" only where the host has that file. With -y
# it never looks: any name with a directory in it ends the transfer, the same
# way whether or not the host has such a file, and so does a file of the name
# already in the current directory (restricted mode still never overwrites
# it).
#
# The board says in ORBINEX_BINARY_LINE whether every byte crosses the line
# as it is ("yes": a telnet caller in binary mode both ways, a raw or serial
# line). Otherwise ZMODEM escapes every control character both ways, so a
# telnet caller's CR translations cannot touch the data; XMODEM and YMODEM
# cannot escape anything and rely on the caller's telnet doing its part.
usage() {
  printf '%s\n' "usage: DSZ.COM port N sz|sb|sx|rz|rb|rx|rc [-k] NAME..." >&2
  exit 2
}

[ $# -ge 3 ] && [ "$1" = port ] || usage
command=$3
shift 3
blocks=
if [ $# -gt 0 ] && [ "$1" = -k ]; then
  blocks=-k
  shift
fi
case ${ORBINEX_BINARY_LINE-} in
  yes) escape= ;;
  *) escape=-e ;;
esac
case $command in
  sz | sb | sx) sending=yes ;;
  rz | rb | rx | rc) sending= ;;
  *) usage ;;
esac

# The names given, in order, without the empty places.
count=$#
while [ "$count" -gt 0 ]; do
  name=$1
  shift
  count=$((count - 1))
  [ -n "$name" ] || continue
  if [ -n "$sending" ]; then
    case $name in
      /*) ;;
      *) name=./$name ;;
    esac
  fi
  set -- "$@" "$name"
done

case $command in
  sz)
    [ $# -gt 0 ] || usage
    exec sz $escape -- "$@"
    ;;
  sb)
    [ $# -gt 0 ] || usage
    exec sb $blocks -- "$@"
    ;;
  sx)
    [ $# -gt 0 ] || usage
    exec sx $blocks -- "$1"
    ;;
  rz) exec rz -R -y $escape ;;
  rb) exec rb -R -y ;;
  rx)
    [ $# -gt 0 ] || usage
    exec rx -R -- "$1"
    ;;
  rc)
    [ $# -gt 0 ] || usage
    exec rx -R -c -- "$1"
    ;;
esac
