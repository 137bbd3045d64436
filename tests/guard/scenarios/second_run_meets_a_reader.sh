#!/bin/sh
# Sets up two runs at once: the first, READER (Q5TO1), converts A.QZ5 into
# the FIFO A.QZ1, which takes its bytes only when this script lets them
# through, so that it stays inside its conversion; the second, WRITER
# (Q1TO5), converts A.DOC, whose output A.QZ5 the first still reads. The
# FIFO's first byte goes to `first-byte` before the second run, the rest to
# `rest` after it; the script prints "second N" and "first N", each run's
# exit status, and removes the FIFO.
#   second_run_meets_a_reader.sh READER WRITER
# Run by bash in a scratch directory that holds A.DOC and A.QZ5.
reader=$1
writer=$2
mkfifo A.QZ1
exec 3<>A.QZ1
"$reader" -q A.QZ5 &
first=$!
head -c 1 <&3 >first-byte
"$writer" -q A.DOC
echo "second $?"
exec 4<A.QZ1 3<&-
cat <&4 >rest
wait $first
echo "first $?"
rm A.QZ1
