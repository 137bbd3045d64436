#!/bin/sh
# Sets up a prompt that a script with job control stops and then ends from
# the background: PROGRAM starts in the background (TERM=dumb) and stops
# there; `fg` brings it to the foreground, where the test, once the prompt
# waits key by key, stops it with SIGSTOP (its pid is in the file qz.pid).
# The script tells whether the terminal is still key by key, continues the
# program, ends it with SIGTERM and prints "status N".
#   prompt_ended_from_the_background.sh PROGRAM
# Run by dash, whose job control leaves the program's mode on the terminal
# when the job stops, in a scratch directory.
# shellcheck source=/dev/null # checked on its own
. "$(dirname "$0")/../../support/process_waits.sh"
program=$1
exec 2>/dev/null
set -m
TERM=dumb "$program" &
qz=$!
echo "$qz" >qz.pid
blocked "$qz" T
fg %1 >/dev/null
if stty -a </dev/tty | grep -q -- -icanon; then
  echo 'key by key while stopped'
fi
# One command up to the wait: between two commands of a script, dash's job
# control forgets a job that has ended, and the wait would not find it.
{
  kill -CONT "$qz"
  kill -TERM "$qz"
  ended "$qz"
  wait "$qz"
  echo "status $?"
}
