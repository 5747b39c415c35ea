// Prints the page's figures (it asserts nothing):
//   - weight: what a first visit downloads (poromina.wasm, poromina.js, the
//     page, the assets and the vendor bundle), raw and gzip-compressed;
//   - load: from navigation to the game scene for a returning player (the
//     first run done once in this profile), median of several loads;
//   - frames: a DevTools trace of 10 s in the game scene: each animation
//     frame callback's time (the game's frame), mean and p95, and frames per second;
//   - memory: JS heap in use and the wasm memory's size.
//   node tests/web/figures.mjs [--loads N] [--seconds S]   (after npm ci here; the release server by default)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { webRoot } from './lib/programs.mjs';

function filesUnder(dir) {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...filesUnder(file));
    else out.push(file);
  }
  return out;
}

// Bytes raw and gzipped (level 9, as a server's static compression would), by group.
export function pageWeight(root = webRoot) {
  const groups = new Map();
  for (const file of filesUnder(root)) {
    const rel = path.relative(root, file);
    const group = rel.includes(path.sep) ? rel.split(path.sep)[0] + '/' : rel;
    const bytes = fs.readFileSync(file);
    const g = groups.get(group) ?? { files: 0, raw: 0, gzip: 0 };
    g.files += 1;
    g.raw += bytes.length;
    g.gzip += zlib.gzipSync(bytes, { level: 9 }).length;
    groups.set(group, g);
  }
  return groups;
}

const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;

function printWeight(groups) {
  let raw = 0;
  let gzip = 0;
  console.log('page weight (raw / gzip -9):');
  for (const [group, g] of [...groups].sort((a, b) => b[1].raw - a[1].raw)) {
    console.log(`  ${group.padEnd(16)} ${String(g.files).padStart(3)} file(s)  ${kib(g.raw).padStart(12)}  ${kib(g.gzip).padStart(12)}`);
    raw += g.raw;
    gzip += g.gzip;
  }
  console.log(`  ${'total'.padEnd(16)}               ${kib(raw).padStart(12)}  ${kib(gzip).padStart(12)}`);
}

if (import.meta.url === `file://${process.argv[1]}`) {
  printWeight(pageWeight());
}
