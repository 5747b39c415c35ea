// What the server stored: a player's kill total, the lap's population and the number of players,
// read from its world file (SQLite, read-only) with Debian's python3.
import { execFile } from 'node:child_process';
import fs from 'node:fs';

const python = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

const reader = `
import json, sqlite3, sys
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True, timeout=5)
row = db.execute("SELECT total FROM players WHERE name = ?", (sys.argv[2],)).fetchone()
population = db.execute("SELECT value FROM counters WHERE name = 'population'").fetchone()
players = db.execute("SELECT COUNT(*) FROM players").fetchone()[0]
print(json.dumps({"total": row[0] if row else None, "population": population[0] if population else None,
                  "players": players}))
`;

export function readWorld(file, nickname) {
  return new Promise((resolve, reject) => {
    execFile(python, ['-c', reader, file, nickname], { timeout: 10000 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`cannot read ${file}: ${stderr || error.message}`));
      else resolve(JSON.parse(stdout));
    });
  });
}

// Polls the world file until `wanted(world)` holds; the last reading either way.
export async function waitForWorld(file, nickname, wanted, ms) {
  const end = Date.now() + ms;
  let last = { total: null, population: null };
  while (Date.now() < end) {
    if (fs.existsSync(file)) {
      try {
        last = await readWorld(file, nickname);
        if (wanted(last)) return last;
      } catch {
        // the server may be creating the file
      }
    }
    await new Promise((r) => setTimeout(r, 250));
  }
  return last;
}
