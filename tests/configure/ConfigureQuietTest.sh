#!/usr/bin/env bash
# ConfigureQuietTest.sh CMAKE SOURCE-DIR CXX-COMPILER
# Configures the tree afresh, as a first build does, and fails when the output notes a
# package as not found: what the build needs is required, and the optional parts of Qt it
# does not use are looked for quietly.
set -euo pipefail
cmake=$1 source=$2 compiler=$3
folder=$(mktemp -d "${TMPDIR:-/tmp}/ortavo-configure-XXXXXX")
trap 'rm -rf "$folder"' EXIT

if ! "$cmake" -S "$source" -B "$folder/build" -DCMAKE_CXX_COMPILER="$compiler" \
    > "$folder/output" 2>&1; then
  cat "$folder/output"
  echo "FAIL: the configure failed"
  exit 1
fi
if grep -i "could not find" "$folder/output"; then
  echo "FAIL: the configure notes packages as not found (above)"
  exit 1
fi
