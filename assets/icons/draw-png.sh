#!/bin/sh
# Draws the PNG icons from the same shapes as quillmar.svg (ImageMagick's own drawing, at four
# times the size and scaled down, so the edges are smooth): sh draw-png.sh in this folder.
set -eu
for size in 48 64 128 192 512; do
  convert -size 512x512 xc:none -scale 512x512 \
    -fill '#AA5500' -stroke '#552A00' -strokewidth 4 -draw "scale 4,4 path 'M6 64 C28 16 100 16 122 64 C100 112 28 112 6 64 Z'" \
    -fill none -stroke '#FFFFFF' -strokewidth 6 -draw "stroke-linecap round scale 4,4 path 'M27 37 C21 52 21 76 27 91 M101 37 C107 52 107 76 101 91'" \
    -draw "stroke-linecap round scale 4,4 path 'M40 58 H88'" \
    -strokewidth 4 -draw "stroke-linecap round scale 4,4 path 'M46 49 V67 M55 49 V67 M64 49 V67 M73 49 V67 M82 49 V67'" \
    -resize "${size}x${size}" -strip -define png:exclude-chunks=date,time "PNG32:quillmar-$size.png"
done
