// Where the built programs and the page are. CTest names them in the
// environment; run by hand, the release build and build/web are taken.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

function fromEnv(name, fallback) {
  const value = process.env[name];
  return value && value.length > 0 ? value : fallback;
}

export const serverExe = fromEnv('POROMINA_SERVER_EXE', path.join(sourceDir, 'build/release/server/poromina-server'));
export const clientExe = fromEnv('POROMINA_EXE', path.join(sourceDir, 'build/release/app/poromina'));
export const prefsExe = fromEnv('POROMINA_PREFS_EXE', path.join(sourceDir, 'build/release/platform/prefs/poromina-prefs'));
export const loadExe = fromEnv('POROMINA_LOAD_EXE', path.join(sourceDir, 'build/release/tools/load/poromina-load'));
export const webRoot = fromEnv('POROMINA_WEB_ROOT', path.join(sourceDir, 'build/web/web-root'));

// Why the page cannot be tested, or '' when the web build and the programs are there.
export function missingPrograms() {
  if (!fs.existsSync(path.join(webRoot, 'index.html'))) return `no web build at ${webRoot} (cmake --preset web && cmake --build --preset web)`;
  for (const exe of [serverExe, clientExe]) {
    if (!fs.existsSync(exe)) return `${exe} is not built`;
  }
  return '';
}
