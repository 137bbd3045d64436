#!/bin/sh
# Sets up a filter that converts BIG.DOC into a FIFO that nobody reads yet,
# so that its write waits on the full pipe, and stops and continues it
# twice while it waits: the first stop may cut the write short after part
# of it, and the write of the rest starts on the full pipe, which the second
# stop interrupts before it has written anything. Then the FIFO is read to
# the end into `out`; the filter's reports go to `err`.
#   filter_writes_into_a_full_pipe.sh PROGRAM
# Run by dash in a scratch directory that holds BIG.DOC (see the test for
# why not by bash).
# shellcheck source=/dev/null # checked on its own
. "$(dirname "$0")/../../support/process_waits.sh"
program=$1
# The shell's own reports of the job's stops are not the test's.
exec 2>/dev/null
mkfifo gate
set -m
"$program" - <BIG.DOC >gate 2>err &
pid=$!
exec 3<gate
for _ in 1 2; do
  blocked "$pid" S
  kill -TSTP "$pid"
  blocked "$pid" T
  kill -CONT "$pid"
done
blocked "$pid" S
cat <&3 >out
exec 3<&-
ended "$pid"
