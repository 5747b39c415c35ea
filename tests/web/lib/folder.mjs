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
    fs.rmSync(dir, { recursive: true, force: true });
  });
  return dir;
}
