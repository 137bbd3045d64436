#!/usr/bin/env bash
# Installs a build into a scratch DESTDIR, runs the installed lower-case
# commands from a directory outside the source tree, lints the manual pages
# and builds the Debian package. Then installs the package with dpkg and
# checks that removing it leaves nothing behind: as root, or through sudo
# as setup.sh does; it says so when it cannot, and leaves alone a qzconvert
# package that the machine already has.
# Usage: tests/checks/install_check.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
installed=
trap 'if [[ -n $installed ]]; then "${as_root[@]}" dpkg -r qzconvert >/dev/null; fi; rm -rf "$scratch"' EXIT

fail() { echo "install check: $*" >&2; exit 1; }
# The manual pages are checked with groff and man, the package built by
# CPack (with file and dpkg-shlibdeps).
"$source_dir/setup.sh" --check groff man-db dpkg-dev file

DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr/local >/dev/null
bin="$scratch/root/usr/local/bin"
man1="$scratch/root/usr/local/share/man/man1"

# The converters the build made, with the template of each one's manual
# page (cmake/install.cmake writes the list).
programs=()
byte_map_programs=()
while read -r program template; do
  programs+=("$program")
  if [[ $template == byte_map_program.1.in ]]; then byte_map_programs+=("$program"); fi
done <"$build/programs.txt"
((${#programs[@]} > 0)) || fail "no programs in $build/programs.txt"

version=$(sed -n 's/^project(qzconvert VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
mkdir "$scratch/work"
cp "$source_dir/samples/NOTES.DOC" "$scratch/work/"
# The links work in the build tree too.
for program in "${programs[@]}"; do
  [[ $("$build/${program,,}" --version) == "$program "* ]] || fail "$build/${program,,} does not run"
  zcat "$build/docs/$program.1.gz" | grep "^\.TH $program 1 " >/dev/null || fail "$build/docs/$program.1.gz"
done
# Each installed command converts the sample into an output of its own.
for program in "${programs[@]}"; do
  command=${program,,}
  [[ -L "$bin/$command" ]] || fail "$command is not a link"
  [[ $("$bin/$command" --version) == "$program $version" ]] || fail "$command --version"
  before=$(ls "$scratch/work")
  (cd "$scratch/work" && "$bin/$command" 'NOTES.DOC' 2>/dev/null) || fail "$command failed"
  output=$(comm -13 <(echo "$before") <(ls "$scratch/work"))
  [[ $output == NOTES.* && -s "$scratch/work/$output" ]] || fail "$command wrote no output"
  # Its page names the extension it writes.
  zcat "$man1/$command.1.gz" | grep -F "\%LETTER${output#NOTES}" >/dev/null ||
    fail "$command(1) does not name the extension ${output#NOTES}"
done
"$bin/q1to5" --help | grep -q '^Syntax: Q1TO5 filename.ext$' || fail "q1to5 --help"

for program in "${programs[@]}"; do
  page="$man1/${program,,}.1.gz"
  [[ $(zcat "$page" | head -n 1) == ".TH $program 1 \""*"\" \"qzconvert $version\" \"User Commands\"" ]] ||
    fail "$page: not dated or not of version $version"
  warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
  [[ -z "$warnings" ]] || fail "$page: $warnings"
  MANWIDTH=80 man -l "$page" >/dev/null 2>"$scratch/man.err"
  [[ ! -s "$scratch/man.err" ]] || fail "$page: $(cat "$scratch/man.err")"
  [[ $(readlink "$man1/$program.1.gz") == "${program,,}.1.gz" ]] || fail "no page $program.1.gz"
done
completions="$scratch/root/usr/local/share/bash-completion/completions"
for program in "${programs[@]}"; do
  for name in "$program" "${program,,}"; do
    [[ -e "$completions/$name" ]] || fail "no bash completion for $name in $completions"
  done
done
# The byte-map programs' pages list every run-time error number of the
# README's table, and
# every page's exit status 1 the refusals that end a run.
numbers=$(sed -n 's/^| \([0-9][0-9][0-9]\) | .*/\1/p' "$source_dir/README.md")
[[ -n $numbers ]] || fail "no run-time error numbers in README.md"
for program in "${byte_map_programs[@]}"; do
  text=$(MANWIDTH=200 man -l "$man1/${program,,}.1.gz" 2>/dev/null)
  for number in $numbers; do
    grep -q "\b$number\b" <<<"$text" || fail "${program,,}(1) leaves out run-time error $number"
  done
done
for program in "${programs[@]}"; do
  status=$(MANWIDTH=200 man -l "$man1/${program,,}.1.gz" 2>/dev/null | sed -n '/^EXIT STATUS/,/^[A-Z]/p' | tr -s ' \n' ' ')
  for refusal in 'two inputs have the same output' 'a symbolic link to no file' '--help or --version was shown'; do
    grep -qF -- "$refusal" <<<"$status" || fail "the exit status of ${program,,}(1) leaves out: $refusal"
  done
done
[[ -s "$scratch/root/usr/local/share/doc/qzconvert/copyright" ]] || fail "no copyright file"
zcat "$scratch/root/usr/local/share/doc/qzconvert/changelog.gz" | grep "^qzconvert ($version) " >/dev/null ||
  fail "the changelog does not start with version $version"

(cd "$build" && cpack >/dev/null)
package=$(ls "$build"/qzconvert_*.deb)
dpkg-deb --info "$package"
dpkg-deb --contents "$package"

# grep reads what a pipe brings to its end: grep -q would leave at the first
# match and, under pipefail, fail the pipe with the writer's SIGPIPE once
# the writer has more to write than the pipe holds.
dpkg-deb --contents "$package" | grep ' ./usr/share/bash-completion/completions/q1to5$' >/dev/null ||
  fail "the package has no bash completion"

as_root=()
if ((EUID != 0)); then
  as_root=(sudo)
fi
if dpkg-query -W -f='${Status}' qzconvert 2>/dev/null | grep -q 'install ok installed'; then
  echo "install check: the package was not installed and removed: qzconvert is installed on this machine already"
elif ((EUID != 0)) && ! { command -v sudo >/dev/null && { [[ -t 0 ]] || sudo -n true 2>/dev/null; }; }; then
  echo "install check: the package was not installed and removed: that needs root, or sudo (with a terminal to ask for the password)"
else
  installed=yes
  "${as_root[@]}" dpkg -i "$package" >/dev/null
  (cd "$scratch/work" && q1to5 'NOTES.DOC' 2>/dev/null) || fail "installed q1to5 failed"
  man -w q1to5 >/dev/null || fail "man q1to5 not found"
  man -w qztovp >/dev/null || fail "man qztovp not found"
  q1to5 --help >/dev/null || fail "installed q1to5 --help failed"
  [[ -f /usr/share/bash-completion/completions/qztovp ]] || fail "no installed bash completion"
  files=$(dpkg -L qzconvert | grep -v '^/usr\(/bin\|/share\|/share/doc\|/share/man\|/share/man/man1\)\?$' | grep -v '^/\.$')
  "${as_root[@]}" dpkg -r qzconvert >/dev/null
  installed=
  for file in $files; do
    # A folder that other packages' files keep (share/bash-completion) stays.
    [[ -d $file && ! -L $file && -n $(ls -A "$file") ]] && continue
    [[ ! -e "$file" && ! -L "$file" ]] || fail "$file left behind by dpkg -r"
  done
  echo "install check: the package installed and removed again"
fi
echo "install check passed"
