// A temporary folder per test, removed after it (POROMINA_KEEP_TEMP=1 keeps
// it and prints its path, so the logs can be read).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export function tempFolder(t, name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `poromina-web-${name}-`));
  t.after(() => {
    if (process.env.POROMINA_KEEP_TEMP) {
      console.log(`kept: ${dir}`);
      return;
    }
    // Hooks run in the order they were added, so the browser may still be
    // writing its profile here: retried, and a folder left behind fails no
    // test (nor keeps the later hooks, the browser's close among them, from running).
    try {
      fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (error) {
      console.log(`could not remove ${dir}: ${error.message}`);
    }
  });
  return dir;
}
