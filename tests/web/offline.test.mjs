// The page's first load, throttled, shows its bytes arriving; it is an
// installable app (its manifest parses, its worker runs); a reload with
// nothing changed fetches no file again; and with the server gone the page
// still starts, from its offline copy, to the game's own cannot-connect notice.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { launchBrowser } from './lib/browser.mjs';
import { tempFolder } from './lib/folder.mjs';
import { Game } from './lib/game.mjs';
import { webRoot } from './lib/programs.mjs';
import { startServer } from './lib/server.mjs';

// Slow enough that the load takes several seconds, fast enough for a busy CI.
const throttled = { offline: false, latency: 100, downloadThroughput: 250000, uploadThroughput: 250000 };

// Runs in the page before its scripts: the progress as it was each time it changed.
function recordProgress() {
  window.__progress = [];
  const sample = () => {
    const p = window.poromina?.progress;
    const last = window.__progress[window.__progress.length - 1];
    if (p && (!last || last.loaded !== p.loaded || last.total !== p.total)) {
      const shown = document.querySelector('#poromina-progress > div')?.style.width ?? '';
      window.__progress.push({ loaded: p.loaded, total: p.total, shown, ready: !!window.poromina.ready });
    }
    if (!window.poromina?.ready) setTimeout(sample, 20);
  };
  sample();
}

// Every request the page made and where its answer came from.
function watchNetwork(client) {
  const seen = new Map();
  client.on('Network.responseReceived', ({ requestId, response }) => {
    seen.set(requestId, {
      url: response.url, status: response.status,
      fromWorker: response.fromServiceWorker, fromCache: response.fromDiskCache || response.fromPrefetchCache,
    });
  });
  return { seen, clear: () => seen.clear() };
}

test('a throttled first load shows progress; the app installs, reloads from its copy and starts without the server', async (t) => {
  const folder = tempFolder(t, 'offline');
  const server = await startServer(t, folder);
  const browser = await launchBrowser(t, folder);
  const game = await Game.open(t, browser, 'about:blank', { width: 390, height: 844, dpr: 3, before: recordProgress });
  const client = await game.page.target().createCDPSession();
  await client.send('Network.enable');
  await client.send('Network.emulateNetworkConditions', throttled);
  const network = watchNetwork(client);

  await game.page.goto(server.pageUrl, { waitUntil: 'domcontentloaded' });
  assert.equal(await game.page.$eval('#poromina-status-text', (e) => e.textContent), 'Loading Poromina…');
  await game.page.waitForFunction(() => window.poromina.ready, { timeout: 120000 })
    .catch((error) => game.fail('a first frame', error));
  const progress = await game.page.evaluate(() => window.__progress);
  const before = progress.filter((p) => !p.ready);
  assert.ok(before.length >= 3, `the bar moved as the bytes came: ${JSON.stringify(progress)}`);
  for (let i = 1; i < before.length; i++) assert.ok(before[i].loaded >= before[i - 1].loaded, 'it never goes back');
  assert.ok(before.some((p) => p.loaded > 0 && p.loaded < p.total && parseFloat(p.shown) > 0), 'part-way shown');
  assert.equal(progress[progress.length - 1].loaded, progress[progress.length - 1].total, 'full at the first frame');

  // Installable: the manifest parses, its icons are there, the worker runs.
  const { errors, data } = await client.send('Page.getAppManifest');
  assert.deepEqual(errors, [], 'the manifest parses without errors');
  const manifest = JSON.parse(data);
  assert.equal(manifest.display, 'standalone');
  assert.equal(manifest.orientation, 'portrait');
  assert.ok(manifest.icons.some((i) => i.sizes === '512x512'), 'a large icon');
  for (const icon of manifest.icons) assert.ok(fs.existsSync(path.join(webRoot, icon.src)), `${icon.src} is served`);
  await game.page.waitForFunction(() => window.poromina.worker === 'active' && !!navigator.serviceWorker.controller,
    { timeout: 60000 }).catch((error) => game.fail('an active service worker controlling the page', error));
  await game.firstRun('WebAway');
  await game.waitForScene('gamescene', 60000);

  // Nothing changed: the reload takes every file from the worker's copy.
  network.clear();
  await game.reloadToScene('gamescene', 60000);
  const fetched = [...network.seen.values()].filter((r) => new URL(r.url).pathname !== '/' && !r.url.startsWith('data:'));
  const files = fetched.filter((r) => /\.[0-9a-f]{8,}\.[a-z0-9]+$/.test(new URL(r.url).pathname));
  assert.ok(files.length >= 4, `the code, the crypto module and the pictures were asked for: ${JSON.stringify(fetched)}`);
  const fromNetwork = files.filter((r) => !r.fromWorker && !r.fromCache);
  assert.deepEqual(fromNetwork, [], 'no file of the page came over the network again');

  // The server gone: the page still starts, and the game tells the returning player it cannot connect.
  await client.send('Network.emulateNetworkConditions', { ...throttled, latency: 0 });
  await server.child.stop();
  await game.page.reload({ waitUntil: 'domcontentloaded' });
  await game.waitForText(/Can not connect to the server/, 60000);
  assert.equal(await game.page.evaluate(() => window.poromina.error), null, 'the page itself did not fail');
});
