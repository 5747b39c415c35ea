// Runs browser test files with node's test runner once the browser is known
// to start; otherwise prints why they are skipped and exits 77, which CTest
// counts as skipped.
//   node run.mjs [FILE.test.mjs ...]   (all of them when none is named)
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './lib/browser.mjs';
import { missingPrograms } from './lib/programs.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const skipCode = 77;

async function whySkipped() {
  const missing = missingPrograms();
  if (missing) return missing;
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'poromina-chromium-'));
  try {
    const browser = await launchBrowser(null, folder);
    await browser.close();
  } catch (error) {
    return `chromium cannot start: ${error.message.split('\n')[0]}`;
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
  return '';
}

const why = await whySkipped();
if (why) {
  console.log(`browser tests skipped: ${why}`);
  process.exit(skipCode);
}
const files = process.argv.slice(2);
const tests = files.length > 0 ? files : fs.readdirSync(here).filter((f) => f.endsWith('.test.mjs')).sort();
const run = spawn(process.execPath, ['--test', ...tests.map((f) => path.resolve(here, f))], {
  cwd: here,
  stdio: 'inherit',
});
// A stop (CTest's timeout, Ctrl-C) reaches the tests, whose clean-up stops
// their servers and browsers.
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => run.kill(signal));
run.on('exit', (code, signal) => process.exit(code ?? (signal ? 1 : 0)));
