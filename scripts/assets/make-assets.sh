#!/usr/bin/env bash
# Draws the pictures and makes the sounds of the game into assets/ (needs
# python3-pil and sox). The generated files are committed; run this after
# changing the drawing or the sounds.
set -euo pipefail
cd "$(dirname "$0")/../.."
/usr/bin/python3 scripts/assets/draw_sprites.py assets/sprites
/usr/bin/python3 scripts/assets/make_sounds.py assets/sound
du -sh assets/sprites assets/sound
