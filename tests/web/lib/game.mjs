// The game's page in a tab, played as a person would: real taps at the
// places the UI is drawn, text typed into the page's input element, and
// what the page shows read from its pixels or its console.
import fs from 'node:fs';

const loadLimitMs = 60000;

// The UI's reference canvas: 720 x 1280 units around the screen's centre,
// y upwards, scaled to the limiting side.
const canvasWidth = 720;
const canvasHeight = 1280;

export class Game {
  static async open(t, browser, url, { width = 270, height = 480, dpr = 2 } = {}) {
    const page = await browser.newPage();
    const game = new Game(page, width, height);
    await page.setViewport({ width, height, deviceScaleFactor: dpr, hasTouch: true });
    page.on('console', (message) => game.onConsole(message.text()));
    page.on('pageerror', (error) => game.onConsole(`page error: ${error.message}`));
    await page.goto(url, { waitUntil: 'load', timeout: loadLimitMs });
    return game;
  }

  constructor(page, width, height) {
    this.page = page;
    this.width = width;
    this.height = height;
    this.log = '';
    this.waiters = [];
  }

  onConsole(text) {
    this.log += `${text}\n`;
    for (const w of [...this.waiters]) w();
  }

  // The first match of `pattern` in the page's console, waited for up to `ms`.
  waitForConsole(pattern, ms, what = String(pattern)) {
    return new Promise((resolve, reject) => {
      const check = () => {
        const found = this.log.match(pattern);
        if (!found) return;
        done();
        resolve(found);
      };
      const timer = setTimeout(() => {
        done();
        reject(new Error(`the page showed no ${what} within ${ms / 1000} s; its console:\n${this.tail()}`));
      }, ms);
      const done = () => {
        clearTimeout(timer);
        this.waiters = this.waiters.filter((w) => w !== check);
      };
      this.waiters.push(check);
      check();
    });
  }

  tail(lines = 40) {
    return this.log.split('\n').slice(-lines).join('\n');
  }

  // A point of the UI canvas in the page's CSS pixels.
  canvasPoint(x, y) {
    const factor = Math.min(this.width / canvasWidth, this.height / canvasHeight);
    return { x: this.width / 2 + x * factor, y: this.height / 2 - y * factor };
  }

  async tapAt({ x, y }) {
    await this.page.touchscreen.tap(x, y);
  }

  async tapCanvas(x, y) {
    await this.tapAt(this.canvasPoint(x, y));
  }

  // Taps a text field, then types into the input element that the page
  // focused for it, as a phone's keyboard would, and ends with Enter.
  async typeInto(x, y, text) {
    await this.tapCanvas(x, y);
    await this.page.waitForFunction(() => document.activeElement?.tagName === 'INPUT', { timeout: 10000 });
    await this.page.keyboard.type(text, { delay: 20 });
    await this.page.keyboard.press('Enter');
  }

  async screenshot(file) {
    fs.writeFileSync(file, await this.page.screenshot({ type: 'png' }));
    return file;
  }
}
