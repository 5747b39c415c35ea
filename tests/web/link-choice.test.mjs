// Where the page sends the player: a link to the real page whose ?link=
// names another server is not followed, so the stored guid (the player's
// only credential) goes nowhere else; on a developer's machine (a page on
// loopback) the query is followed to loopback or to a host the page's own
// server names in /link.json. Host names are mapped to 127.0.0.1 in the
// browser, so a page can stand on a host that is not loopback while every
// byte stays on loopback.
import assert from 'node:assert/strict';
import test from 'node:test';
import { launchBrowser } from './lib/browser.mjs';
import { tempFolder } from './lib/folder.mjs';
import { Game } from './lib/game.mjs';
import { startServer } from './lib/server.mjs';

const welcomeMs = 60000;
const hosts = ['game.test', 'named.test', 'other.test'];

function port(url) {
  return new URL(url).port;
}

// The page at `pageUrl` answers the first run; the server that welcomes it.
async function welcomedBy(t, browser, pageUrl, servers) {
  const before = servers.map((s) => (s.child.output.match(/welcome, version/g) || []).length);
  const game = await Game.open(t, browser, pageUrl);
  await game.firstRun('Mina');
  const deadline = Date.now() + welcomeMs;
  while (Date.now() < deadline) {
    const now = servers.map((s) => (s.child.output.match(/welcome, version/g) || []).length);
    const which = now.findIndex((n, i) => n > before[i]);
    if (which >= 0) {
      await game.page.close();
      return servers[which];
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  throw new Error(`no server welcomed the page at ${pageUrl}; its console:\n${game.tail()}`);
}

test('a page follows ?link= only from loopback, and only to loopback or a host its server names', async (t) => {
  const folder = tempFolder(t, 'link-choice');
  const real = await startServer(t, folder, { name: 'real', status: 'link_hosts = ["named.test"]' });
  const other = await startServer(t, folder, { name: 'other' });
  const [, ws] = await other.child.waitFor(/WebSocket \(ws\) listening on \S+:(\d+)/, 5000, 'the WebSocket port');
  // A new profile for each page: each starts as a new player with a new guid.
  const browser = () =>
    launchBrowser(t, folder, { args: [`--host-resolver-rules=${hosts.map((h) => `MAP ${h} 127.0.0.1`).join(', ')}`] });
  const realPort = port(real.pageUrl);
  const cases = [
    { name: 'the real page, sent to a loopback server', page: `http://game.test:${realPort}/?link=ws://127.0.0.1:${ws}/link`, to: real },
    { name: 'the real page, sent to a named host', page: `http://game.test:${realPort}/?link=ws://named.test:${ws}/link`, to: real },
    { name: "a developer's page, sent to a host nobody named", page: `http://127.0.0.1:${realPort}/?link=ws://other.test:${ws}/link`, to: real },
    { name: "a developer's page, sent to a named host", page: `http://localhost:${realPort}/?link=ws://named.test:${ws}/link`, to: other },
    { name: "a developer's page, sent to loopback", page: `http://127.0.0.1:${realPort}/?link=ws://localhost:${ws}/link`, to: other },
  ];
  for (const c of cases) {
    const server = await welcomedBy(t, await browser(), c.page, [real, other]);
    assert.equal(server.child.name, c.to.child.name, `${c.name}: welcomed by ${server.child.name}`);
  }
});
