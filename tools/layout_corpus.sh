#!/bin/bash
# Runs the corpus test of one kind of generated layout font through a built
# test_fontio, on seeds other than the suite's: tools/positioning_corpus.sh
# and tools/pair_kerning_corpus.sh, which say what each kind shapes, run it.
#
#   tools/layout_corpus.sh KIND COUNT [FIRST_SEED] [KEEP_DIR] [TEST_FONTIO]
#
# KIND is positioning or pair_kerning. FIRST_SEED defaults to the first seed
# the suite leaves out. With KEEP_DIR the generated fonts, the fonts written
# from them and the texts stay there, and every differing text is shown.
# TEST_FONTIO defaults to build/test/tests/test_fontio (scripts/test's build).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-}
case "$kind" in
    positioning)
        variable=QM_POSITIONING_CORPUS suite=PositioningCorpusTest next_seed=15 ;;
    pair_kerning)
        variable=QM_PAIR_KERNING_CORPUS suite=PairKerningCorpusTest next_seed=20 ;;
    *)
        echo "usage: tools/layout_corpus.sh positioning|pair_kerning COUNT [FIRST_SEED] [KEEP_DIR] [TEST_FONTIO]" >&2
        exit 2 ;;
esac
shift
count=${1:?usage: tools/${kind}_corpus.sh COUNT [FIRST_SEED] [KEEP_DIR] [TEST_FONTIO]}
first=${2:-$next_seed}
keep=${3:-}
program=${4:-build/test/tests/test_fontio}
if [ -n "$keep" ]; then
    mkdir -p "$keep"
    keep=$(cd "$keep" && pwd)
fi
export "$variable=$first $count $keep"
export QM_REQUIRE_TOOLS=1 QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$program" --gtest_filter="$suite.*"
