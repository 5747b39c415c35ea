// The game scene in the page looks like the game scene in the SDL window:
// the same first run at the same seed and screen size, one capture each,
// compared loosely (goblins walk their own ways on the two clocks; the
// browser draws text with its own fonts).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { launchBrowser } from './lib/browser.mjs';
import { tempFolder } from './lib/folder.mjs';
import { delay, Game } from './lib/game.mjs';
import { firstRunScript, startNative } from './lib/native.mjs';
import { comparePictures } from './lib/pictures.mjs';
import { startServer } from './lib/server.mjs';

const screen = { width: 540, height: 960 };

// Copies of the two captures where the build keeps screenshots, to look at.
function keepForViewing(files) {
  const dir = process.env.POROMINA_SCREENSHOT_DIR;
  if (!dir) return;
  fs.mkdirSync(dir, { recursive: true });
  for (const [name, file] of Object.entries(files)) fs.copyFileSync(file, path.join(dir, name));
}
const seed = 7;

test('the game scene in the page matches the SDL window at the same seed and size', async (t) => {
  const folder = tempFolder(t, 'screenshot');
  const server = await startServer(t, folder);

  const script = `${firstRunScript('Mina')}wait-scene gamescene 30\nwait 2\ncapture game.png\nwait 0.5\n`;
  const native = startNative(t, folder, 'window', script, { statusUrl: server.statusUrl, window: screen, seed });
  assert.equal((await native.child.exit).code, 0, native.child.tail());

  const browser = await launchBrowser(t, folder);
  // Half the size at a device pixel ratio of 2: the canvas has the window's pixels.
  const game = await Game.open(t, browser, `${server.pageUrl}?seed=${seed}`, {
    width: screen.width / 2,
    height: screen.height / 2,
    dpr: 2,
  });
  await game.firstRun('Mina');
  await game.waitForScene('gamescene', 30000);
  // As long into the scene as the window's capture.
  await delay(2000);
  const shot = await game.screenshot(path.join(folder, 'browser-game.png'));

  // The canvas has a pixel for each of the screen's: the device pixel ratio is honoured.
  const canvas = await game.page.evaluate(() => {
    const c = document.querySelector('canvas');
    return [c.width, c.height];
  });
  assert.deepEqual(canvas, [screen.width, screen.height], 'the canvas backing store in device pixels');

  const windowShot = path.join(native.data, 'game.png');
  keepForViewing({ 'web-game.png': shot, 'web-window-game.png': windowShot });
  const diff = await comparePictures(browser, shot, windowShot);
  t.diagnostic(`difference to the window: ${JSON.stringify(diff)}`);
  const report = JSON.stringify(diff);
  assert.deepEqual(diff.sizeA, [screen.width, screen.height], report);
  assert.deepEqual(diff.sizeB, [screen.width, screen.height], report);
  assert.ok(diff.mean < 20, `mean difference per channel: ${report}`);
  assert.ok(diff.coarseMean < 10, `mean difference of the coarse grid: ${report}`);
  assert.ok(diff.farShare < 0.08, `cells of the coarse grid far apart: ${report}`);
});
