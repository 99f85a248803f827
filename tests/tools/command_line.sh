#!/usr/bin/env bash
# Command-line manners of a Fixora program, run as its users would:
#   command_line.sh VERSION PROGRAM [OPTION]
# The program opens the file named after OPTION, or its operand without one.
# --help and --version on standard output with exit 0; a bad command line
# gives one line on standard error naming the problem, and exit 2.
set -u
version=$1 program=$2
shift 2
name=$(basename "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $name: $*"; failures=$((failures + 1)); }

# run ARGS...: sets status, out and err
run() {
  timeout 20 "$program" "$@" >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

one_line_error() {  # expected-text ARGS...
  local expected=$1
  shift
  run "$@"
  [ "$status" -eq 2 ] || fail "$* exits $status, not 2"
  [ -z "$out" ] || fail "$* writes to standard output: $out"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$* does not give one line: $err"
  [[ $err == "$name: "*"$expected"* ]] || fail "$* says '$err', not '$expected'"
}

for help in --help -h; do
  run $help
  [ "$status" -eq 0 ] || fail "$help exits $status"
  [ -z "$err" ] || fail "$help writes to standard error: $err"
  [[ $out == "Usage: $name "* ]] || fail "$help does not start with the usage line"
  [[ $out == *"--version"* ]] || fail "$help does not describe --version"
done
# Every option the help lists has a description on its line or the next.
run --help
options=$(grep -cE '^  -' "$work/out")
[ "$options" -ge 3 ] || fail "--help lists $options options"
if grep -qE '^  -[^ ]*( [A-Z]+)?$' "$work/out"; then
  awk '/^  -[^ ]*( [A-Z]+)?$/ { getline; if ($0 !~ /^      +[a-z]/) bad = 1 } END { exit bad }' \
    "$work/out" || fail "an option in --help has no description"
fi

run --version
[ "$status" -eq 0 ] || fail "--version exits $status"
[ "$out" = "$name $version" ] || fail "--version prints '$out', not '$name $version'"

one_line_error "unknown option --bogus" --bogus
one_line_error "unknown option --bogus" --bogus value
one_line_error "unknown option --x\\ny" $'--x\ny'
one_line_error "unexpected argument" -- one two three

# A missing file whose name holds a newline.
one_line_error "$work/no\\nsuch: No such file or directory" "$@" "$work/no"$'\n'"such"
one_line_error "$work: Is a directory" "$@" "$work"
# After --, a name that looks like an option is an operand.
[ $# -eq 0 ] && one_line_error "$work/-x: No such file or directory" -- "$work/-x"

[ "$failures" -eq 0 ] || exit 1
echo "$name: command line as expected"
