#!/usr/bin/env bash
# Regenerates the example articles in this folder with the yenc_encode tool.
#
#   examples/make_examples.sh [path/to/yenc_encode]
#
# Without an argument the tool of the release preset is used
# (build/release/tools/yenc_encode). The output is the same on every run and
# machine: the encoded files are made here from fixed text and fixed formulas.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-"$here/../build/release/tools/yenc_encode"}
if [[ ! -x $tool ]]; then
  echo "make_examples.sh: no yenc_encode at $tool (build the release preset first)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- the files that get encoded -------------------------------------------

cat > "$work/hello.c" <<'SOURCE'
#include <stdio.h>

int main(void) {
  puts("Hello from a yEnc block.");
  return 0;
}
SOURCE

cat > "$work/table.csv" <<'TABLE'
part,first byte,last byte
1,1,2100
2,2101,4200
3,4201,6157
TABLE

# Every byte value once, 0 to 255: the block needs all of its escapes.
for ((i = 0; i < 256; i++)); do printf "\\$(printf '%03o' "$i")"; done > "$work/bytes.bin"

# A 64 x 32 colour gradient as a binary PPM image, 6157 bytes.
{
  printf 'P6\n64 32\n255\n'
  for ((y = 0; y < 32; y++)); do
    for ((x = 0; x < 64; x++)); do
      printf "\\$(printf '%03o' $((x * 4)))\\$(printf '%03o' $((y * 8)))\\200"
    done
  done
} > "$work/gradient.ppm"

# --- the articles ------------------------------------------------------------

# Prints its arguments as lines ended by CR LF, as a saved news article has them.
crlf() { printf '%s\r\n' "$@"; }

headers() {  # number, subject
  crlf "Path: news.example.org!not-for-mail" \
       "From: Ada Example <ada@example.org>" \
       "Newsgroups: alt.binaries.test" \
       "Subject: $2" \
       "Date: Mon, 3 Jun 2024 10:0$1:00 +0000" \
       "Message-ID: <example-$1@example.org>" \
       ""
}

{
  headers 1 "Three small files: hello.c, bytes.bin, table.csv (yEnc)"
  crlf "Hello group," \
       "" \
       "here are three small files, each in a block of its own. The first is a" \
       "tiny C program, the second holds every byte value once, and the third" \
       "lists how the picture in the next articles is cut into parts." \
       ""
  "$tool" single hello.c "$work/hello.c"
  crlf "" "The bytes, with short lines this time:" ""
  "$tool" single bytes.bin "$work/bytes.bin" 64
  crlf "" "And the table:" ""
  "$tool" single table.csv "$work/table.csv"
  crlf "" "-- " "Ada"
} > "$here/article-1.txt"

# The picture goes out in three parts; the articles arrive out of order, as
# they often do: part 3 first, then part 1, then part 2.
part_article() {  # article number, part number
  headers "$1" "gradient.ppm - a 64x32 test picture (yEnc) [$2/3]"
  crlf "Part $2 of 3 of the picture." ""
  "$tool" part gradient.ppm "$work/gradient.ppm" 2100 "$2"
  crlf "" "-- " "Ada"
}
part_article 2 3 > "$here/article-2.txt"
part_article 3 1 > "$here/article-3.txt"
part_article 4 2 > "$here/article-4.txt"
