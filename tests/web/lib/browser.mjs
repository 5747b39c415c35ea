// Debian's chromium, headless, in a new empty profile, driven by puppeteer-core.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const launchLimitMs = 30000;

// POROMINA_CHROMIUM, else the first chromium on PATH; '' when there is none.
export function findChromium() {
  const named = process.env.POROMINA_CHROMIUM;
  if (named) return named;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {
        // not here
      }
    }
  }
  return '';
}

export function chromiumArgs() {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return args;
}

async function loadPuppeteer() {
  try {
    return (await import('puppeteer-core')).default;
  } catch (error) {
    throw new Error(`puppeteer-core is not installed (npm ci in tests/web): ${error.message}`);
  }
}

// A browser in its own profile folder under `folder`, closed after the test;
// `args` are further chromium switches.
export async function launchBrowser(t, folder, { args = [] } = {}) {
  const puppeteer = await loadPuppeteer();
  const executablePath = findChromium();
  if (!executablePath) throw new Error('no chromium on PATH (set POROMINA_CHROMIUM)');
  const userDataDir = fs.mkdtempSync(path.join(folder ?? os.tmpdir(), 'profile-'));
  const browser = await puppeteer.launch({
    executablePath,
    headless: true,
    userDataDir,
    args: [...chromiumArgs(), ...args],
    timeout: launchLimitMs,
  });
  if (t) t.after(() => browser.close().catch(() => {}));
  return browser;
}
