#!/usr/bin/env bash
# The speed and memory benchmark: builds the programs in Release, makes its
# own data in a temporary directory and times each program against the
# tool a user would otherwise reach for, in turn (A B A B ...), printing
# the medians and their ratios. It checks no timing: the figures are for
# reading, and it exits 0 whatever they are.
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
else
  big_size=$((256 << 20)) one_size=$((1 << 20)) file_count=10000 startup_runs=1000
fi

echo "=== building in $build (Release)"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$source_dir" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF -DQZ_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target Q1TO5 QZTOVP peak_rss transform_benchmark >/dev/null
q1to5=$build/Q1TO5
qztovp=$build/QZTOVP
peak_rss=$build/bench/peak_rss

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
one=$data/one.doc && random_bytes "$one_size" >"$one"
mkdir "$data/many"
random_bytes $((file_count * 2048)) |
  (cd "$data/many" && split -b 2048 -a 5 -d --additional-suffix=.DOC - F)
many=("$data"/many/*.DOC)

# tr with the same table as Q1TO5: the 128 upper bytes in order, through
# Q1TO5, give the second set; both sets are written as octal escapes.
for ((b = 128; b < 256; b++)); do printf "\\$(printf %03o "$b")"; done >"$data/upper.doc"
"$q1to5" "$data/upper.doc" 2>>"$console"
tr_from='' tr_to=''
for ((b = 128; b < 256; b++)); do tr_from+=$(printf '\\%03o' "$b"); done
for b in $(od -An -v -tu1 upper.QZ5); do tr_to+=$(printf '\\%03o' "$b"); done
rm upper.QZ5

# cat's counterpart for QZTOVP: a file the size of QZTOVP's output, its output.
"$qztovp" "$big" 2>>"$console"
coded=$data/coded.txt && mv big.TXT "$coded"
sync  # the data on disk, so that its write-back does not run during the timing

# --- timing

# Each command is a shell function run with no arguments; its output files
# are removed before the clock starts.
q1to5_big() { "$q1to5" "$big" 2>>"$console"; }
tr_big() { tr "$tr_from" "$tr_to" <"$big" >tr.out; }
cat_big() { cat "$big" >cat.out; }
qztovp_big() { "$qztovp" "$big" 2>>"$console"; }
cat_coded() { cat "$coded" >coded.out; }
q1to5_many() { (cd "$data/q1to5-many" && exec "$q1to5" "$data/many/*.DOC" 2>>"$console"); }
cp_many() { (cd "$data/cp-many" && exec cp "${many[@]}" .); }
q1to5_usage() { for ((i = 0; i < startup_runs; i++)); do "$q1to5" 2>/dev/null; done; }
true_loop() { for ((i = 0; i < startup_runs; i++)); do /bin/true; done; }

clean_outputs() {
  rm -rf "$out"/* "$data/q1to5-many" "$data/cp-many"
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

results=()
# compare LABEL TARGET A B: one untimed run of each, then RUNS pairs.
compare() {
  local label=$1 target=$2 a=$3 b=$4 a_times=() b_times=()
  time_once "$a" >/dev/null
  time_once "$b" >/dev/null
  for ((run = 0; run < runs; run++)); do
    a_times+=("$(time_once "$a")")
    b_times+=("$(time_once "$b")")
  done
  results+=("$label|$(median "${a_times[@]}")|$(median "${b_times[@]}")|$target")
  echo "  $label: done"
}

# Everything from here runs on the last processor, so that moving between
# processors does not enter the figures.
cpu=$(($(nproc) - 1))
command -v taskset >/dev/null && taskset -cp "$cpu" $$ >/dev/null

echo "=== timing, $runs runs of each in turn"
mib=$((big_size >> 20))
compare "Q1TO5 $mib MiB / tr, same table" - q1to5_big tr_big
clean_outputs && q1to5_big && tr_big
cmp -s big.QZ5 tr.out || echo "  note: tr's output differs from Q1TO5's"
compare "Q1TO5 $mib MiB / cat" 1.1 q1to5_big cat_big
compare "QZTOVP $mib MiB / cat of its output size" 1.3 qztovp_big cat_coded
compare "$file_count files of 2 KiB: Q1TO5 / cp" 1.0 q1to5_many cp_many
compare "start-up, $startup_runs runs: Q1TO5 usage / true" 1.5 q1to5_usage true_loop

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
  rss_rows+=("$program|$small|$large|$files")
done

echo "=== transform microbenchmark"
min_time=0.5
$quick && min_time=0.01
"$build/bench/transform_benchmark" --benchmark_min_time="$min_time" 2>&1 | grep -v '^\*\*\*'

echo
echo "=== results: $(nproc --all) cores (timed on cpu $cpu), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'),"\
  "data on $(df -T "$data" | awk 'NR == 2 { print $2 }'); medians of $runs runs"
printf '%-48s %10s %10s %7s %7s\n' "A / B" "A s" "B s" "A/B" "target"
for row in "${results[@]}"; do
  IFS='|' read -r label a b target <<<"$row"
  awk -v l="$label" -v a="$a" -v b="$b" -v t="$target" 'BEGIN {
    met = (t == "-") ? "" : ((a / b <= t) ? " met" : " not met")
    printf "%-48s %10.4f %10.4f %7.2f %7s%s\n", l, a / 1e6, b / 1e6, a / b, (t == "-") ? "" : "<= " t, met
  }'
done
echo
printf '%-8s %14s %14s %14s   %s\n' "peak KiB" "$((one_size >> 10)) KiB file" "$mib MiB file" \
  "$file_count files" "target: equal within 256 KiB, under 8 MiB"
for row in "${rss_rows[@]}"; do
  IFS='|' read -r program small large files <<<"$row"
  verdict="not met"
  difference=$((large > small ? large - small : small - large))
  ((difference <= 256 && small < 8192 && large < 8192 && files < 8192)) && verdict="met"
  printf '%-8s %14s %14s %14s   %s\n' "$program" "$small" "$large" "$files" "$verdict"
done
