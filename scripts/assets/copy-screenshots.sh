#!/usr/bin/env bash
# Copies the window scene test's captures (build/asan/screenshots, written by
# ctest -R WindowScenes) into docs/screenshots at half size for the README.
set -euo pipefail
cd "$(dirname "$0")/../.."
mkdir -p docs/screenshots
for shot in start game ranking end chat tutorial2 tutorial3 tutorial4 tutorial5 tutorial6 tutorial6-2 tutorial7 tutorial8 god_button video_offer video; do
  /usr/bin/python3 - "build/asan/screenshots/$shot.png" "docs/screenshots/$shot.png" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
im.resize((im.width // 2, im.height // 2), Image.LANCZOS).quantize(256).save(sys.argv[2], optimize=True)
PY
done
