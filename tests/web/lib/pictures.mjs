// Two PNG pictures compared in a blank browser page (the browser decodes and
// scales them): the mean difference per channel over the whole picture, and
// the largest difference of one cell after both are scaled down to a coarse
// grid, and the share of that grid's cells that differ much: small shifts
// (a goblin a step further, text hinted another way) weigh little there, a
// missing or misplaced part of the scene (a panel, the bars) much.
import fs from 'node:fs';

export async function comparePictures(browser, fileA, fileB, { grid = [9, 16], far = 60 } = {}) {
  const page = await browser.newPage();
  try {
    const a = `data:image/png;base64,${fs.readFileSync(fileA).toString('base64')}`;
    const b = `data:image/png;base64,${fs.readFileSync(fileB).toString('base64')}`;
    return await page.evaluate(
      async (a, b, [gw, gh], far) => {
        const load = (src) =>
          new Promise((resolve, reject) => {
            const img = new Image();
            img.onload = () => resolve(img);
            img.onerror = () => reject(new Error('a picture does not decode'));
            img.src = src;
          });
        const [ia, ib] = await Promise.all([load(a), load(b)]);
        const pixels = (img, w, h) => {
          const c = new OffscreenCanvas(w, h);
          const g = c.getContext('2d');
          g.imageSmoothingEnabled = true;
          g.imageSmoothingQuality = 'high';
          g.drawImage(img, 0, 0, w, h);
          return g.getImageData(0, 0, w, h).data;
        };
        const meanDiff = (pa, pb) => {
          let sum = 0;
          let n = 0;
          for (let i = 0; i < pa.length; i += 4) {
            for (let k = 0; k < 3; k++) sum += Math.abs(pa[i + k] - pb[i + k]);
            n += 3;
          }
          return sum / n;
        };
        const w = ia.naturalWidth;
        const h = ia.naturalHeight;
        const mean = meanDiff(pixels(ia, w, h), pixels(ib, w, h));
        const ca = pixels(ia, gw, gh);
        const cb = pixels(ib, gw, gh);
        let worst = 0;
        let worstCell = null;
        let farCells = 0;
        for (let i = 0; i < ca.length; i += 4) {
          const d = (Math.abs(ca[i] - cb[i]) + Math.abs(ca[i + 1] - cb[i + 1]) + Math.abs(ca[i + 2] - cb[i + 2])) / 3;
          if (d > far) farCells += 1;
          if (d > worst) {
            worst = d;
            worstCell = [(i / 4) % gw, Math.floor(i / 4 / gw)];
          }
        }
        return {
          sizeA: [ia.naturalWidth, ia.naturalHeight],
          sizeB: [ib.naturalWidth, ib.naturalHeight],
          mean,
          coarseMean: meanDiff(ca, cb),
          worstCell: { at: worstCell, difference: worst },
          // The share of the grid's cells that differ by more than `far`.
          farShare: farCells / (gw * gh),
        };
      },
      a,
      b,
      grid,
      far,
    );
  } finally {
    await page.close();
  }
}
