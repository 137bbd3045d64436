#!/usr/bin/env bash
# The speed and memory benchmark: builds the programs in Release, makes its
# own data in a temporary directory and times each program against the
# tool a user would otherwise reach for and against copy_limit, the plain
# read-transform-write loop of bench/, all in turn in one race (A B C A B C
# ...), printing the medians and their ratios. It checks no timing: the
# figures are for reading, and it exits 0 whatever they are.
#
#   bench/run.sh [--quick] [--runs N]
#
# --quick  tiny sizes and one run of each, to see that everything still runs
# --runs N timed runs of each command (default 11), after one untimed
#
# Environment: QZ_BENCH_BUILD, the build directory (default build-bench in
# the source tree); TMPDIR, where the data goes (about 2 GiB at full size).
set -euo pipefail

# The converters write their console to the controlling terminal when they
# have one. The benchmark runs in a session of its own, without one, so that
# the console goes to standard error and from there to a file; an interrupt
# of this script ends that session too.
if [[ ${1:-} != --detached ]]; then
  setsid bash "$0" --detached "$@" &
  session=$!
  trap 'kill -TERM -- "-$session" 2>/dev/null' INT TERM
  wait "$session"
  exit
fi
shift

quick=false
runs=11
while (($#)); do
  case $1 in
    --quick) quick=true runs=1 ;;
    --runs) runs=$2 && shift ;;
    *) echo "usage: bench/run.sh [--quick] [--runs N]" >&2 && exit 2 ;;
  esac
  shift
done

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${QZ_BENCH_BUILD:-$source_dir/build-bench}

if $quick; then
  big_size=$((1 << 20)) one_size=$((64 << 10)) file_count=100 startup_runs=20
  entry_count=200 long_count=20 accent_count=100 huge_count=2000 deep_files=20
  argument_count=10000 blocks=10 lateness_runs=1
else
  big_size=$((256 << 20)) one_size=$((1 << 20)) file_count=10000 startup_runs=1000
  entry_count=20000 long_count=2000 accent_count=5000 huge_count=1000000 deep_files=200
  argument_count=100000 blocks=150 lateness_runs=5
fi
small_count=1000 depth=1900

echo "=== building in $build (Release)"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$source_dir" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DQZ_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target Q1TO5 Q5TO1 QZTOVP peak_rss transform_benchmark copy_limit \
  text_like pipe_lateness >/dev/null
q1to5=$build/Q1TO5
q5to1=$build/Q5TO1
qztovp=$build/QZTOVP
peak_rss=$build/bench/peak_rss
copy_limit=$build/bench/copy_limit

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
trap 'exit 143' TERM  # ended from outside: still remove the data
console=$data/console.txt  # everything the converters write to their console
out=$data/out && mkdir "$out"
cd "$out"

echo "=== making the data in $data"
# Random bytes without 0x1A, at which a document ends.
random_bytes() { head -c "$1" /dev/urandom | tr '\032' '\033'; }
big=$data/big.doc && random_bytes "$big_size" >"$big"
# Words, spaces and CR LF, about 2 % of the bytes above 127, no 0x1A.
text=$data/text.doc && "$build/bench/text_like" "$big_size" >"$text"
one=$data/one.doc && random_bytes "$one_size" >"$one"
mkdir "$data/many"
random_bytes $((file_count * 2048)) |
  (cd "$data/many" && split -b 2048 -a 5 -d --additional-suffix=.DOC - F)
