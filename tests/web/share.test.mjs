// The share button in the page: where the browser has a share sheet that
// takes files, the sheet gets the screen as a PNG file with the share text;
// where it has none, the text goes to the clipboard and the game says so.
import assert from 'node:assert/strict';
import test from 'node:test';
import { launchBrowser } from './lib/browser.mjs';
import { tempFolder } from './lib/folder.mjs';
import { Game } from './lib/game.mjs';
import { startServer } from './lib/server.mjs';

const shareButton = [280, -580]; // the Japanese button row's last button (a player in Japan)
const rankingButton = [-280, -580];
const panelShareButton = [-209, -530]; // at the foot of every ranking panel

// Runs in the page before its scripts: a share sheet that takes files, recorded.
function shareSheet() {
  window.__shared = [];
  Navigator.prototype.canShare = function (data) {
    return !data.files || data.files.every((f) => f.type === 'image/png');
  };
  Navigator.prototype.share = async function (data) {
    const files = await Promise.all((data.files || []).map(async (f) => {
      const head = new Uint8Array(await f.slice(0, 8).arrayBuffer());
      return { name: f.name, type: f.type, size: f.size, head: Array.from(head) };
    }));
    window.__shared.push({ text: data.text, url: data.url ?? null, files });
  };
}

// Runs in the page before its scripts: no share sheet, a clipboard recorded.
function clipboardOnly() {
  delete Navigator.prototype.share;
  delete Navigator.prototype.canShare;
  window.__copied = [];
  Object.defineProperty(navigator, 'clipboard', {
    value: { writeText: async (text) => { window.__copied.push(text); } },
  });
}

test('sharing from the button row and a ranking panel reaches the share sheet with a PNG of the screen, or the clipboard', async (t) => {
  const folder = tempFolder(t, 'share');
  const server = await startServer(t, folder);
  const browser = await launchBrowser(t, folder);

  const game = await Game.open(t, browser, server.pageUrl, { before: shareSheet });
  await game.firstRun('WebShare');
  await game.waitForScene('gamescene', 30000);
  await game.closeWelcome();
  await game.tapCanvas(shareButton);
  await game.tapCanvas(shareButton); // a second press shares again
  await game.page.waitForFunction(() => window.__shared.length >= 2, { timeout: 15000 })
    .catch((error) => game.fail('a share sheet', error));
  // The ranking panel's share: the same share, the panel in the picture.
  await game.tapCanvas(rankingButton);
  await game.waitForText(/Top players/, 15000);
  for (let tries = 0; tries < 3 && (await game.page.evaluate(() => window.__shared.length)) < 3; tries++) {
    await game.tapCanvas(panelShareButton);
    await game.page.waitForFunction(() => window.__shared.length >= 3, { timeout: 5000 }).catch(() => {});
  }
  const shared = await game.page.evaluate(() => window.__shared);
  assert.equal(shared.length, 3, 'two shares from the button row, one from the ranking panel');
  await game.waitForText(/Top players/, 1000); // sharing left the panel open
  for (const s of shared) {
    assert.match(s.text, /^Poromina\n/, 'the English title, then the link');
    assert.equal(s.files.length, 1, 'the screen as one file');
    assert.equal(s.files[0].type, 'image/png');
    assert.deepEqual(s.files[0].head, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 'a PNG');
    assert.ok(s.files[0].size > 1000, `a real picture (${s.files[0].size} bytes)`);
  }
  await game.page.close();

  // The same player in a browser without a share sheet.
  const copying = await Game.open(t, browser, server.pageUrl, { before: clipboardOnly });
  await copying.waitForScene('gamescene', 30000);
  await copying.tapCanvas(shareButton);
  await copying.waitForText(/Copied/, 15000);
  const copied = await copying.page.evaluate(() => window.__copied);
  assert.equal(copied.length, 1);
  assert.match(copied[0], /^Poromina\n/);
});
