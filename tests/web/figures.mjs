// Prints the page's figures (it asserts nothing):
//   - weight: the web root's files, and those a first visit fetched (the page,
//     poromina.js + .wasm, the pictures and sounds, the crypto bundle), raw and gzip-compressed;
//   - load: from navigation to the game scene for a returning player (the
//     first run done once in this profile), median of several loads;
//   - frames: a DevTools trace of 10 s in the game scene: each animation
//     frame callback's time (the game's frame), mean and p95, and frames per second;
//   - memory: JS heap in use and the wasm memory's size;
//   - throttled (--throttled): a new player's first load and a returning
//     player's reload under chromium's network throttling (400 kbit/s, 400 ms):
//     time to the first frame and to the game scene, bytes over the wire
//     before the first frame, and how often the progress bar moved. With
//     --stored-encodings the page's files come from a small static server
//     here that answers with the .gz copies beside them, revalidates with
//     ETags and marks hashed names immutable (as a server with stored
//     encodings does); the status file and the link stay poromina-server's.
//   node tests/web/figures.mjs [--loads N] [--seconds S] [--dpr R] [--throttled [--stored-encodings]]
//   (after npm ci here; the release server by default)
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

// Adds a file's bytes, raw and gzipped (level 9, as a server's static
// compression would), to its group: a top folder, or the file itself.
function addFile(groups, rel, file) {
  const group = rel.includes('/') ? `${rel.split('/')[0]}/` : rel;
  const bytes = fs.readFileSync(file);
  const g = groups.get(group) ?? { files: 0, raw: 0, gzip: 0 };
  g.files += 1;
  g.raw += bytes.length;
  g.gzip += zlib.gzipSync(bytes, { level: 9 }).length;
  groups.set(group, g);
}

export function pageWeight(root = webRoot) {
  const groups = new Map();
  for (const file of filesUnder(root)) addFile(groups, path.relative(root, file).split(path.sep).join('/'), file);
  return groups;
}

const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;

// The files of the web root that the page fetched (its resource timing
// list), grouped as pageWeight groups them.
async function fetchedWeight(page, root = webRoot) {
  const urls = await page.evaluate(() => [location.href, ...performance.getEntriesByType('resource').map((e) => e.name)]);
  const groups = new Map();
  for (const url of new Set(urls)) {
    const { pathname } = new URL(url);
    const rel = decodeURIComponent(pathname === '/' ? '/index.html' : pathname).slice(1);
    const file = path.join(root, rel);
    if (file.startsWith(root + path.sep) && fs.existsSync(file) && fs.statSync(file).isFile()) addFile(groups, rel, file);
  }
  return groups;
}

function printWeight(title, groups) {
  let raw = 0;
  let gzip = 0;
  console.log(`${title} (raw / gzip -9):`);
  for (const [group, g] of [...groups].sort((a, b) => b[1].raw - a[1].raw)) {
    console.log(`  ${group.padEnd(16)} ${String(g.files).padStart(3)} file(s)  ${kib(g.raw).padStart(12)}  ${kib(g.gzip).padStart(12)}`);
    raw += g.raw;
    gzip += g.gzip;
  }
  console.log(`  ${'total'.padEnd(16)}               ${kib(raw).padStart(12)}  ${kib(gzip).padStart(12)}`);
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const percentile = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};

// Milliseconds from navigation to the first frame and to the game scene, one reload each.
async function loadTimes(game, loads) {
  const times = [];
  for (let i = 0; i < loads; i++) {
    times.push(await game.reloadToScene('gamescene', 60000));
  }
  return times;
}

const mean = (xs) => xs.reduce((a, b) => a + b, 0) / Math.max(1, xs.length);

async function trace(page, seconds, categories) {
  await page.tracing.start({ categories });
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const events = JSON.parse(Buffer.from(await page.tracing.stop()).toString('utf8')).traceEvents;
  return (name) => events.filter((e) => e.name === name && e.ph === 'X' && e.dur !== undefined);
}

// Over `seconds` of a DevTools trace: the animation frame callbacks (the
// game's frame: its step and its drawing calls) and how many came a second.
// Then a shorter trace that also records the compositor's events (which
// slows the page a little): the renderer's whole main-thread frames
// (BeginMainFrame: the callback, then the canvas handed to the compositor,
// which without a GPU copies its pixels).
async function frameCost(page, seconds) {
  const timeline = await trace(page, seconds, ['devtools.timeline', 'disabled-by-default-devtools.timeline.frame']);
  const frames = timeline('FireAnimationFrame');
  const ms = frames.map((e) => e.dur / 1000);
  const span = frames.length > 1 ? (frames.at(-1).ts - frames[0].ts) / 1e6 : seconds;
  const compositor = await trace(page, Math.min(seconds, 3), ['cc']);
  const mainFrames = compositor('ProxyMain::BeginMainFrame').map((e) => e.dur / 1000);
  return { count: frames.length, mean: mean(ms), p95: percentile(ms, 95), fps: (frames.length - 1) / span,
    mainMean: mean(mainFrames), mainP95: percentile(mainFrames, 95) };
}

