#!/usr/bin/env bash
# Checks that a program linking the shared code runs the shared code as it was compiled:
# every inline or template function the shared code's archive holds a copy of (a weak
# symbol) must stand in the program at a size one of the archive's own copies has. A
# program compiled at another optimisation level holds copies of its own, and the
# shared code calls whichever one the linker kept.
# Usage: linked_copies.sh PROGRAM ARCHIVE
set -euo pipefail
program="$1" archive="$2"

{
    nm -S --defined-only "$archive" | awk 'NF == 4 && $3 == "W" { print "A", $4, $2 }'
    nm -S --defined-only "$program" | awk 'NF == 4 && $3 ~ /^[WwTt]$/ { print "P", $4, $2 }'
} | awk '
    $1 == "A" { sizes[$2] = sizes[$2] " " $3 " "; next }
    ($2 in sizes) {
        checked++
        if (index(sizes[$2], " " $3 " ") == 0 && differ++ < 10)
            print "not the shared code'\''s copy: " $2
    }
    END {
        printf "%d copies of the shared code'\''s inline and template functions checked, %d differ\n", checked, differ
        exit (checked == 0 || differ > 0)
    }'
