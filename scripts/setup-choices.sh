# The set-up's decisions as functions of what is present, sourced by
# scripts/setup and by its test (scripts/tests/setup-choices-test.sh).

# The lowest Node.js major version the page's pinned npm packages need:
# playwright-core (the page tests) declares "node": ">=20". Running the
# program needs no Node.js at all, only npm to unpack preact and htm.
KAVRIN_NODE_MAJOR_FOR_TESTS=20

# Prints the Debian packages of a package list that a set-up for MODE
# ("run" or "test") wants, one a line. A line ending in "# test" names a
# package that only the tests, benchmarks or fuzz targets need.
packages_wanted() {
  local mode="$1" list="$2" line name
  while IFS= read -r line || [ -n "$line" ]; do
    name="${line%%#*}"
    name="${name//[[:space:]]/}"
    [ -n "$name" ] || continue
    if [ "$mode" = run ] && [[ "$line" =~ \#[[:space:]]*test[[:space:]]*$ ]]; then continue; fi
    echo "$name"
  done < "$list"
}

# What to do about Node.js and npm, from MODE, the output of `node --version`
# (empty when node is missing) and whether npm is present ("yes"/"no"):
# "ok", "install nodejs npm", "install npm", "install nodejs", or
# "too-old" when the tests need a newer Node.js than the one present.
node_action() {
  local mode="$1" version="$2" npm="$3" missing=()
  [ -n "$version" ] || missing+=(nodejs)
  [ "$npm" = yes ] || missing+=(npm)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "install ${missing[*]}"
    return
  fi
  if [ "$mode" = test ]; then
    local major="${version#v}"
    major="${major%%.*}"
    if ! [[ "$major" =~ ^[0-9]+$ ]] || [ "$major" -lt "$KAVRIN_NODE_MAJOR_FOR_TESTS" ]; then
      echo too-old
      return
    fi
  fi
  echo ok
}
