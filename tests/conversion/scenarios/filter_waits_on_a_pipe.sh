#!/bin/sh
# Sets up a filter that waits on a FIFO for its data and a signal that comes
# while it waits; then the data comes, "AB" and the byte 0x80, and the FIFO
# is closed. The filter's output and its reports go to the file `out`.
#   filter_waits_on_a_pipe.sh PROGRAM break  SIGINT; prints "status N"
#   filter_waits_on_a_pipe.sh PROGRAM stop   SIGTSTP, then SIGCONT
# Run by bash or dash in a scratch directory.
# shellcheck source=/dev/null # checked on its own
. "$(dirname "$0")/../../support/process_waits.sh"
program=$1
signals=$2
exec 2>/dev/null
mkfifo gate
set -m
"$program" - <gate >out 2>&1 &
pid=$!
exec 3>gate
blocked "$pid" S
if [ "$signals" = break ]; then
  kill -INT "$pid"
else
  kill -TSTP "$pid"
  blocked "$pid" T
  kill -CONT "$pid"
  blocked "$pid" S
fi
# One command up to the wait: between two commands of a script, dash's job
# control forgets a job that has ended, and the wait would not find it.
{
  printf 'AB\200' >&3
  exec 3>&-
  if [ "$signals" = break ]; then
    wait "$pid"
    echo "status $?"
  else
    # dash's wait returns at the stop already: the end is waited for here.
    ended "$pid"
  fi
}