async function memory(page) {
  const metrics = await page.metrics();
  const wasm = await page.evaluate(() => {
    const memory = globalThis.wasmMemory ?? globalThis.Module?.wasmMemory;
    if (memory) return memory.buffer.byteLength;
    return globalThis.Module?.HEAPU8?.length ?? globalThis.HEAPU8?.length ?? null;
  });
  return { jsHeapUsed: metrics.JSHeapUsedSize, jsHeapTotal: metrics.JSHeapTotalSize, wasm };
}

const mib = (n) => (n == null ? 'unknown' : `${(n / 1048576).toFixed(1)} MiB`);

// The web root over HTTP as a server with stored encodings serves it.
async function storedEncodingServer(root, statusOrigin) {
  const http = await import('node:http');
  const crypto = await import('node:crypto');
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
    '.json': 'application/json', '.webmanifest': 'application/manifest+json', '.png': 'image/png',
    '.webp': 'image/webp', '.ogg': 'audio/ogg', '.mp3': 'audio/mpeg', '.bin': 'application/octet-stream' };
  const server = http.createServer((req, res) => {
    const pathname = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (pathname.startsWith('/minformation/')) {
      // The status file is poromina-server's, passed through.
      fetch(new URL(req.url, statusOrigin)).then(async (answer) => {
        res.writeHead(answer.status, { 'Content-Type': 'text/plain', 'Cache-Control': 'no-cache' })
          .end(Buffer.from(await answer.arrayBuffer()));
      }, () => res.writeHead(502).end());
      return;
    }
    const rel = pathname === '/' ? 'index.html' : pathname.slice(1);
    const file = path.join(root, rel);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    const gz = `${file}.gz`;
    const packed = /\bgzip\b/.test(req.headers['accept-encoding'] ?? '') && fs.existsSync(gz);
    const bytes = fs.readFileSync(packed ? gz : file);
    const etag = `"${crypto.createHash('sha1').update(bytes).digest('hex')}"`;
    const headers = {
      'Content-Type': types[path.extname(file)] ?? 'application/octet-stream', ETag: etag, Vary: 'Accept-Encoding',
      'Cache-Control': /\.[0-9a-f]{8,}\.[a-z0-9]+$/.test(rel) ? 'public, max-age=31536000, immutable' : 'no-cache',
    };
    if (packed) headers['Content-Encoding'] = 'gzip';
    if (req.headers['if-none-match'] === etag) {
      res.writeHead(304, headers).end();
      return;
    }
    res.writeHead(200, { ...headers, 'Content-Length': bytes.length }).end(bytes);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
}

// Bytes over the wire (headers and bodies as they came) from now on.
function wireCounter(client) {
  const counter = { bytes: 0, requests: 0 };
  client.on('Network.requestWillBeSent', () => { counter.requests += 1; });
  client.on('Network.dataReceived', ({ encodedDataLength }) => { counter.bytes += encodedDataLength; });
  return counter;
}

function recordProgress() {
  window.__progressSteps = 0;
  let last = -1;
  const sample = () => {
    const p = window.poromina?.progress;
    if (p && p.loaded !== last) {
      last = p.loaded;
      window.__progressSteps += 1;
    }
    if (!window.poromina?.ready) setTimeout(sample, 50);
  };
  sample();
}

async function throttledLoads(t, browser, server, folder, storedEncodings, dpr) {
  const { Game } = await import('./lib/game.mjs');
  const conditions = { offline: false, latency: 400, downloadThroughput: (400 * 1024) / 8, uploadThroughput: (400 * 1024) / 8 };
  let pageUrl = server.pageUrl;
  if (storedEncodings) {
    const statics = await storedEncodingServer(webRoot, server.pageUrl);
    t.after(statics.close);
    const link = await (await fetch(new URL('/link.json', server.pageUrl))).json();
    const ws = `ws://127.0.0.1:${link.websocket.port}${link.websocket.path ?? '/link'}`;
    pageUrl = `${statics.url}?link=${encodeURIComponent(ws)}`;
  }
  const game = await Game.open(t, browser, 'about:blank', { width: 390, height: 844, dpr, before: recordProgress });
  const client = await game.page.target().createCDPSession();
  await client.send('Network.enable');
  await client.send('Network.emulateNetworkConditions', conditions);
  const wire = wireCounter(client);
  const started = Date.now();
  await game.page.goto(pageUrl, { waitUntil: 'domcontentloaded' });
  await game.page.waitForFunction(() => window.poromina.ready, { timeout: 180000, polling: 'raf' });
  const first = { ms: Date.now() - started, bytes: wire.bytes, requests: wire.requests,
    steps: await game.page.evaluate(() => window.__progressSteps) };
  console.log(`throttled first load (400 kbit/s, 400 ms${storedEncodings ? ', stored gzip encodings' : ''}): ` +
    `first frame after ${(first.ms / 1000).toFixed(1)} s, ${kib(first.bytes)} over the wire in ${first.requests} requests ` +
    `before it, the progress bar moved ${first.steps} times`);
  await game.firstRun('Slow');
  await game.waitForScene('gamescene', 120000);
  await game.page.waitForFunction(() => window.poromina.worker === 'active', { timeout: 120000 }).catch(() => {});
  await new Promise((r) => setTimeout(r, 15000)); // the rest of the pictures, the worker's copy
  wire.bytes = 0;
  wire.requests = 0;
  const times = await game.reloadToScene('gamescene', 120000);
  console.log(`throttled reload, nothing changed: first frame after ${(times.firstFrame / 1000).toFixed(2)} s, ` +
    `game scene after ${(times.scene / 1000).toFixed(2)} s (the start scene waits 1 s before asking for the status file), ` +
    `${kib(wire.bytes)} over the wire in ${wire.requests} requests (the page's own revalidation, the status file, the link)`);
  await game.page.close();
}

async function main() {
  const args = process.argv.slice(2);
  const option = (name, fallback) => {
    const i = args.indexOf(name);
    return i >= 0 ? Number(args[i + 1]) : fallback;
  };
  const loads = option('--loads', 5);
  const seconds = option('--seconds', 10);
  const dpr = option('--dpr', 3);
  printWeight('the web root, every file', pageWeight());

  const { launchBrowser } = await import('./lib/browser.mjs');
  const { delay, Game } = await import('./lib/game.mjs');
  const { startServer } = await import('./lib/server.mjs');
  const { tempFolder } = await import('./lib/folder.mjs');
  const cleanups = [];
  const t = { after: (f) => cleanups.push(f) };
  try {
    const folder = tempFolder(t, 'figures');
    const server = await startServer(t, folder);
    const browser = await launchBrowser(t, folder);
    if (args.includes('--throttled')) {
      await throttledLoads(t, await launchBrowser(t, folder), server, folder, args.includes('--stored-encodings'), dpr);
      return;
    }
    const game = await Game.open(t, browser, server.pageUrl, { width: 360, height: 640, dpr });
    await game.firstRun('Figures');
    await game.waitForScene('gamescene', 60000);
    await game.closeWelcome();
    printWeight('what a first visit fetched, through the first run into the game', await fetchedWeight(game.page));
    const times = await loadTimes(game, loads);
    for (const [what, key] of [['its first frame', 'firstFrame'], ['the game scene', 'scene']]) {
      const ms = times.map((x) => x[key]);
      console.log(`page load to ${what} (returning player, ${loads} loads): median ${median(ms).toFixed(0)} ms ` +
        `(${ms.map((x) => x.toFixed(0)).join(', ')})`);
    }
    await game.closeWelcome().catch(() => {});
    await delay(2000);
    const frames = await frameCost(game.page, seconds);
    console.log(`frames over ${seconds} s in the game scene (360 x 640 CSS px at DPR ${dpr}): ${frames.count} frames, ` +
      `${frames.fps.toFixed(1)} per second; a frame's script time: mean ${frames.mean.toFixed(2)} ms, p95 ${frames.p95.toFixed(2)} ms; ` +
      `the main thread's whole frame: mean ${frames.mainMean.toFixed(2)} ms, p95 ${frames.mainP95.toFixed(2)} ms`);
    const m = await memory(game.page);
    console.log(`memory: JS heap ${mib(m.jsHeapUsed)} used of ${mib(m.jsHeapTotal)}; wasm memory ${mib(m.wasm)}`);
  } finally {
    for (const f of cleanups.reverse()) await f();
  }
}

if (import.meta.url === `file://${process.argv[1]}`) {
  await main();
}
