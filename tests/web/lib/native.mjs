// The native client as a second player: headless, or in its SDL window on
// SDL's in-memory video driver (no display needed), against the test's server.
import fs from 'node:fs';
import path from 'node:path';
import { Child } from './child.mjs';
import { clientExe, prefsExe } from './programs.mjs';

// The start scene's first-run questions: a nickname, Japan, Tokyo.
export function firstRunScript(nickname) {
  return `type inputfield1 ${nickname}\nclick button1\nselect dropdown2 1\nclick button2\n` +
    'select dropdown3 13\nclick button3\n';
}

// Starts `poromina` in `folder`/`name` with `script`; its trace goes to its
// output (so events can be waited for), its captures into its data folder.
export function startNative(t, folder, name, script, { statusUrl, window = null, seed = 7, lang = 'en', args = [] }) {
  const dir = path.join(folder, name);
  const data = path.join(dir, 'data');
  fs.mkdirSync(data, { recursive: true });
  fs.writeFileSync(path.join(dir, 'script.txt'), script);
  fs.writeFileSync(path.join(dir, 'config.toml'), '');
  const argv = [clientExe, '--lang', lang, '--seed', String(seed), '--data-dir', data,
    '--config', path.join(dir, 'config.toml'), '--script', path.join(dir, 'script.txt'), '--trace', '-',
    '--status-url', statusUrl, ...args];
  if (window) argv.push('--software', '--screen', `${window.width}x${window.height}`);
  else argv.push('--headless');
  const env = window ? { SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' } : {};
  const child = new Child(argv, { folder: dir, name: 'client', env });
  t.after(() => child.stop());
  return { child, data };
}

// Marks the tutorial as seen in a native client's data folder, so its game
// scene opens without the tutorial's panels.
export async function skipTutorial(t, folder, data) {
  for (const key of ['tutorial1', 'tutorial8', 'tutorial9']) {
    const child = new Child([prefsExe, '--data-dir', data, 'set', key, '1', '--type', 'int'], { folder, name: `prefs-${key}` });
    const result = await child.exit;
    if (result.code !== 0) throw new Error(`poromina-prefs set ${key} failed:\n${child.tail()}`);
  }
}

// A text the client set on a UI object whose path starts with `prefix`: a
// pattern for its trace.
export function tracedText(prefix, value) {
  const escape = (s) => JSON.stringify(s).slice(1, -1).replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  return new RegExp(`"event":\\s*"text".*"path":\\s*"${escape(prefix)}[^"]*".*"value":\\s*"[^"]*${escape(value)}`);
}
