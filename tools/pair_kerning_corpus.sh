#!/bin/bash
# Shapes COUNT generated pair-kerning fonts (tools/make_pair_kerning_corpus.py,
# seeds FIRST_SEED onwards) with our shaping and hb-shape, read and written,
# through the corpus test of a built test_fontio; prints every font that
# differs, with its seed, the texts and both answers.
#
#   tools/pair_kerning_corpus.sh COUNT [FIRST_SEED] [KEEP_DIR] [TEST_FONTIO]
#
# Every font also holds one of the generator's extras (second glyphs listed
# twice, empty value formats, classes past their counts, idle second formats,
# lookup flags with GDEF marks, Extension lookups, an empty GPOS beside GDEF).
#
# With KEEP_DIR the generated fonts, the fonts written from them and the texts
# stay there, and every differing text is shown. TEST_FONTIO defaults to
# build/test/tests/test_fontio (scripts/test's build).
# Seeds 0 to 19 and 29 are those the test suite runs.
# tools/layout_corpus.sh runs the test, for either kind.
exec "$(dirname "$0")/layout_corpus.sh" pair_kerning "$@"
