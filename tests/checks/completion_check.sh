#!/usr/bin/env bash
# The bash completion as a user meets it: the build installed with
# `cmake --install BUILD --prefix ~/.local` into a scratch home, then an
# interactive bash in a private tmux server, started as Debian's ~/.bashrc
# starts one (bash-completion loaded, nothing else set up), completes the
# options and the file names of the three commands, which it finds where
# bash-completion looks. Exits 77 (skipped) without tmux or bash-completion.
# Usage: tests/checks/completion_check.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
loader=/usr/share/bash-completion/bash_completion
for needed in tmux "$loader"; do
  if ! command -v "$needed" >/dev/null && [[ ! -f $needed ]]; then
    echo "completion check skipped: no $needed (packages tmux, bash-completion)"
    exit 77
  fi
done

scratch=$(mktemp -d)
if [[ $scratch == *[[:space:]]* ]]; then
  # bash-completion splits the home's path at blanks.
  rmdir "$scratch"
  echo "completion check skipped: bash-completion cannot search a home whose path has a blank ($scratch)"
  exit 77
fi
socket=$scratch/tmux.socket
tmux_() { tmux -S "$socket" -f /dev/null "$@"; }
# The shell ends with its tmux server; the scratch folder goes once it has.
end_shell() {
  local shell attempt=0
  shell=$(tmux_ display-message -p -t check '#{pane_pid}' 2>/dev/null) || shell=
  tmux_ kill-server 2>/dev/null || true
  while [[ -n $shell ]] && kill -0 "$shell" 2>/dev/null && ((attempt++ < 50)); do
    sleep 0.1
  done
  rm -rf "$scratch"
}
trap end_shell EXIT
fail() {
  echo "completion check: $*" >&2
  echo "--- the screen:" >&2
  tmux_ capture-pane -p -t check >&2 || true
  exit 1
}

home=$scratch/home
mkdir -p "$home/work"
cmake --install "$build" --prefix "$home/.local" >/dev/null
cp "$source_dir/samples/NOTES.DOC" "$home/work/"
printf 'A report\r\n' >"$home/work/-report.DOC"
# As Debian's ~/.bashrc loads bash-completion; no history is kept.
printf 'if [ -f %q ]; then . %q; fi\nPS1=%q\nunset HISTFILE\n' "$loader" "$loader" '$ ' >"$home/.bashrc"

tmux_ new-session -d -s check -x 120 -y 20 -c "$home/work" \
  env -i HOME="$home" PATH="$home/.local/bin:/usr/bin:/bin" TERM=xterm LANG=C.UTF-8 \
  bash --noprofile -i

# Waits until the screen's last non-empty line is `expected` (tmux leaves
# out the blanks at the end of a line).
last_line_is() {
  local expected=$1 attempt line
  expected=${expected%"${expected##*[! ]}"}
  for ((attempt = 0; attempt < 100; attempt++)); do
    line=$(tmux_ capture-pane -p -t check | sed '/^$/d' | tail -n 1)
    [[ $line == "$expected" ]] && return 0
    sleep 0.1
  done
  fail "the last line is '$line', not '$expected'"
}
# Types `text` on an emptied line, then waits until the line shows it.
typed() {
  tmux_ send-keys -t check C-u
  tmux_ send-keys -t check -l "$1"
  last_line_is "\$ $1"
}
# Presses Tab `count` times and then types a colon, which shows that the
# shell has taken the Tabs once it stands at the end of `expected`.
tabbed() {
  local count=$1 expected=$2 keys=()
  while ((count--)); do keys+=(Tab); done
  tmux_ send-keys -t check "${keys[@]}"
  tmux_ send-keys -t check -l ':'
  last_line_is "\$ $expected:"
}

last_line_is '$'
# Each row: what is typed before the Tab, and the line that the Tab leaves,
# its blank included. Before each, the completions are dropped, so that
# bash-completion finds the file of that command's own name.
while IFS='|' read -r -u 3 typed_text expected; do
  typed 'complete -r Q1TO5 Q5TO1 QZTOVP q1to5 q5to1 qztovp 2>/dev/null'
  tmux_ send-keys -t check Enter
  last_line_is '$'
  typed "$typed_text"
  tabbed 1 "$expected"
done 3<<'ROWS'
q1to5 --kee|q1to5 --keep-date 
Q5TO1 --q|Q5TO1 --quiet 
qztovp --vers|qztovp --version 
Q1TO5 -qk NO|Q1TO5 -qk NOTES.DOC 
QZTOVP -- -re|QZTOVP -- -report.DOC 
q5to1 -- --kee|q5to1 -- --kee
ROWS

# A second Tab lists every long option.
typed 'q1to5 --'
tabbed 2 'q1to5 --'
listing=$(tmux_ capture-pane -p -t check)
for option in --help --keep-date --quiet --version; do
  grep -qE -- "(^| )$option( |\$)" <<<"$listing" || fail "q1to5 --<Tab><Tab> does not list $option"
done
echo "completion check passed"
