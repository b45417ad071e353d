# Sourced by every benchmark in tools/bench.d: the one way they take their
# argument, report a failure and print their figures.
#
# A benchmark starts with the line "# usage: tools/bench <name> [COUNT]",
# followed by what it measures. It takes at most one argument, a positive
# whole number (rounds or seconds, as its usage says). Progress goes to
# stderr, figures to stdout, each figure beside its reference measured in the
# same run. Exit code 0 when it measured, 1 when a run failed (bench_fail
# says which and why), 2 for a wrong argument (with the usage line).
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
BENCH_NAME=$(basename "$0")
if [ -z "${RUZ_BENCH:-}" ]; then
  echo "run it as: tools/bench $BENCH_NAME (which builds and starts the display and Wine first)" >&2
  exit 2
fi

bench_usage() {
  sed -n 's/^# usage: /usage: /p' "$0" >&2
  exit 2
}

bench_fail() {
  echo "bench $BENCH_NAME: $*" >&2
  exit 1
}

bench_note() { echo "$*" >&2; }

# bench_count DEFAULT [ARGUMENT]: the benchmark's one argument, or DEFAULT.
bench_count() {
  local default=$1
  shift
  [ $# -le 1 ] || bench_usage
  local value=${1:-$default}
  [[ $value =~ ^[1-9][0-9]*$ ]] || bench_usage
  echo "$value"
}

# bench_processes PATTERN: "<pid> <command line>" of every process of this
# run's Wine prefix whose command line matches PATTERN (an extended regular
# expression, case ignored). Other runs on the machine, with prefixes of
# their own, are not counted. Fails only when the process table cannot be read.
bench_processes() {
  local pids pid status=0
  pids=$(pgrep -i -f -- "$1") || status=$?
  # pgrep: 0 found, 1 none, anything else an error.
  if [ $status -gt 1 ]; then
    echo "pgrep failed with status $status" >&2
    return 1
  fi
  # A process may end between pgrep and the look at its environment.
  for pid in $pids; do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    echo "$pid $({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null)"
  done
}
