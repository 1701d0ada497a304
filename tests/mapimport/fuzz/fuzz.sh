#!/usr/bin/env bash
# Builds the map reader's libFuzzer target with clang (address and undefined-
# behaviour sanitizers) and runs it on a corpus made from the test fixtures.
#
# usage: tests/mapimport/fuzz/fuzz.sh [seconds]     (default 60)
# Needs clang and libclang-rt-14-dev. The build goes to build-fuzz/mapimport
# (or $FUZZ_BUILD_DIR); crash inputs are left there.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
out=${FUZZ_BUILD_DIR:-$top/build-fuzz/mapimport}
seconds=${1:-60}
mkdir -p "$out/corpus"
here=$top/tests/mapimport
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -ffp-contract=off -I"$top" "$top"/mapimport/*.cpp "$top"/twClib/*.cpp "$top"/tests/twclib/stubs/twstubs.cpp \
  "$here/fuzz/dlgmap_fuzz.cpp" -o "$out/dlgmap_fuzz" -lpthread
clang++ -std=c++17 -O1 -I"$top" "$here/fixtures.cpp" "$top/mapimport/mapcache.cpp" "$here/fuzz/fuzz_corpus.cpp" \
  -o "$out/fuzz_corpus"
"$out/fuzz_corpus" "$out/corpus"
cd "$out"
# -close_fd_mask=1: the French reader's format message goes to stdout.
"$out/dlgmap_fuzz" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=512 -close_fd_mask=1 "$out/corpus"
