// A program run as a child: its output kept (and copied to files in its
// folder), lines waited for as they arrive, and a stop that always ends it.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

export class Child {
  constructor(argv, { folder, name, env = {} }) {
    this.name = name;
    this.output = '';
    this.waiters = [];
    this.exit = new Promise((resolve) => {
      this.proc = spawn(argv[0], argv.slice(1), {
        cwd: folder,
        env: { ...process.env, ...env },
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      this.proc.on('error', (error) => {
        this.append(`${name}: cannot start ${argv[0]}: ${error.message}\n`);
        resolve({ code: null, signal: null, error });
      });
      this.proc.on('exit', (code, signal) => resolve({ code, signal }));
    });
    this.exited = null;
    this.exit.then((result) => {
      this.exited = result;
      for (const w of this.waiters) w.check();
    });
    const log = fs.createWriteStream(path.join(folder, `${name}.log`));
    for (const stream of [this.proc.stdout, this.proc.stderr]) {
      stream.setEncoding('utf8');
      stream.on('data', (text) => {
        log.write(text);
        this.append(text);
      });
    }
  }

  append(text) {
    this.output += text;
    for (const w of [...this.waiters]) w.check();
  }

  // The first match of `pattern` in the output, waited for up to `ms`; an
  // error naming what was waited for (with the output's end) when it does not come.
  waitFor(pattern, ms, what = String(pattern)) {
    return new Promise((resolve, reject) => {
      const waiter = {
        check: () => {
          const found = this.output.match(pattern);
          if (found) {
            done();
            resolve(found);
          } else if (this.exited) {
            done();
            reject(new Error(`${this.name} ended (${JSON.stringify(this.exited)}) before ${what}:\n${this.tail()}`));
          }
        },
      };
      const timer = setTimeout(() => {
        done();
        reject(new Error(`${this.name}: no ${what} within ${ms / 1000} s:\n${this.tail()}`));
      }, ms);
      const done = () => {
        clearTimeout(timer);
        this.waiters = this.waiters.filter((w) => w !== waiter);
      };
      this.waiters.push(waiter);
      waiter.check();
    });
  }

  tail(lines = 30) {
    return this.output.split('\n').slice(-lines).join('\n');
  }

  // Sends `signal` and waits for the end; SIGKILL after `ms`. The exit status.
  async stop(signal = 'SIGTERM', ms = 15000) {
    if (this.exited) return this.exited;
    this.proc.kill(signal);
    const timer = setTimeout(() => this.proc.kill('SIGKILL'), ms);
    const result = await this.exit;
    clearTimeout(timer);
    return result;
  }
}
