#!/bin/sh
# VIEWARC.BAT MODE PATH: lists what the archive at PATH holds, for the sysop
# at the console (MODE LOCAL) or a caller on the line (MODE REMOTE). The
# board shows what it prints, line by line, through the same filter as a
# caller's message, and asks for Enter afterwards; it reads nothing.
#
# zip, 7z, lzh, arj, rar and tar archives (plain or compressed) are listed by
# bsdtar (Debian's libarchive-tools), .ARC archives by arc. The path is only
# ever an argument: no shell reads it, and one that begins with "-" is given
# as "./-..." so that no program takes it for an option.
archive=$2
case $archive in
  -*) archive=./$archive ;;
esac
if [ -z "$archive" ] || [ ! -f "$archive" ]; then
  printf '%s\n' "No such archive."
  exit 1
fi
printf '%s\n\n' "Contents of ${archive##*/}:"
case $archive in
  *.[Aa][Rr][Cc]) exec arc l "$archive" ;;
  *) exec bsdtar -tvf "$archive" ;;
esac