many=("$data"/many/*.DOC)

# The search alone: empty files named *.QZ5, of which the first is refused
# ("Input file cannot have extension .QZ5") once every pattern has been
# searched, so nothing is converted. ENTRY_COUNT short names; LONG_COUNT
# names of 245 bytes; the short names again, half in a/ and half in b/.
mkdir "$data/entries" "$data/long" "$data/a" "$data/b"
(cd "$data/entries" && seq -f 'F%05g.QZ5' 1 "$entry_count" | xargs touch)
for ((i = 0; i < long_count; i++)); do printf '%0241d.QZ5\0' "$i"; done |
  (cd "$data/long" && xargs -0 touch)
half=$((entry_count / 2))
(cd "$data/a" && seq -f 'F%05g.QZ5' 1 "$half" | xargs touch)
(cd "$data/b" && seq -f 'F%05g.QZ5' 1 "$half" | xargs touch)
sorted_names=() alternating_names=()
for ((i = 1; i <= half; i++)); do
  printf -v name 'F%05d.QZ5' "$i"
  sorted_names+=("a/$name") alternating_names+=("a/$name" "b/$name")
done
for ((i = 1; i <= half; i++)); do printf -v name 'F%05d.QZ5' "$i" && sorted_names+=("b/$name"); done
stars=$(printf '%100000s' '' | tr ' ' '*')
questions=$(printf '%100000s' '' | tr ' ' '?')

# The cliffs, each against its plain form. Names of 255 bytes, é, e, Z and
# x at random (the same names for both patterns), none of which the
# patterns match: "*é*Z" or "*e*Z" over and over, 30, 120 and 5,000 stars;
# and names whose é is broken, its lead byte followed by two continuation
# bytes (the search takes those as one character, which é then splits).
accent_names() { # DIRECTORY ACCENT
  mkdir "$1"
  LC_ALL=C awk -v count="$accent_count" -v accent="$2" 'BEGIN {
    srand(24); piece[1] = accent; piece[2] = "e"; piece[3] = "Z"; piece[4] = "x"
    for (i = 0; i < count; i++) {
      name = sprintf("%05d", i)
      while (length(name) < 249) name = name piece[int(rand() * 4) + 1]
      while (length(name) < 251) name = name "x"
      printf "%s.QZ5%c", name, 0
    }
  }' | (cd "$1" && xargs -0 touch)
}
accent_names "$data/accents" $'\xc3\xa9'
accent_names "$data/broken" $'\xc3\xa9\xa9'
accent_pattern() { # LITERAL STARS
  local pattern='' k
  for ((k = 0; k < $2 / 2; k++)); do pattern+="*$1*Z"; done
  echo "$pattern"
}
accent=$'\xc3\xa9'  # é
accent_30=$(accent_pattern "$accent" 30) ascii_30=$(accent_pattern e 30)
accent_120=$(accent_pattern "$accent" 120) ascii_120=$(accent_pattern e 120)
accent_5000=$(accent_pattern "$accent" 5000) ascii_5000=$(accent_pattern e 5000)
# A name without wild cards among HUGE_COUNT entries and among 1,000.
mkdir "$data/huge" "$data/small"
(cd "$data/huge" && seq -f 'F%07g.QZ5' 1 "$huge_count" | xargs touch)
(cd "$data/small" && seq -f 'F%07g.QZ5' 1 "$small_count" | xargs touch)
wanted=$(printf 'F%07d.QZ5' $((huge_count / 2)))
wanted_small=$(printf 'F%07d.QZ5' $((small_count / 2)))
# DEEP_FILES documents 1,900 directories deep, and as many one deep.
deep_dir=$(printf 'd/%.0s' $(seq "$depth"))
mkdir -p "$data/$deep_dir" "$data/shallow"
random_bytes $((deep_files * 2048)) |
  (cd "$data/shallow" && split -b 2048 -a 5 -d --additional-suffix=.DOC - F)
cp "$data"/shallow/*.DOC "$data/$deep_dir"
# ARGUMENT_COUNT arguments naming three documents over and over: the run
# converts the three and refuses the fourth, which shares an output.
mkdir "$data/few"
for name in A B C; do random_bytes 2048 >"$data/few/$name.DOC"; done
few_over_and_over=()
for ((i = 0; i < argument_count / 3; i++)); do few_over_and_over+=(A.DOC B.DOC C.DOC); done

# tr with the same table as Q1TO5: the 128 upper bytes in order, through
# Q1TO5, give the second set; both sets are written as octal escapes.
for ((b = 128; b < 256; b++)); do printf '%b' "\\0$(printf %03o "$b")"; done >"$data/upper.doc"
"$q1to5" "$data/upper.doc" 2>>"$console"
tr_from='' tr_to=''
for ((b = 128; b < 256; b++)); do tr_from+=$(printf '\\%03o' "$b"); done
for b in $(od -An -v -tu1 upper.QZ5); do tr_to+=$(printf '\\%03o' "$b"); done
rm upper.QZ5

# cat's counterpart for QZTOVP: a file the size of QZTOVP's output, its output.
"$qztovp" "$big" 2>>"$console"
coded=$data/coded.txt && mv big.TXT "$coded"
"$qztovp" "$text" 2>>"$console"
coded_text=$data/coded-text.txt && mv text.TXT "$coded_text"
sync  # the data on disk, so that its write-back does not run during the timing

# --- timing

# Each command is a shell function run with no arguments; its output files
# are removed before the clock starts.
q1to5_big() { "$q1to5" "$big" 2>>"$console"; }
limit_big() { "$copy_limit" "$big" limit.out; }
tr_big() { tr "$tr_from" "$tr_to" <"$big" >tr.out; }
cat_big() { cat "$big" >cat.out; }
dd_big() { dd if="$big" of=dd.out bs=64K status=none; }
q1to5_text() { "$q1to5" "$text" 2>>"$console"; }
q5to1_text() { "$q5to1" "$text" 2>>"$console"; }
limit_text() { "$copy_limit" "$text" limit.out; }
cat_text() { cat "$text" >cat.out; }
qztovp_big() { "$qztovp" "$big" 2>>"$console"; }
cat_coded() { cat "$coded" >coded.out; }
qztovp_text() { "$qztovp" "$text" 2>>"$console"; }
cat_coded_text() { cat "$coded_text" >coded.out; }
q1to5_many() { (cd "$data/q1to5-many" && exec "$q1to5" "$data/many/*.DOC" 2>>"$console"); }
# The same files named one by one, as the shell hands them over unquoted.
q1to5_named() { (cd "$data/q1to5-many" && exec "$q1to5" "${many[@]}" 2>>"$console"); }
cp_many() { (cd "$data/cp-many" && exec cp "${many[@]}" .); }
# The search runs end with status 1: at the refusal, or, for the "?"
# pattern that no name fits, with "File does not exist.".
ends_refused() { "$@" 2>>"$console"; (($? == 1)); }
search_star() { (cd "$data" && ends_refused "$q1to5" 'entries/*'); }
search_stars() { (cd "$data" && ends_refused "$q1to5" "entries/$stars"); }
search_questions() { (cd "$data" && ends_refused "$q1to5" "entries/$questions"); }
long_star() { (cd "$data" && ends_refused "$q1to5" 'long/*'); }
long_stars() { (cd "$data" && ends_refused "$q1to5" "long/$stars"); }
named_sorted() { (cd "$data" && ends_refused "$q1to5" "${sorted_names[@]}"); }
named_alternating() { (cd "$data" && ends_refused "$q1to5" "${alternating_names[@]}"); }
# The cliffs. The accents' patterns match nothing ("File does not exist.");
# the name without wild cards and the "?" that stands for its last letter
# find the one name, which is refused.
accents_30() { (cd "$data" && ends_refused "$q1to5" "accents/$accent_30"); }
ascii_30() { (cd "$data" && ends_refused "$q1to5" "accents/$ascii_30"); }
accents_120() { (cd "$data" && ends_refused "$q1to5" "accents/$accent_120"); }
ascii_120() { (cd "$data" && ends_refused "$q1to5" "accents/$ascii_120"); }
broken_120() { (cd "$data" && ends_refused "$q1to5" "broken/$accent_120"); }
broken_ascii_120() { (cd "$data" && ends_refused "$q1to5" "broken/$ascii_120"); }
accents_5000() { (cd "$data" && ends_refused "$q1to5" "accents/$accent_5000"); }
ascii_5000() { (cd "$data" && ends_refused "$q1to5" "accents/$ascii_5000"); }
exact_huge() { (cd "$data" && ends_refused "$q1to5" "huge/$wanted"); }
wild_huge() { (cd "$data" && ends_refused "$q1to5" "huge/${wanted%?}?"); }
deep() { "$q1to5" "$data/$deep_dir*.DOC" 2>>"$console"; }
shallow() { "$q1to5" "$data/shallow/*.DOC" 2>>"$console"; }
few_over_and_over() { (cd "$data/few" && ends_refused "$q1to5" "${few_over_and_over[@]}"); }
few_once() { (cd "$data/few" && exec "$q1to5" A.DOC B.DOC C.DOC 2>>"$console"); }
q1to5_usage() { for ((i = 0; i < startup_runs; i++)); do "$q1to5" 2>/dev/null; done; }
true_loop() { for ((i = 0; i < startup_runs; i++)); do /bin/true; done; }

clean_outputs() {
  rm -rf "${out:?}"/* "$data/q1to5-many" "$data/cp-many" "$data"/few/*.QZ5
  mkdir "$data/q1to5-many" "$data/cp-many"
}

# time_once FUNCTION: prints the microseconds it took (the clock is bash's
# own, read without starting a process).
time_once() {
  clean_outputs
  local start=${EPOCHREALTIME/./}
  if ! "$1" >/dev/null; then
    echo "$1 failed; the end of the console:" >&2 && tail -n 3 "$console" >&2
    return 1
  fi
  local end=${EPOCHREALTIME/./}
  echo $((end - start))
}

median() {
  printf '%s\n' "$@" | sort -n |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

declare -A median_of
# race FUNCTION...: one untimed run of each, then RUNS rounds in which each
# runs once, in turn; each round starts one further along the list, so
# that no command always follows the same one. Keeps the median of each.
race() {
  local commands=("$@") count=$# round k name
  local -A times=()
  for name in "${commands[@]}"; do time_once "$name" >/dev/null; done
  for ((round = 0; round < runs; round++)); do
    for ((k = 0; k < count; k++)); do
      name=${commands[(round + k) % count]}
      times[$name]+="$(time_once "$name") "
    done
  done
  for name in "${commands[@]}"; do
    # shellcheck disable=SC2086 # the times are words
    median_of[$name]=$(median ${times[$name]})
  done
  echo "  $*: done"
}

# lateness_race: LATENESS_RUNS rounds of Q1TO5 as a filter, cat and tr
# with Q1TO5's table, in turn, each through pipe_lateness with blocks of
# 1,000 bytes every 20 ms; keeps the medians of the mean lateness and of
# the greatest (NAME_worst), in microseconds.
lateness_race() {
  local round name mean worst filters=(late_q1to5 late_cat late_tr)
  local -A means=() worsts=()
  for ((round = 0; round < lateness_runs; round++)); do
    for name in "${filters[@]}"; do
      case $name in
        late_q1to5) set -- "$q1to5" - ;;
        late_cat) set -- cat ;;
        late_tr) set -- tr "$tr_from" "$tr_to" ;;
      esac
      read -r mean worst < <("$build/bench/pipe_lateness" "$blocks" 1000 20 "$@" 2>>"$console")
      means[$name]+="$mean " worsts[$name]+="$worst "
    done
  done
  for name in "${filters[@]}"; do
    # shellcheck disable=SC2086 # the figures are words
    median_of[$name]=$(median ${means[$name]}) median_of[${name}_worst]=$(median ${worsts[$name]})
  done
  echo "  ${filters[*]}: done"
}

results=()
# row LABEL A B TARGET: the ratio of two medians of one race.
row() { results+=("$1|${median_of[$2]}|${median_of[$3]}|$4"); }

# Everything from here runs on one processor, so that moving between
# processors does not enter the figures: the last of those this script may
# run on, which a taskset or a container may have narrowed.
allowed=$(awk '/^Cpus_allowed_list:/ { print $2 }' "/proc/$$/status")
cpu=${allowed##*[,-]}
command -v taskset >/dev/null && taskset -cp "$cpu" $$ >/dev/null

echo "=== timing, $runs rounds of each race; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
mib=$((big_size >> 20))
race q1to5_big limit_big cat_big dd_big tr_big
clean_outputs && q1to5_big && tr_big
cmp -s big.QZ5 tr.out || echo "  note: tr's output differs from Q1TO5's"
race q1to5_text q5to1_text limit_text cat_text
race qztovp_text cat_coded_text qztovp_big cat_coded
race q1to5_many q1to5_named cp_many
race q1to5_usage true_loop
race search_star search_stars search_questions long_star long_stars
race named_sorted named_alternating
race accents_30 ascii_30 accents_120 ascii_120 accents_5000 ascii_5000 broken_120 broken_ascii_120
race exact_huge wild_huge
race deep shallow
race few_over_and_over few_once
lateness_race
echo "  load after: $(cut -d' ' -f1-3 /proc/loadavg)"
row "Q1TO5 $mib MiB random / copy_limit" q1to5_big limit_big 1.05
row "Q1TO5 $mib MiB random / cat" q1to5_big cat_big 1.2
row "copy_limit $mib MiB random / cat" limit_big cat_big -
row "dd bs=64K $mib MiB random / cat" dd_big cat_big -
row "Q1TO5 $mib MiB random / tr, same table" q1to5_big tr_big -
row "Q1TO5 $mib MiB text / copy_limit" q1to5_text limit_text 1.05
row "Q1TO5 $mib MiB text / cat" q1to5_text cat_text 1.2
row "Q5TO1 $mib MiB text / copy_limit" q5to1_text limit_text 1.05
row "Q5TO1 $mib MiB text / cat" q5to1_text cat_text 1.2
row "QZTOVP $mib MiB text / cat of its output size" qztovp_text cat_coded_text 1.25
row "QZTOVP $mib MiB random / cat of its output size" qztovp_big cat_coded 1.6
row "$file_count files of 2 KiB: Q1TO5 / cp" q1to5_many cp_many 0.9
row "$file_count files named one by one: Q1TO5 / cp" q1to5_named cp_many 1.0
row "start-up, $startup_runs runs: Q1TO5 usage / true" q1to5_usage true_loop 1.2
row "search, $entry_count names: 100,000 '*' / '*'" search_stars search_star 1.5
row "search, $entry_count names: 100,000 '?' / '*'" search_questions search_star 1.5
row "search, $long_count names of 245 B: 100,000 '*' / '*'" long_stars long_star 1.5
row "search, $entry_count named: a/, b/ alternating / sorted" named_alternating named_sorted 1.2
row "wild cards, 30 stars: above 127 / ASCII" accents_30 ascii_30 1.5
row "wild cards, 120 stars: above 127 / ASCII" accents_120 ascii_120 1.5
row "wild cards, 5,000 stars: above 127 / ASCII" accents_5000 ascii_5000 1.5
row "wild cards, 120 stars, broken: above 127 / ASCII" broken_120 broken_ascii_120 1.5
row "filter, $blocks blocks: Q1TO5 / cat, mean lateness" late_q1to5 late_cat 1.5
row "filter: Q1TO5 / cat, greatest lateness" late_q1to5_worst late_cat_worst -
row "filter: tr / cat, mean lateness" late_tr late_cat -
row "$huge_count entries: a name alone / its '?'" exact_huge wild_huge 1.5
row "$deep_files files 1,900 directories deep / 1 deep" deep shallow 1.5
row "$argument_count arguments naming 3 files / the 3 once" few_over_and_over few_once 1.5

# peak_rss_of DIRECTORY COMMAND...: the peak resident memory in KiB of the
# command run in that directory.
peak_rss_of() {
  clean_outputs
  (cd "$1" && shift && exec "$peak_rss" "$data/rss" "$@" 2>>"$console" >/dev/null)
  cat "$data/rss"
}

echo "=== peak resident memory"
rss_rows=()
for program in Q1TO5 QZTOVP; do
  small=$(peak_rss_of "$out" "$build/$program" "$one")
  large=$(peak_rss_of "$out" "$build/$program" "$big")
  files=$(peak_rss_of "$data/q1to5-many" "$build/$program" "$data/many/*.DOC")
  named=$(peak_rss_of "$data/q1to5-many" "$build/$program" "${many[@]}")
  rss_rows+=("$program|$small|$large|$files|$named")
done

# The name without wild cards among HUGE_COUNT entries and among 1,000;
# both runs end at its refusal.
huge_rss=$(peak_rss_of "$data" "$q1to5" "huge/$wanted" || true)
small_rss=$(peak_rss_of "$data" "$q1to5" "small/$wanted_small" || true)

echo "=== transform microbenchmark"
min_time=0.5
$quick && min_time=0.01
"$build/bench/transform_benchmark" --benchmark_min_time="$min_time" 2>&1 | grep -v '^\*\*\*'

echo
echo "=== results: $(nproc --all) cores (timed on cpu $cpu), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'),"\
  "data on $(df -T "$data" | awk 'NR == 2 { print $2 }'); medians of $runs runs"
printf '%-50s %9s %9s %6s %7s\n' "A / B" "A s" "B s" "A/B" "target"
for row in "${results[@]}"; do
  IFS='|' read -r label a b target <<<"$row"
  awk -v l="$label" -v a="$a" -v b="$b" -v t="$target" 'BEGIN {
    met = (t == "-") ? "" : ((a / b <= t) ? " met" : " not met")
    printf "%-50s %9.4f %9.4f %6.2f %7s%s\n", l, a / 1e6, b / 1e6, a / b, (t == "-") ? "" : "<= " t, met
  }'
done
echo
printf '%-8s %14s %14s %14s %14s   %s\n' "peak KiB" "$((one_size >> 10)) KiB file" "$mib MiB file" \
  "$file_count files" "named" "target: equal within 256 KiB, under 8 MiB"
for row in "${rss_rows[@]}"; do
  IFS='|' read -r program small large files named <<<"$row"
  verdict="not met"
  difference=$((large > small ? large - small : small - large))
  ((difference <= 256 && small < 8192 && large < 8192 && files < 8192 && named < 8192)) &&
    verdict="met"
  printf '%-8s %14s %14s %14s %14s   %s\n' "$program" "$small" "$large" "$files" "$named" "$verdict"
done
awk -v huge="$huge_rss" -v small="$small_rss" -v count="$huge_count" 'BEGIN {
  printf "peak KiB of a name alone: %d among %d entries, %d among 1,000: %.2f, target <= 1.5 %s\n",
    huge, count, small, huge / small, (huge / small <= 1.5) ? "met" : "not met"
}'
