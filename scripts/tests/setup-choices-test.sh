#!/usr/bin/env bash
# The set-up's choices as a table: which packages each mode wants, and what
# is done about Node.js and npm when they are present, missing or too old.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../setup-choices.sh"
passed=0
failed=0
check() {
  local what="$1" got="$2" expected="$3"
  if [ "$got" = "$expected" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what: got '$got', expected '$expected'"
  fi
}

list="$(mktemp)"
trap 'rm -f "$list"' EXIT
printf '%s\n' '# a comment' 'cmake' '' 'chromium  # test' 'libgtest-dev' 'xvfb # test' '  ninja-build  ' > "$list"
check "test mode takes every package" "$(packages_wanted test "$list" | tr '\n' ' ')" "cmake chromium libgtest-dev xvfb ninja-build "
check "run mode leaves the test-only ones" "$(packages_wanted run "$list" | tr '\n' ' ')" "cmake libgtest-dev ninja-build "
check "the real list: no browser to run" "$(packages_wanted run "$here/../debian-packages.txt" | grep -cxE 'chromium|xvfb|clang')" "0"
check "the real list: the browser to test" "$(packages_wanted test "$here/../debian-packages.txt" | grep -cxE 'chromium|xvfb|clang')" "3"

# mode, node --version, npm present, expected
while read -r mode version npm expected; do
  [ "$version" = - ] && version=""
  expected="${expected//_/ }"
  check "node_action $mode '$version' npm=$npm" "$(node_action "$mode" "$version" "$npm")" "$expected"
done <<'TABLE'
run  v20.20.2 yes ok
test v20.20.2 yes ok
test v22.1.0  yes ok
run  v18.20.4 yes ok
test v18.20.4 yes too-old
test v9.1.0   yes too-old
test garbage  yes too-old
run  -        yes install_nodejs
run  -        no  install_nodejs_npm
test v20.0.0  no  install_npm
TABLE

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
