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
# tools/layout_corpus.sh runs the test, for either kind.
exec "$(dirname "$0")/layout_corpus.sh" positioning "$@"
