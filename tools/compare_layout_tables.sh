#!/bin/bash
# Checks that the layout tables the engine writes stay the same bytes: runs
# bench_LayoutTables once with QM_LAYOUT_TABLES_DUMP and compares every table
# it wrote with those an earlier build wrote into REFERENCE_DIR.
#
#   tools/compare_layout_tables.sh BENCH_BINARY REFERENCE_DIR          compare
#   tools/compare_layout_tables.sh BENCH_BINARY REFERENCE_DIR --save   keep as reference
set -euo pipefail
bench=$1
reference=$2
mode=${3:-}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QM_LAYOUT_TABLES_DUMP=$out "$bench" --benchmark_min_time=0.001 \
    --benchmark_report_aggregates_only=true >/dev/null 2>&1
if [ "$mode" = "--save" ]; then
    mkdir -p "$reference"
    cp "$out"/* "$reference"/
    ls -l "$reference"
    exit 0
fi
status=0
for table in "$reference"/*; do
    name=$(basename "$table")
    if cmp -s "$table" "$out/$name"; then
        echo "same      $name ($(stat -c %s "$table") bytes)"
    else
        echo "DIFFERENT $name"
        status=1
    fi
done
exit $status
