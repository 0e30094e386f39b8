#!/bin/sh
# scripts/check_layers.sh on a small tree holding, for each rule, includes it
# must refuse and includes it must let through: the report has to be exactly
# expected.txt (file, line, include and rule of every refused one), and the
# exit status has to say so.
#   check_layers_test.sh PATH/TO/check_layers.sh
set -u
check=$1
here=$(cd "$(dirname "$0")" && pwd)
fixture=$here/fixture
failed=0
actual=$(mktemp)
wanted=$(mktemp)
trap 'rm -f "$actual" "$wanted"' EXIT

# expect STATUS WANTED-FILE [OPTIONS...]: runs the check on the fixture.
expect() {
  status=$1
  want=$2
  shift 2
  sh "$check" "$@" "$fixture" >"$actual" 2>/dev/null
  rc=$?
  if [ "$rc" != "$status" ]; then
    echo "FAIL check_layers $*: exit status $rc, expected $status"
    failed=1
  fi
  if ! diff -u "$want" "$actual"; then
    echo "FAIL check_layers $*: report differs from the expected one (above)"
    failed=1
  fi
}

# Every rule that is on.
expect 1 "$here/expected.txt"

# --with turns on a rule that is off; naming one that is on changes nothing.
expect 1 "$here/expected.txt" --with activities-leave-by-name

# A rule name that does not exist is a usage error, not a pass.
: >"$wanted"
expect 2 "$wanted" --with no-such-rule

exit $failed
