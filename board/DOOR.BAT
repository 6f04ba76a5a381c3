#!/bin/sh
# DOOR.BAT LOCAL|REMOTE: the starter board's door, a number-guessing game.
# It reads DOOR.SYS (from the current directory, where the board runs it, or
# from beside this file), greets the caller by name, shows the time left and
# speaks ANSI colour or plain text as line 5 says (G or M). The caller has
# seven guesses at a number from 1 to 100; Q leaves at any time.
#
# Replace it with your own door: the board runs DOOR.BAT with one argument,
# LOCAL at the console or REMOTE on the caller's line, and the caller's
# keys and screen are the door's standard input and output.

drop=DOOR.SYS
[ -f "$drop" ] || drop=$(dirname "$0")/DOOR.SYS
if [ ! -r "$drop" ]; then
  printf '%s\r\n' "The door cannot find DOOR.SYS." >&2
  exit 1
fi

# DOOR.SYS has DOS line ends.
line() {
  sed -n "${1}p" "$drop" | tr -d '\r'
}
name=$(line 1)
minutes=$(line 4)
screen=$(line 5)

if [ "$screen" = G ]; then
  esc=$(printf '\033')
  cyan="$esc[0;1;36;40m"
  yellow="$esc[0;1;33;40m"
  green="$esc[0;1;32;40m"
  red="$esc[0;1;31;40m"
  white="$esc[0;1;37;40m"
  clear="$esc[2J$esc[H"
  reset="$esc[0m"
else
  cyan='' yellow='' green='' red='' white='' clear='' reset=''
fi
trap 'printf "%s" "$reset"' EXIT

say() {
  printf '%s%s\n' "$1" "$2"
}

# A number from 1 to 100.
secret=$(( $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 100 + 1 ))

printf '%s' "$clear"
say "$cyan" "            *** THE NUMBER CAVE ***"
say "" ""
say "$white" "Welcome, $name!"
case $minutes in
  '' | *[!0-9-]*) minutes=0 ;;
esac
[ "$minutes" -lt 0 ] 2>/dev/null && minutes=0
say "$yellow" "You have $minutes minutes left on the board today."
say "" ""
say "$white" "I am thinking of a number from 1 to 100."
say "$white" "You have seven guesses.  Q quits."

tries=0
while [ "$tries" -lt 7 ]; do
  say "" ""
  printf '%sGuess #%s: %s' "$green" "$((tries + 1))" "$white"
  IFS= read -r guess || exit 0
  guess=$(printf '%s' "$guess" | tr -d '\r ')
  case $guess in
    [Qq]*)
      say "$yellow" "Leaving the cave.  The number was $secret."
      exit 0
      ;;
    '' | *[!0-9]*)
      say "$red" "A number from 1 to 100, please."
      continue
      ;;
  esac
  # Leading zeros would make the shell read the number as octal.
  guess=$(printf '%s' "$guess" | sed 's/^0*//')
  guess=${guess:-0}
  if [ "${#guess}" -gt 3 ] || [ "$guess" -lt 1 ] || [ "$guess" -gt 100 ]; then
    say "$red" "A number from 1 to 100, please."
    continue
  fi
  tries=$((tries + 1))
  if [ "$guess" -lt "$secret" ]; then
    say "$cyan" "Higher than $guess."
  elif [ "$guess" -gt "$secret" ]; then
    say "$cyan" "Lower than $guess."
  else
    say "$yellow" "You found it: $secret, in $tries guesses.  Well played, $name!"
    exit 0
  fi
done
say "$red" "Out of guesses.  The number was $secret."
exit 0
