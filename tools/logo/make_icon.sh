#!/bin/sh
# Makes the Windows runner's icon from our logo: one 48 x 48, 32-bit image stored in PNG form,
# wrapped in an icon file's header and directory entry.
# Usage: tools/logo/make_icon.sh [output.ico]   (default: runner/windows/resources/app_icon.ico)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-"$here/../../runner/windows/resources/app_icon.ico"}
png=$(mktemp)
trap 'rm -f "$png"' EXIT

convert "$here/../../assets/images/nestlogo1.png" -resize 48x48 -strip "PNG32:$png"
size=$(wc -c < "$png")

le16() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }

mkdir -p "$(dirname "$out")"
{
  le16 0; le16 1; le16 1                  # reserved, type icon, one image
  printf '\060\060\000\000'               # 48 x 48, no palette, reserved
  le16 1; le16 32                         # colour planes, bits per pixel
  le32 "$size"; le32 22                   # image size, offset after the 6 + 16 header bytes
  cat "$png"
} > "$out"
echo "$out"
