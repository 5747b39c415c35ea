// poromina-server on free loopback ports in a test's folder, serving the page
// on its status port and the link on a WebSocket.
import fs from 'node:fs';
import path from 'node:path';
import { Child } from './child.mjs';
import { serverExe, webRoot } from './programs.mjs';

const startLimitMs = 20000;

export async function startServer(t, folder, { world = '', game = '', status = '', name = 'server' } = {}) {
  const config = path.join(folder, `${name}.toml`);
  fs.writeFileSync(
    config,
    `[game]\nwebsocket_listen = "127.0.0.1:0"\n${game}\n` +
      `[status]\nweb_root = ${JSON.stringify(webRoot)}\n${status}\n\n[world]\n${world}\n`,
  );
  const child = new Child(
    [serverExe, '--listen', '127.0.0.1:0', '--http', '127.0.0.1:0', '--data-dir', path.join(folder, name === 'server' ? 'world' : name),
      '--config', config],
    { folder, name },
  );
  t.after(() => child.stop());
  const [, statusUrl] = await child.waitFor(/status: serving HTTP at (\S+)/, startLimitMs, 'status line');
  return {
    child,
    statusUrl,
    // The page is served from the status port's root.
    pageUrl: new URL('/', statusUrl).href,
    world: path.join(folder, name === 'server' ? 'world' : name, 'world.sqlite3'),
  };
}
