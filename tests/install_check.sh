#!/usr/bin/env bash
# Installs a build into a scratch DESTDIR, runs the installed lower-case
# commands from a directory outside the source tree, lints the manual pages
# and builds the Debian package. With CI set and as root, also installs the
# package with dpkg and checks that removing it leaves nothing behind.
# Usage: tests/install_check.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "install check: $*" >&2; exit 1; }

DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr/local >/dev/null
bin="$scratch/root/usr/local/bin"
man1="$scratch/root/usr/local/share/man/man1"

mkdir "$scratch/work"
cp "$source_dir/samples/NOTES.DOC" "$scratch/work/"
# The links work in the build tree too.
for program in Q1TO5 Q5TO1 QZTOVP; do
  [[ $("$build/${program,,}" --version) == "$program "* ]] || fail "$build/${program,,} does not run"
  zcat "$build/docs/$program.1.gz" | grep -q "^\.TH $program 1 " || fail "$build/docs/$program.1.gz"
done
for command in q1to5 q5to1 qztovp; do
  [[ -L "$bin/$command" ]] || fail "$command is not a link"
  (cd "$scratch/work" && "$bin/$command" 'NOTES.DOC' 2>/dev/null) || fail "$command failed"
done
[[ -s "$scratch/work/NOTES.QZ5" && -s "$scratch/work/NOTES.QZ1" && -s "$scratch/work/NOTES.TXT" ]] ||
  fail "no outputs"
"$bin/q1to5" --help | grep -q '^Syntax: Q1TO5 filename.ext$' || fail "q1to5 --help"
version=$(sed -n 's/^project(qzconvert VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[[ $("$bin/qztovp" --version) == "QZTOVP $version" ]] || fail "qztovp --version"

for program in Q1TO5 Q5TO1 QZTOVP; do
  page="$man1/${program,,}.1.gz"
  [[ $(zcat "$page" | head -n 1) == ".TH $program 1 \""*"\" \"qzconvert $version\" \"User Commands\"" ]] ||
    fail "$page: not dated or not of version $version"
  warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
  [[ -z "$warnings" ]] || fail "$page: $warnings"
  MANWIDTH=80 man -l "$page" >/dev/null 2>"$scratch/man.err"
  [[ ! -s "$scratch/man.err" ]] || fail "$page: $(cat "$scratch/man.err")"
  [[ $(readlink "$man1/$program.1.gz") == "${program,,}.1.gz" ]] || fail "no page $program.1.gz"
done
[[ -s "$scratch/root/usr/local/share/doc/qzconvert/copyright" ]] || fail "no copyright file"
zcat "$scratch/root/usr/local/share/doc/qzconvert/changelog.gz" | grep -q "^qzconvert ($version) " ||
  fail "the changelog does not start with version $version"

(cd "$build" && cpack >/dev/null)
package=$(ls "$build"/qzconvert_*.deb)
dpkg-deb --info "$package"
dpkg-deb --contents "$package"

if [[ -n "${CI:-}" && $(id -u) == 0 ]]; then
  dpkg -i "$package" >/dev/null
  (cd "$scratch/work" && q1to5 'NOTES.DOC' 2>/dev/null) || fail "installed q1to5 failed"
  man -w q1to5 >/dev/null || fail "man q1to5 not found"
  man -w qztovp >/dev/null || fail "man qztovp not found"
  q1to5 --help >/dev/null || fail "installed q1to5 --help failed"
  files=$(dpkg -L qzconvert | grep -v '^/usr\(/bin\|/share\|/share/doc\|/share/man\|/share/man/man1\)\?$' | grep -v '^/\.$')
  dpkg -r qzconvert >/dev/null
  for file in $files; do
    [[ ! -e "$file" && ! -L "$file" ]] || fail "$file left behind by dpkg -r"
  done
fi
echo "install check passed"
