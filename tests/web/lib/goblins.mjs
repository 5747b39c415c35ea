// Where goblins stand on the page, found as a player finds them: by looking.
// The inside of a goblin's ear is a pink no other picture has; a goblin's two
// ears sit side by side at its head, so the middle of a pair is a head to tap.

import assert from 'node:assert/strict';

// Runs in the page: the screenshot's pixels to head points (device pixels).
function findHeads(pngBase64) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onerror = () => reject(new Error('the screenshot does not decode'));
    img.onload = () => {
      const w = img.naturalWidth;
      const h = img.naturalHeight;
      const c = new OffscreenCanvas(w, h);
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const px = g.getImageData(0, 0, w, h).data;
      const pink = (i) => Math.abs(px[i] - 230) < 16 && Math.abs(px[i + 1] - 150) < 16 && Math.abs(px[i + 2] - 150) < 16;
      // Pink pixels joined into blobs (4-neighbour flood fill).
      const seen = new Uint8Array(w * h);
      const blobs = [];
      for (let start = 0; start < w * h; start++) {
        if (seen[start] || !pink(start * 4)) continue;
        const stack = [start];
        seen[start] = 1;
        let n = 0;
        let sx = 0;
        let sy = 0;
        while (stack.length > 0) {
          const p = stack.pop();
          const x = p % w;
          const y = (p - x) / w;
          n++;
          sx += x;
          sy += y;
          for (const q of [x > 0 ? p - 1 : -1, x < w - 1 ? p + 1 : -1, y > 0 ? p - w : -1, y < h - 1 ? p + w : -1]) {
            if (q >= 0 && !seen[q] && pink(q * 4)) {
              seen[q] = 1;
              stack.push(q);
            }
          }
        }
        if (n >= 6) blobs.push({ x: sx / n, y: sy / n, n });
      }
      // A goblin is about a tenth of the picture's height; its ears are
      // most of its width apart, at the same height.
      const size = h / 10;
      const heads = [];
      const used = new Set();
      for (let i = 0; i < blobs.length; i++) {
        if (used.has(i)) continue;
        let best = -1;
        for (let j = 0; j < blobs.length; j++) {
          if (j === i || used.has(j)) continue;
          const dx = Math.abs(blobs[j].x - blobs[i].x);
          const dy = Math.abs(blobs[j].y - blobs[i].y);
          if (dx > size * 0.35 && dx < size * 0.9 && dy < size * 0.12 && (best < 0 || dy < Math.abs(blobs[best].y - blobs[i].y))) best = j;
        }
        if (best < 0) continue;
        used.add(i);
        used.add(best);
        heads.push({ x: (blobs[i].x + blobs[best].x) / 2, y: (blobs[i].y + blobs[best].y) / 2 + size * 0.1 });
      }
      resolve(heads);
    };
    img.src = `data:image/png;base64,${pngBase64}`;
  });
}

// Head points in the page's CSS pixels, from a fresh screenshot of `game`.
export async function goblinHeads(game) {
  const shot = await game.page.screenshot({ type: 'png', encoding: 'base64' });
  const dpr = await game.page.evaluate(() => window.devicePixelRatio);
  const heads = await game.page.evaluate(findHeads, shot);
  return heads.map((p) => ({ x: p.x / dpr, y: p.y / dpr }));
}

// Taps goblins where they are drawn until the page counts `count` kills;
// the page's count after the last tap.
export async function tapGoblins(game, count) {
  for (let tries = 0; (await game.kills()) < count && tries < count * 10; tries++) {
    const heads = await goblinHeads(game);
    assert.ok(heads.length > 0, 'goblins are drawn on the map');
    const before = await game.kills();
    await game.tapAt(heads[tries % heads.length]);
    await game.waitForKills(before + 1, 2000).catch(() => {});
  }
  return game.kills();
}
