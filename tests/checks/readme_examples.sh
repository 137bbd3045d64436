#!/usr/bin/env bash
# Runs the commands of the README's "Using them" section as a newcomer
# would: each from a fresh shell (bash and dash, an empty environment but
# HOME, PATH and LANG, no terminal), the install lines from a folder whose
# build/ is this build, every example in its own copy of a scratch folder
# of documents. Each example must end with the status that the table below
# gives and leave exactly the files it names; the transcript of two inputs
# with one output name must be what the program writes. An example without
# a row, or a row without an example, fails the check.
# Usage: tests/checks/readme_examples.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
readme=$source_dir/README.md
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "README example: $*" >&2
  failures=$((failures + 1))
}

# Each row: the exit status of an example, the files it leaves in its
# folder, a text that its console or standard output shows ("(nothing)":
# it is silent), and last the example as the README has it (without its
# comment).
expected=$(
  cat <<'ROWS'
0|LETTER.QZ5|Converting LETTER.DOC to LETTER.QZ5 . . . Done.|Q1TO5 'LETTER.DOC'
0|LETTER.QZ5 NOTES.QZ5|End run Q1TO5.|Q1TO5 '*.DOC'
0|LETTER.QZ5 MEMO.QZ5 NOTES.QZ5 REPORT.QZ5|Converting docs/REPORT.DOC to REPORT.QZ5 . . . Done.|Q1TO5 *.DOC docs/*.DOC
0|A.QZ1 B.QZ1|Converting archive/1994/B.DOC to B.QZ1 . . . Done.|Q5TO1 'archive/1994/*.DOC'
0|MEMO.TXT REPORT.TXT|End run QZTOVP.|QZTOVP 'docs/*.DOC'
1||No terminal to type a file name at: give it on the command line.|QZTOVP
0|LETTER.QZ5 NOTES.QZ5|(nothing)|Q1TO5 -qk '*.DOC'
0|A.QZ5|(nothing)|zcat A.DOC.gz | Q1TO5 - > A.QZ5
0||Usage: q1to5 [OPTION]... [PATTERN]...|Q1TO5 --help
0|out out/OLD out/OLD/LETTER.QZ5 out/OLD/MEMO.QZ5|End run Q1TO5.|mkdir -p out/OLD && (cd out/OLD && Q1TO5 '../../OLD/*.DOC')
ROWS
)

# The section's shell blocks, line by line, without the comments.
section=$(sed -n '/^## Using them$/,/^##* [^U]/p' "$readme")
examples=$(awk '/^```sh$/ { on = 1; next } /^```$/ { on = 0 } on' <<<"$section" | sed 's/  *# .*$//')
[[ -n $examples ]] || { echo "README example: no examples in the section Using them" >&2; exit 1; }

home=$scratch/home
mkdir -p "$home" "$scratch/source"
ln -s "$build" "$scratch/source/build"
shells=(bash dash)
command -v dash >/dev/null || shells=(bash)
# A fresh shell, as a login leaves it but with nothing of this one's.
fresh() {
  local shell=$1 directory=$2 command=$3
  (cd "$directory" && setsid -w env -i HOME="$home" PATH="$home/.local/bin:/usr/bin:/bin" LANG=C.UTF-8 \
    "$shell" -c "$command")
}

# The install lines: the system-wide one into a scratch DESTDIR instead of
# through sudo, the one for ~/.local into the scratch home, the build tree
# on PATH tried at once.
# shellcheck disable=SC2016 # the lines as the README writes them
while IFS= read -r line; do
  case $line in
    'sudo cmake --install build')
      fresh bash "$scratch/source" "DESTDIR=$(printf %q "$scratch/root") ${line#sudo }" >/dev/null ||
        fail "'$line' failed"
      [[ -x $scratch/root/usr/local/bin/Q1TO5 ]] || fail "'$line' installs no /usr/local/bin/Q1TO5"
      ;;
    'cmake --install build --prefix ~/.local')
      fresh bash "$scratch/source" "$line" >/dev/null || fail "'$line' failed"
      ;;
    'export PATH=$PWD/build:$PATH')
      for shell in "${shells[@]}"; do
        [[ $(fresh "$shell" "$scratch/source" "$line && q1to5 --version") == "Q1TO5 "* ]] ||
          fail "'$line' in $shell does not give q1to5"
      done
      ;;
  esac
done <<<"$examples"
[[ -x $home/.local/bin/Q1TO5 && -L $home/.local/bin/q1to5 ]] || fail "nothing installed into ~/.local"

# The folder of documents that the examples name.
documents=$scratch/documents
mkdir -p "$documents"/{docs,archive/1994,OLD}
cp "$source_dir"/samples/{LETTER,NOTES}.DOC "$documents/"
cp "$source_dir/samples/LETTER.DOC" "$documents/docs/REPORT.DOC"
cp "$source_dir/samples/NOTES.DOC" "$documents/docs/MEMO.DOC"
cp "$source_dir/samples/LETTER.DOC" "$documents/archive/1994/A.DOC"
cp "$source_dir/samples/NOTES.DOC" "$documents/archive/1994/A.BAK"
cp "$source_dir/samples/NOTES.DOC" "$documents/archive/1994/B.DOC"
cp "$source_dir/samples/LETTER.DOC" "$documents/OLD/LETTER.DOC"
cp "$source_dir/samples/NOTES.DOC" "$documents/OLD/MEMO.DOC"
gzip -c "$source_dir/samples/LETTER.DOC" >"$documents/A.DOC.gz"
find "$documents" -exec touch -d '1994-06-01 12:00' {} +  # older than any output
listing() { (cd "$1" && find . -mindepth 1 | sed 's|^\./||' | sort); }
before=$(listing "$documents")

examples_run=0
while IFS='|' read -r -u 3 status files text command; do
  grep -qxF -- "$command" <<<"$examples" || { fail "'$command' is no longer in the README"; continue; }
  for shell in "${shells[@]}"; do
    work=$scratch/run
    rm -rf "$work" && cp -a "$documents" "$work"
    actual=0
    console=$(fresh "$shell" "$work" "$command" 2>&1) || actual=$?
    what="'$command' in $shell"
    [[ $actual == "$status" ]] || fail "$what ended with status $actual, not $status: $console"
    made=$(comm -13 <(echo "$before") <(listing "$work") | xargs)
    wanted=$(tr ' ' '\n' <<<"$files" | sed '/^$/d' | sort | xargs)
    [[ $made == "$wanted" ]] || fail "$what left '$made', not '$wanted'"
    if [[ $command == *' -qk '* ]]; then
      [[ $(stat -c %Y "$work/LETTER.QZ5") == $(stat -c %Y "$work/LETTER.DOC") ]] ||
        fail "$what did not date LETTER.QZ5 as LETTER.DOC"
    fi
    if [[ $text == '(nothing)' ]]; then
      [[ -z $console ]] || fail "$what showed: $console"
    elif ! grep -qF -- "$text" <<<"$console"; then
      fail "$what did not show '$text': $console"
    fi
  done
  examples_run=$((examples_run + 1))
done 3<<<"$expected"
while IFS= read -r line; do
  case $line in
    *cmake\ --install* | 'export PATH='*) ;;
    *) cut -d '|' -f 4- <<<"$expected" | grep -qxF -- "$line" || fail "'$line' has no row in $0" ;;
  esac
done <<<"$examples"

# The transcript of two inputs with one output name: the command after
# "$ ", and the lines after "..." as the program ends its console.
transcript=$(awk '/^```sh$/ { sh = 1; next } /^```$/ { if (sh) sh = 0; else plain = !plain; next } plain' <<<"$section")
command=$(sed -n 's/^\$ //p' <<<"$transcript")
[[ -n $command ]] || fail "no transcript in the section Using them"
shown=$(sed '1,/^\.\.\.$/d' <<<"$transcript")
rm -rf "$scratch/run" && cp -a "$documents" "$scratch/run"
actual=0
console=$(fresh bash "$scratch/run" "$command" 2>&1) || actual=$?
[[ $actual == 1 ]] || fail "'$command' ended with status $actual, not 1"
[[ $(tail -n "$(wc -l <<<"$shown")" <<<"$console") == "$shown" ]] ||
  fail "'$command' ends its console with:"$'\n'"$console"$'\n'"not with:"$'\n'"$shown"
cmp -s "$scratch/run/LETTER.QZ5" <(cd "$scratch/run" && "$home/.local/bin/Q1TO5" - <LETTER.DOC) ||
  fail "'$command' left a LETTER.QZ5 that is not that of LETTER.DOC"

if ((failures)); then
  echo "README examples: $failures failures" >&2
  exit 1
fi
echo "README examples: $examples_run examples in ${shells[*]}, the install lines and the transcript passed"
