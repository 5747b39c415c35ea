// A new player in the page: the first-run questions answered by typing into
// the page's input element and tapping the drawn controls, into the game
// scene, goblins tapped where they are drawn; the real poromina-server counts
// every kill the page made, and a reload comes back as the same player.
import assert from 'node:assert/strict';
import test from 'node:test';
import { launchBrowser } from './lib/browser.mjs';
import { tempFolder } from './lib/folder.mjs';
import { Game } from './lib/game.mjs';
import { tapGoblins } from './lib/goblins.mjs';
import { startServer } from './lib/server.mjs';
import { waitForWorld } from './lib/world.mjs';

const nickname = 'WebMina';
const population = 100000;

test('a new player answers the first run in the page, taps goblins, the server counts the kills, and a reload keeps the player', async (t) => {
  const folder = tempFolder(t, 'first-run');
  const server = await startServer(t, folder, { world: `population = ${population}` });
  const browser = await launchBrowser(t, folder);
  const game = await Game.open(t, browser, server.pageUrl);

  await game.firstRun(nickname);
  await game.waitForScene('gamescene', 30000);
  await game.closeWelcome();

  // The first kill opens the tour of the screen; its panels hold further taps.
  assert.equal(await tapGoblins(game, 1), 1);
  await game.walkTour();
  const kills = await tapGoblins(game, 4);
  assert.equal(kills, 4, `the page saw four goblins fall:\n${game.tail()}`);

  const world = await waitForWorld(server.world, nickname, (w) => w.total === kills, 30000);
  assert.equal(world.total, kills, `the server stored ${JSON.stringify(world)}:\n${server.child.tail()}`);
  assert.equal(world.population, population - kills, 'the lap lost as many goblins as the player killed');

  // The page comes back as the same player: no questions, the server's count shown.
  await game.reloadToScene('gamescene', 30000);
  await game.waitForKills(kills, 15000);
  const stored = await waitForWorld(server.world, nickname, (w) => w.total === kills, 5000);
  assert.deepEqual([stored.total, stored.players], [kills, 1], 'the same player, no second one');
});
