// Lists scroll under a finger in the page on a phone-sized screen with
// touch: the player ranking's top list follows a drag and the wheel, the
// chat log a drag; the log waits at the place the finger holds it, and taps
// on the log kill no goblin beneath it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { launchBrowser } from './lib/browser.mjs';
import { Child } from './lib/child.mjs';
import { tempFolder } from './lib/folder.mjs';
import { delay, escaped, Game, until } from './lib/game.mjs';
import { loadExe } from './lib/programs.mjs';
import { startServer } from './lib/server.mjs';

const phone = { width: 390, height: 844, dpr: 2 };
const rankingButton = [-280, -580];
const chatButton = [140, -580];
const exitButton = [209, -530];

// Where a drawn text was painted (canvas pixels, y down), or null.
async function drawnAt(game, pattern) {
  const found = await game.page.evaluate(
    (source) => window.__drawnTexts.find((t) => new RegExp(source).test(t.text)) ?? null,
    pattern.source,
  );
  return found;
}

// A finger put down at `from` (canvas units), moved to `to` in steps and
// held there; lifted by the returned function.
async function dragAndHold(game, from, to) {
  const a = game.canvasPoint(...from);
  const b = game.canvasPoint(...to);
  await game.page.touchscreen.touchStart(a.x, a.y);
  for (let i = 1; i <= 10; i++) {
    await game.page.touchscreen.touchMove(a.x + ((b.x - a.x) * i) / 10, a.y + ((b.y - a.y) * i) / 10);
    await delay(20);
  }
  return () => game.page.touchscreen.touchEnd();
}

// Copies for viewing where the build keeps screenshots.
function keep(file) {
  const dir = process.env.POROMINA_SCREENSHOT_DIR;
  if (!dir) return;
  fs.mkdirSync(dir, { recursive: true });
  fs.copyFileSync(file, path.join(dir, path.basename(file)));
}

test('the top ranking list and the chat log move under a drag', async (t) => {
  const folder = tempFolder(t, 'scroll');
  const server = await startServer(t, folder);
  const [, gamePort] = await server.child.waitFor(/game: listening on 127\.0\.0\.1:(\d+)/, 10000, 'game port');
  // Other players fill the chat: the page gets their recent lines when it joins.
  const load = new Child(
    [loadExe, '--server', `127.0.0.1:${gamePort}`, '--players', '20', '--seconds', '4', '--chat-every', '1'],
    { folder, name: 'load' },
  );
  await load.exit;

  const browser = await launchBrowser(t, folder);
  const game = await Game.open(t, browser, server.pageUrl, phone);
  await game.firstRun('Scroller');
  await game.waitForScene('gamescene', 30000);
  await game.closeWelcome();

  // The top list: 21 players in a view that shows 7 rows.
  await game.tapCanvas(rankingButton);
  await game.waitForText(/Player Ranking.* 7\. /, 15000);
  await delay(500);
  const before = await drawnAt(game, /^5\.$/);
  assert.ok(before, 'the fifth row is drawn');
  const lift = await dragAndHold(game, [0, 80], [0, 280]);
  await lift();
  // The finger's way in the canvas's own pixels.
  const way = (game.canvasPoint(0, 80).y - game.canvasPoint(0, 280).y) * phone.dpr;
  const after = await until(
    () => drawnAt(game, /^5\.$/),
    (at) => at && at.y < before.y - 0.7 * way,
    20000,
  );
  assert.ok(after && after.y < before.y - 0.7 * way, `the list moved up with the finger: ${before.y} -> ${after?.y}`);
  await game.waitForText(/ 12\. /, 20000);
  keep(await game.screenshot(path.join(folder, 'web-ranking-dragged.png')));
  // The mouse wheel over the list moves it on.
  const row = await drawnAt(game, /^12\.$/);
  const over = game.canvasPoint(0, 235);
  await game.page.mouse.move(over.x, over.y);
  await game.page.mouse.wheel({ deltaY: 120 });
  const wheeled = await until(
    () => drawnAt(game, /^12\.$/),
    (at) => at && at.y < row.y - 40,
    20000,
  );
  assert.ok(wheeled && wheeled.y < row.y - 40, `the wheel moved the list on: ${row.y} -> ${wheeled?.y}`);
  await game.tapCanvas(exitButton);
  await game.waitForText(/Player Ranking/, 5000, false);

  // The chat log, ON: the newest line at its foot; a drag down shows older ones.
  await game.tapCanvas(chatButton);
  await game.waitForText(/Send country chat/, 5000);
  await game.waitForText(/load line/, 10000);
  await delay(1200); // pulled to the bottom
  const lines = await game.page.evaluate(() => window.__drawnTexts.filter((x) => /said at/.test(x.text)));
  assert.ok(lines.length > 0, 'chat lines are drawn');
  // A line near the top of the view stays in it when the log moves down.
  lines.sort((a, b) => a.y - b.y);
  const watched = lines[Math.min(1, lines.length - 1)];
  const watchedText = new RegExp(escaped(watched.text));
  const held = await dragAndHold(game, [0, -220], [0, -330]);
  await delay(1600); // longer than the once-a-second pull to the bottom
  const moved = await drawnAt(game, watchedText);
  assert.ok(moved && moved.y > watched.y + 40, `the log followed the finger and stayed held: ${watched.y} -> ${moved.y}`);
  keep(await game.screenshot(path.join(folder, 'web-chat-held.png')));
  await held();
  const back = await until(
    () => drawnAt(game, watchedText),
    (at) => at && Math.abs(at.y - watched.y) < 4,
    20000,
  );
  assert.ok(back && Math.abs(back.y - watched.y) < 4, `let go, the log went back to its watched line: ${back.y} vs ${watched.y}`);

  // Taps all over the log kill nothing beneath it.
  for (let i = 0; i < 20; i++) {
    await game.tapCanvas([-300 + 30 * i, -300 + (i % 4) * 30]);
    await delay(40);
  }
  await delay(300);
  assert.equal(await game.kills(), 0, 'no goblin under the log was killed');
});
