// The game's page in a tab, played as a person would: real taps at the
// places the UI is drawn, text typed into the page's input element, and
// what the page shows read from its pixels or its console.
import fs from 'node:fs';

const loadLimitMs = 60000;

// The UI's reference canvas: 720 x 1280 units around the screen's centre,
// y upwards, scaled to the limiting side.
const canvasWidth = 720;
const canvasHeight = 1280;

// Where the controls are drawn, in canvas units (the scenes' own layout).
const ui = {
  startField: [0, 40], // the nickname field, then the country and prefecture dropdowns
  startOk: [0, -100],
  listRow: 80, // an open list's rows are as high as its dropdown
  chatButton: [140, -580],
  chatField: [-80, -490],
  chatSend: [250, -490],
  panelGuardMs: 1100, // the welcome panel and the tour's first take no press in their first second
};

// The tutorial's panels by their English texts, and their buttons: a panel
// about the top of the screen sits high, one about the button row low.
const high = [0, -110];
const middle = [0, -200];
const low = [0, -300];
const tour = {
  welcome: { text: /One day Goblin that appeared suddenly/, button: middle },
  steps: [
    { text: /Good job!/, button: middle, guarded: true },
    { text: /number of goblins you have defeated/, button: high },
    { text: /your player rankings/, button: high },
    { text: /rest of the goblins/, button: high },
    { text: /top ranking player/, button: low },
    { text: /top rankings of the countrys/, button: low },
    { text: /top rankings of the prefectures/, button: low },
    { text: /God Gauge will continue/, button: high },
  ],
};

// Runs in the page before its scripts: keeps the texts of the last painted
// frame (the page paints whole frames, counted in window.poromina.frames),
// with where they were drawn, as window.__drawnTexts.
function recordDrawnTexts() {
  const fillText = CanvasRenderingContext2D.prototype.fillText;
  let frame = -1;
  let painting = [];
  window.__drawnTexts = [];
  CanvasRenderingContext2D.prototype.fillText = function (text, x, y, ...rest) {
    const now = window.poromina?.frames ?? 0;
    if (now !== frame) {
      frame = now;
      painting = [];
    }
    painting.push({ text: String(text), x, y });
    // The frame being painted becomes the shown one when the next begins; until then both are read.
    window.__drawnTexts = painting;
    return fillText.call(this, text, x, y, ...rest);
  };
}

