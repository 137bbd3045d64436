# shellcheck shell=sh
# Waits on another process of a test's shell script, sourced by bash and
# dash alike, so that a signal lands where the script wants it.

# blocked PID STATE: until the process PID runs a program other than this
# shell and is in STATE (S: waiting in a call, T: stopped).
blocked() {
  while [ "$(readlink "/proc/$1/exe")" = "$(readlink "/proc/$$/exe")" ] ||
    [ "$(cut -d' ' -f3 "/proc/$1/stat")" != "$2" ]; do
    sleep 0.01
  done
}

# ended PID: until the process PID has ended (gone, or a zombie not yet
# waited for).
ended() {
  while [ -e "/proc/$1" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat")" != Z ]; do
    sleep 0.01
  done
}
