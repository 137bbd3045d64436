#!/bin/sh
# Sets up another program's mode on the terminal while a run goes on, as
# `Q1TO5 BIG.DOC | less` does: PROGRAM converts '*.DOC' in the background of
# the script; once a line is typed, the script sets the mode key by key,
# without echo and without ONLCR, saves it in `during` and makes the file
# `set`; after the run it saves the mode in `after` and prints "status N"
# on the standard error it was started with. Its own notices are left out.
#   another_program_sets_the_mode.sh PROGRAM
# Run by bash or dash, from a terminal, in a scratch directory.
exec 3>&2 2>/dev/null
"$1" '*.DOC' &
read -r _
stty -icanon -echo -onlcr min 1 time 0
stty -g >during
: >"set"
wait $!
ended=$?
stty -g >after
echo "status $ended" >&3
