#!/bin/sh
# Draws the board's logo, a little house sitting in a nest, on a round green ground with transparent
# corners, so it reads as a disc even where a view does not clip it.
# Usage: tools/logo/make_logo.sh [output.png]   (default: assets/images/nestlogo1.png)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-"$here/../../assets/images/nestlogo1.png"}
mkdir -p "$(dirname "$out")"

# Drawn at four times the size and scaled down, for smooth edges.
convert -size 1024x1024 xc:none \
  -fill '#2E7D6B' -draw 'circle 512,512 512,16' \
  -fill '#C62828' -draw 'rectangle 640,240 700,360' \
  -fill '#F5F1E8' -draw 'polygon 512,190 790,450 234,450' \
  -fill '#F5F1E8' -draw 'rectangle 300,430 724,690' \
  -fill '#2E7D6B' -draw 'roundrectangle 460,520 564,690 20,20' \
  -fill '#FFCA28' -draw 'rectangle 340,480 420,550' \
  -fill '#FFCA28' -draw 'rectangle 604,480 684,550' \
  -fill '#8D6E63' -draw 'ellipse 512,660 330,150 0,180' \
  -fill '#8D6E63' -draw 'rectangle 182,640 842,672' \
  -stroke '#5D4037' -strokewidth 18 -fill none \
  -draw 'path "M 220,690 Q 512,760 804,690"' \
  -draw 'path "M 250,740 Q 512,830 774,740"' \
  -draw 'path "M 320,786 Q 512,860 704,786"' \
  -draw 'line 200,660 330,720' -draw 'line 824,660 694,720' \
  -draw 'line 280,700 420,800' -draw 'line 744,700 604,800' \
  -resize 256x256 \
  -strip "PNG32:$out"
echo "$out"