export class Game {
  // `before`: a function run in the page before its own scripts (a stand-in for a browser feature).
  static async open(t, browser, url, { width = 270, height = 480, dpr = 2, before = null } = {}) {
    const page = await browser.newPage();
    const game = new Game(page, width, height);
    await page.setViewport({ width, height, deviceScaleFactor: dpr, hasTouch: true });
    await page.evaluateOnNewDocument(recordDrawnTexts);
    if (before) await page.evaluateOnNewDocument(before);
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

  async tapCanvas([x, y]) {
    await this.tapAt(this.canvasPoint(x, y));
  }

  async waitForScene(name, ms) {
    await this.page
      .waitForFunction((n) => window.poromina?.scene === n, { timeout: ms }, name)
      .catch((error) => this.fail(`the ${name} scene`, error));
  }

  fail(what, error) {
    throw new Error(`the page showed no ${what} (${error.message.split('\n')[0]}); its console:\n${this.tail()}`);
  }

  // The texts of the frame on the screen, in drawing order.
  async drawnTexts() {
    return this.page.evaluate(() => window.__drawnTexts.map((t) => t.text));
  }

  // Waits until the shown frame's texts, joined by spaces (so a wrapped line
  // reads whole), match `pattern`, or (with `shown` false) no longer do.
  async waitForText(pattern, ms, shown = true) {
    await this.page
      .waitForFunction(
        (source, flags, wanted) =>
          new RegExp(source, flags).test(window.__drawnTexts.map((t) => t.text).join(' ')) === wanted,
        { timeout: ms, polling: 'raf' },
        pattern.source,
        pattern.flags,
        shown,
      )
      .catch(async (error) =>
        this.fail(`${shown ? '' : 'end of '}${pattern} (shown: ${JSON.stringify(await this.drawnTexts())})`, error),
      );
  }

  // Taps a text field, then types into the page's input element once the
  // page has laid it over the field (as a phone's keyboard comes up), and
  // ends with Enter.
  async typeInto(field, text) {
    await this.tapCanvas(field);
    await this.page
      .waitForFunction(
        () => {
          const box = document.activeElement;
          return box?.tagName === 'INPUT' && box.getBoundingClientRect().right > 0;
        },
        { timeout: 10000, polling: 'raf' },
      )
      .catch((error) => this.fail('input element over the field', error));
    await this.page.keyboard.type(text, { delay: 15 });
    await this.waitForText(new RegExp(escaped(text)), 5000);
    await this.page.keyboard.press('Enter');
  }

  // Opens a dropdown and taps the option `row` places below its first.
  async choose(dropdown, row) {
    const before = (await this.drawnTexts()).length;
    await this.tapCanvas(dropdown);
    await this.page
      .waitForFunction((n) => window.__drawnTexts.length >= n + 3, { timeout: 5000, polling: 'raf' }, before)
      .catch((error) => this.fail('open list', error));
    const [x, y] = dropdown;
    await this.tapCanvas([x, y - ui.listRow * (row + 1)]);
    await this.page
      .waitForFunction((n) => window.__drawnTexts.length <= n, { timeout: 5000, polling: 'raf' }, before)
      .catch((error) => this.fail('closed list', error));
  }

  // The start scene's first run: the nickname typed, Japan and the first
  // prefecture of the list chosen, each confirmed with its OK button.
  async firstRun(nickname) {
    await this.waitForText(/Please set your nickname/, loadLimitMs);
    await this.typeInto(ui.startField, nickname);
    await this.tapCanvas(ui.startOk);
    await this.waitForText(/Please set your country/, 10000);
    await this.choose(ui.startField, 1);
    await this.waitForText(/Japan/, 5000);
    await this.tapCanvas(ui.startOk);
    await this.waitForText(/都道府県を選択してください/, 10000);
    await this.choose(ui.startField, 1);
    await this.tapCanvas(ui.startOk);
  }

  // A tutorial panel shown by `pattern`: its button pressed once the panel
  // takes presses (some ignore those of their first second), until it closes.
  async closePanel(pattern, button, guarded) {
    await this.waitForText(pattern, 15000);
    if (guarded) await delay(ui.panelGuardMs);
    for (let tries = 0; tries < 3; tries++) {
      await this.tapCanvas(button);
      try {
        await this.waitForText(pattern, 3000, false);
        return;
      } catch (error) {
        if (tries === 2) throw error;
      }
    }
  }

  async closeWelcome() {
    await this.closePanel(tour.welcome.text, tour.welcome.button, true);
  }

  // The tour of the screen that the first kill opens (a player in Japan).
  async walkTour() {
    for (const panel of tour.steps) await this.closePanel(panel.text, panel.button, panel.guarded);
  }

  // The kill count the page shows ("--" before the first).
  async kills() {
    const texts = await this.drawnTexts();
    const at = texts.indexOf('Defeated');
    if (at < 0 || at + 1 >= texts.length) return null;
    const value = texts[at + 1];
    return value === '--' ? 0 : Number(value.replace(/,/g, ''));
  }

  async waitForKills(count, ms) {
    await this.page
      .waitForFunction(
        (n) => {
          const texts = window.__drawnTexts.map((t) => t.text);
          const value = texts[texts.indexOf('Defeated') + 1];
          return value !== undefined && value !== '--' && Number(value.replace(/,/g, '')) >= n;
        },
        { timeout: ms, polling: 'raf' },
        count,
      )
      .catch((error) => this.fail(`kill count of ${count}`, error));
  }

  // Opens the chat panel, types the line into its field and sends it.
  async sendChat(line) {
    await this.tapCanvas(ui.chatButton);
    await this.waitForText(/Send country chat/, 5000);
    await this.typeInto(ui.chatField, line);
    await this.tapCanvas(ui.chatSend);
  }

  // Reloads the page; milliseconds from the navigation to its first frame
  // and to the scene.
  async reloadToScene(name, ms) {
    await this.page.reload({ waitUntil: 'domcontentloaded', timeout: ms });
    const at = async (check, what) => {
      const handle = await this.page
        .waitForFunction(check, { timeout: ms, polling: 'raf' }, name)
        .catch((error) => this.fail(`${what} after a reload`, error));
      return handle.jsonValue();
    };
    const firstFrame = await at(() => window.poromina?.ready && performance.now(), 'a first frame');
    const scene = await at((n) => window.poromina?.scene === n && performance.now(), `the ${name} scene`);
    return { firstFrame, scene };
  }

  async screenshot(file) {
    fs.writeFileSync(file, await this.page.screenshot({ type: 'png' }));
    return file;
  }
}

export const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Asks `probe` every `every` ms until `holds` accepts its answer or `ms` pass,
// and returns the last answer: the game's time may run behind real time on a
// busy machine, so a test waits for what it expects rather than a fixed time.
export async function until(probe, holds, ms, every = 100) {
  const end = Date.now() + ms;
  let last = await probe();
  while (!holds(last) && Date.now() < end) {
    await delay(every);
    last = await probe();
  }
  return last;
}
export const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
