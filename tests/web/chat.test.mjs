// A chat line typed in the page reaches a native client playing on the same
// poromina-server.
import assert from 'node:assert/strict';
import test from 'node:test';
import { launchBrowser } from './lib/browser.mjs';
import { tempFolder } from './lib/folder.mjs';
import { Game } from './lib/game.mjs';
import { firstRunScript, skipTutorial, startNative, tracedText } from './lib/native.mjs';
import { startServer } from './lib/server.mjs';

const chatEntry = 'Canvas/PanelChat/ScrollChat/Content/ChatNode/';

test('a chat line sent from the page reaches a native client', async (t) => {
  const folder = tempFolder(t, 'chat');
  const server = await startServer(t, folder);

  // The native player: a first run, then listening in the game scene with the tutorial seen.
  const setUp = startNative(t, folder, 'hana', `${firstRunScript('Hana')}wait-scene gamescene 30\nwait 0.5\n`, {
    statusUrl: server.statusUrl,
  });
  assert.equal((await setUp.child.exit).code, 0, setUp.child.tail());
  await skipTutorial(t, folder, setUp.data);
  const listener = startNative(t, folder, 'hana', 'wait-scene gamescene 30\nwait 120\n', { statusUrl: server.statusUrl });
  await listener.child.waitFor(/"event":"scene","name":"gamescene"/, 30000, 'game scene');

  const browser = await launchBrowser(t, folder);
  const game = await Game.open(t, browser, server.pageUrl);
  await game.firstRun('WebTaro');
  await game.waitForScene('gamescene', 30000);
  await game.closeWelcome();
  const line = 'hello from the browser';
  await game.sendChat(line);

  await listener.child.waitFor(tracedText(chatEntry, line), 30000, 'the chat line in the native client');
  await listener.child.waitFor(tracedText(chatEntry, 'WebTaro'), 5000, "the sender's name beside it");
});
