#!/bin/sh
# Fails when the committed editor bitmaps differ from what make_artwork.py draws now.
# Exits 77 (a skip for ctest) when the Python it needs has no Pillow.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
python=${PYTHON:-/usr/bin/python3}
if ! "$python" -c "import PIL" 2>/dev/null; then
  echo "check_artwork: $python has no Pillow, nothing checked"
  exit 77
fi

fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
"$python" "$root/tools/artwork/make_artwork.py" --out "$fresh"

status=0
for f in "$fresh"/*.bmp; do
  name=$(basename "$f")
  if [ ! -f "$root/resources/bmp/$name" ]; then
    echo "check_artwork: $name is generated but not committed"; status=1
  elif ! cmp -s "$f" "$root/resources/bmp/$name"; then
    echo "check_artwork: resources/bmp/$name differs from the generator's output"; status=1
  fi
done
for f in "$root"/resources/bmp/*.bmp; do
  name=$(basename "$f")
  if [ ! -f "$fresh/$name" ]; then
    echo "check_artwork: resources/bmp/$name is committed but no longer generated"; status=1
  fi
done
if [ "$status" -ne 0 ]; then
  echo "check_artwork: regenerate with: $python tools/artwork/make_artwork.py --out resources/bmp"
fi
exit "$status"
