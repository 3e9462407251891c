#!/bin/bash
# Shapes COUNT generated positioning fonts (tools/make_positioning_corpus.py,
# seeds FIRST_SEED onwards: single adjustment, cursive attachment, mark to
# base, to mark and to ligature) with our shaping and hb-shape, read and
# written, through the corpus test of a built test_fontio; prints every font
# that differs, with its seed, the texts and both answers.
#
#   tools/positioning_corpus.sh COUNT [FIRST_SEED] [KEEP_DIR] [TEST_FONTIO]
#
# Every font also holds one of the generator's extras (a glyph a coverage
# lists twice, coverage ranges that overlap, a mark class past its count,
# Extension lookups, lookup flags over GDEF classes).
#
# With KEEP_DIR the generated fonts, the fonts written from them and the texts
# stay there, and every differing text is shown. TEST_FONTIO defaults to
# build/test/tests/test_fontio (scripts/test's build).
# Seeds 0 to 14 are those the test suite runs.
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:?usage: tools/positioning_corpus.sh COUNT [FIRST_SEED] [KEEP_DIR] [TEST_FONTIO]}
first=${2:-15}
keep=${3:-}
program=${4:-build/test/tests/test_fontio}
if [ -n "$keep" ]; then
    mkdir -p "$keep"
    keep=$(cd "$keep" && pwd)
fi
export QM_POSITIONING_CORPUS="$first $count $keep"
export QM_REQUIRE_TOOLS=1 QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$program" --gtest_filter='PositioningCorpusTest.*'
