#!/bin/sh
# Draws the sample household's pictures that the reference service serves: two profile pictures
# (a letter on a coloured disc; one webp, one PNG), the picture of a member without one, and the
# weather icon. Small on purpose: a few KB each.
# Usage: tools/reference_service/pictures/make_pictures.sh
set -eu

here=$(cd "$(dirname "$0")" && pwd)
font=$(fc-match -f '%{file}' 'Roboto:style=Medium')

letter() {  # letter, background, foreground, output
  convert -size 96x96 "xc:$2" -gravity center -font "$font" -pointsize 60 -fill "$3" \
    -annotate +0+2 "$1" -strip -quality 80 "$4"
}
letter M '#3F7FBF' white "$here/morgan.webp"
letter A '#E0A030' '#202020' "PNG24:$here/alex.png"
convert -size 96x96 xc:'#9E9E9E' -fill '#E0E0E0' -draw 'circle 48,36 48,18' -draw 'ellipse 48,100 34,30 180,360' \
  -strip -quality 80 "$here/profile-unknown.webp"
# A sun half behind a cloud on a sky-blue square.
convert -size 96x96 xc:'#6FB7E8' -fill '#FFC107' -draw 'circle 58,38 58,16' \
  -fill white -draw 'circle 36,62 36,46' -draw 'circle 56,58 56,38' -draw 'circle 72,66 72,54' \
  -draw 'rectangle 20,62 84,78' -strip "PNG24:$here/weather_partly_sunny.png"
ls -l "$here"
