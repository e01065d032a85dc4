#!/usr/bin/env bash
# scripts/build-jobs, case by case: the number of jobs that JOBS gives, or every processor
# without it, and a clear refusal of anything but a positive whole number.
#   build_jobs_test.sh BUILD_JOBS
set -uo pipefail
helper=${1:?usage: build_jobs_test.sh BUILD_JOBS}
status=0

# expect "JOBS" STATUS JOBS_SEEN: sourcing the helper with JOBS (unset when "-") ends with
# STATUS and, when it succeeds, leaves $jobs at JOBS_SEEN; when it fails, it says why.
expect() {
  local value=$1 want=$2 want_jobs=$3 out got
  if [ "$value" = - ]; then
    out=$( (unset JOBS; source "$helper" && echo "$jobs") 2>&1)
  else
    out=$( (JOBS=$value; source "$helper" && echo "$jobs") 2>&1)
  fi
  got=$?
  if [ "$got" != "$want" ] || { [ "$want" = 0 ] && [ "$out" != "$want_jobs" ]; } ||
     { [ "$want" != 0 ] && [[ $out != *"JOBS must be"*"'$value'"* ]]; }; then
    echo "FAIL: JOBS='$value': exit $got, jobs '$out'; expected exit $want, jobs '$want_jobs'"
    status=1
  fi
}

cpus=$(nproc)
# JOBS  status jobs
expect -     0 "$cpus"
expect ""    0 "$cpus"
expect 1     0 1
expect 8     0 8
expect 12    0 12
expect 0     2 -
expect 08    2 -
expect -3    2 -
expect x     2 -
expect "4 "  2 -
expect "4;5" 2 -
expect 2.5   2 -
exit $status
