// What a player earned in the page is not lost: the kills of the last
// seconds before a reload or a closed tab reach the server; a second tab of
// the same player takes over and the first stays out with its notice until
// "Play here" is pressed; small damage to the browser's storage comes back
// as the same player; a storage too full to keep a new player says so on
// the canvas. Against the real poromina-server, reading what it stored.
import assert from 'node:assert/strict';
import test from 'node:test';
import { launchBrowser } from './lib/browser.mjs';
import { tempFolder } from './lib/folder.mjs';
import { delay, Game } from './lib/game.mjs';
import { tapGoblins } from './lib/goblins.mjs';
import { startServer } from './lib/server.mjs';
import { waitForWorld } from './lib/world.mjs';

const nickname = 'Keeper';
const playHere = /You are now playing in another window/;
const playHereButton = [0, -120]; // the notice panel's button, in canvas units

// A new player in the game scene, past the welcome and the tour.
async function newPlayer(t, browser, server) {
  const game = await Game.open(t, browser, server.pageUrl);
  await game.firstRun(nickname);
  await game.waitForScene('gamescene', 30000);
  await game.closeWelcome();
  assert.equal(await tapGoblins(game, 1), 1);
  await game.walkTour();
  return game;
}

const world = (server, wanted, ms = 30000) => waitForWorld(server.world, nickname, wanted, ms);

test('kills made just before a reload or a closed tab reach the server', async (t) => {
  const folder = tempFolder(t, 'pagehide');
  const server = await startServer(t, folder);
  const browser = await launchBrowser(t, folder);
  const game = await newPlayer(t, browser, server);
  // Reported by the 3 s cycle first, so what follows is all in the stock.
  const first = await world(server, (w) => w.total === 1);
  assert.equal(first.total, 1, `the first kill reached the server:\n${server.child.tail()}`);

  let made = await tapGoblins(game, 4);
  await game.reloadToScene('gamescene', 30000);
  let stored = await world(server, (w) => w.total === made);
  assert.equal(stored.total, made, `the kills made just before the reload:\n${game.tail()}`);

  made = await tapGoblins(game, made + 3);
  await game.page.close();
  stored = await world(server, (w) => w.total === made);
  assert.deepEqual([stored.total, stored.players], [made, 1], 'the kills made just before the tab closed');
});

test('a tab replaced by a second tab of the same player stays out until Play here is pressed', async (t) => {
  const folder = tempFolder(t, 'replaced');
  const server = await startServer(t, folder);
  const browser = await launchBrowser(t, folder);
  const first = await newPlayer(t, browser, server);
  const second = await Game.open(t, browser, server.pageUrl);
  await second.waitForScene('gamescene', 30000);

  // The player comes back to the first tab (a hidden tab paints nothing).
  await first.page.bringToFront();
  await first.waitForText(playHere, 15000);
  await first.screenshot(`${folder}/replaced.png`);
  await delay(6000); // long enough for a window that reconnects by itself to have done so a few times
  assert.equal(await first.page.evaluate(() => window.poromina?.scene), 'startscene', 'the replaced tab stays out');
  await first.waitForText(playHere, 1000);
  assert.equal(await second.page.evaluate(() => window.poromina?.scene), 'gamescene', 'the second tab plays on');
  const replaced = (server.child.tail(400).match(/replaced by conn/g) || []).length;
  assert.equal(replaced, 1, `one takeover, no fight:\n${server.child.tail()}`);

  await first.tapCanvas(playHereButton);
  await first.waitForScene('gamescene', 30000);
  await second.page.bringToFront();
  await second.waitForText(playHere, 15000);
  const stored = await world(server, (w) => w.players === 1, 5000);
  assert.equal(stored.players, 1, 'one player throughout');
});

// Each edit runs in the page on its localStorage; a reload must come back as
// the player the server knows (no new player, no first-run questions).
const damages = [
  ['the masked guid entry deleted', () => {
    for (const key of Object.keys(localStorage)) {
      if (key.startsWith('poromina/masked/') && localStorage.getItem(key).startsWith('3:')) localStorage.removeItem(key);
    }
  }],
  ['the masked entries and the secret cleared', () => {
    for (const key of Object.keys(localStorage)) {
      if (key.startsWith('poromina/masked/') || key === 'poromina/meta/secret') localStorage.removeItem(key);
    }
  }],
  ['the secret replaced by another 64-hex value', () => localStorage.setItem('poromina/meta/secret', 'ab'.repeat(32))],
  ['one hex digit of the secret changed', () => {
    const secret = localStorage.getItem('poromina/meta/secret');
    localStorage.setItem('poromina/meta/secret', (secret[0] === '0' ? '1' : '0') + secret.slice(1));
  }],
  ['the schema entry not a number', () => localStorage.setItem('poromina/meta/schema', 'x')],
];

test('small damage to the browser storage comes back as the same player', async (t) => {
  const folder = tempFolder(t, 'storage-damage');
  const server = await startServer(t, folder);
  const browser = await launchBrowser(t, folder);
  const game = await newPlayer(t, browser, server);
  await world(server, (w) => w.total === 1);
  for (const [name, damage] of damages) {
    await game.page.evaluate(damage);
    await game.reloadToScene('gamescene', 30000).catch((error) => {
      throw new Error(`${name}: ${error.message}`);
    });
    await game.waitForConsole(/restored from its recovery copy/, 5000, `the restore after ${name}`);
    game.log = '';
    await game.waitForKills(1, 15000);
    const stored = await world(server, (w) => w.players === 1, 5000);
    assert.deepEqual([stored.players, stored.total], [1, 1], `${name}: the same player`);
  }
});

test('a storage too full to keep a new player says so on the canvas', async (t) => {
  const folder = tempFolder(t, 'storage-full');
  const server = await startServer(t, folder);
  const browser = await launchBrowser(t, folder);
  const game = await Game.open(t, browser, server.pageUrl);
  await game.waitForText(/Please set your nickname/, 60000);
  await game.page.evaluate(() => {
    localStorage.clear();
    // Filled to the quota with the largest blocks that fit.
    let size = 1 << 22;
    for (let n = 0; size >= 16; n++) {
      try {
        localStorage.setItem(`filler/${n}`, 'x'.repeat(size));
      } catch {
        size >>= 1;
      }
    }
  });
  await game.reloadToScene('startscene', 30000);
  await game.waitForText(/Your progress cannot be saved here/, 15000);
  await game.screenshot(`${folder}/not-kept.png`);
  await browser.close(); // before the folder goes: a short test's profile is still being written
});
