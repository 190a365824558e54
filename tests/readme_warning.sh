#!/bin/sh
# The README's top says the photosensitivity warning word for word: the builds take it from
# packaging/photosensitivity-warning.txt, and the README keeps a copy.
cd "$(dirname "$0")/.."
flat() { sed 's/^> //; s/\*\*//g' "$1" | tr -s ' \n' '  ' | sed 's/ $//'; }
flat README.md | grep -qF "$(flat packaging/photosensitivity-warning.txt)" ||
  { echo "FAIL: README.md does not say the warning of packaging/photosensitivity-warning.txt"; exit 1; }
