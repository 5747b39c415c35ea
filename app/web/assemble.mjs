// Assembles the served web root: every file the page loads gets a name that
// carries its content's hash (name.<hash>.ext), so a server may keep it for
// a year and a new build is a new name; what may change under its own name
// (index.html, sw.js, manifest.webmanifest) stays small and is revalidated.
//
//   node assemble.mjs --source REPO --root WEB_ROOT --app-js poromina.js
//        --cache DIR [--vendor vendor/NAME.js ...] [--cwebp PATH] [--sox PATH]
//
// Pictures become WebP (lossless, or lossy where that is much smaller),
// packed into two files: the start scene's, needed before the first frame,
// and the rest, fetched after it; a PNG pack of each stays for a browser
// without WebP. Sounds keep their Ogg Vorbis and get an MP3 beside it for
// browsers that cannot play Ogg. Text files and the wasm get precompressed
// .gz and .br copies beside them for a server that serves stored encodings.
import fs from 'node:fs';
import path from 'node:path';
import crypto from 'node:crypto';
import zlib from 'node:zlib';
import { execFileSync } from 'node:child_process';

function parseArgs(argv) {
  const args = { vendor: [] };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (key === 'vendor') args.vendor.push(argv[i + 1]);
    else args[key] = argv[i + 1];
  }
  for (const need of ['source', 'root', 'app-js', 'cache']) {
    if (!args[need]) throw new Error(`assemble.mjs: --${need} is needed`);
  }
  return args;
}

const args = parseArgs(process.argv.slice(2));
const root = path.resolve(args.root);
const web = path.join(args.source, 'app', 'web');
const cache = path.resolve(args.cache);
fs.mkdirSync(cache, { recursive: true });

const hashOf = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
const COMPRESSED = new Set(['.js', '.wasm', '.json', '.html', '.webmanifest', '.txt', '.svg']);

// The files of the last assembly go unless written again.
const written = new Set();
function write(rel, bytes) {
  const file = path.join(root, rel);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  if (!fs.existsSync(file) || !fs.readFileSync(file).equals(bytes)) fs.writeFileSync(file, bytes);
  written.add(rel);
  if (!COMPRESSED.has(path.extname(rel)) || bytes.length < 1024) return;
  const gz = zlib.gzipSync(bytes, { level: 9 });
  const br = zlib.brotliCompressSync(bytes, {
    params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  });
  for (const [ext, packed] of [['.gz', gz], ['.br', br]]) {
    if (packed.length >= bytes.length) continue;
    const out = `${file}${ext}`;
    if (!fs.existsSync(out) || !fs.readFileSync(out).equals(packed)) fs.writeFileSync(out, packed);
    written.add(rel + ext);
  }
}

// `dir/stem.<hash>.ext`, written; its path relative to the root.
function hashed(dir, stem, ext, bytes) {
  const rel = path.posix.join(dir, `${stem}.${hashOf(bytes).slice(0, 12)}${ext}`);
  write(rel, bytes);
  return rel;
}

function pngSize(bytes) {
  if (bytes.length < 24 || bytes.toString('latin1', 12, 16) !== 'IHDR') throw new Error('not a PNG');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

// Encoded once per picture content, kept in the build's cache.
function webpOf(png, source) {
  const key = hashOf(png);
  const out = path.join(cache, `${key}.webp`);
  if (fs.existsSync(out)) return fs.readFileSync(out);
  const lossless = path.join(cache, `${key}.lossless.webp`);
  const lossy = path.join(cache, `${key}.lossy.webp`);
  const run = (extra, to) => execFileSync(args.cwebp, ['-quiet', ...extra, source, '-o', to]);
  run(['-lossless', '-z', '9'], lossless);
  run(['-q', '80', '-alpha_q', '100', '-m', '6', '-sharp_yuv'], lossy);
  // Lossy only where it saves much: edges of small art suffer first.
  const a = fs.readFileSync(lossless);
  const b = fs.readFileSync(lossy);
  const chosen = b.length * 10 < a.length * 7 ? b : a;
  fs.writeFileSync(out, chosen);
  fs.rmSync(lossless);
  fs.rmSync(lossy);
  return chosen;
}

function mp3Of(ogg, source) {
  const out = path.join(cache, `${hashOf(ogg)}.mp3`);
  if (fs.existsSync(out)) return fs.readFileSync(out);
  const part = `${out}.part.mp3`;
  execFileSync(args.sox, [source, '-C', '128', part]);
  fs.renameSync(part, out);
  return fs.readFileSync(out);
}

// --- pictures
const spritesDir = path.join(args.source, 'assets', 'sprites');
const startNames = new Set(
  fs.readFileSync(path.join(web, 'start-pictures.txt'), 'utf8').split('\n')
    .map((l) => l.replace(/#.*/, '').trim()).filter(Boolean));
const sprites = fs.readdirSync(spritesDir).filter((f) => f.endsWith('.png')).sort();
const useWebp = Boolean(args.cwebp);
if (!useWebp) console.warn('assemble.mjs: no cwebp (Debian: webp): the pictures stay PNG only');

// A pack: the files one after another; the page cuts them out by offset.
// The same picture under two names is packed once.
function makePack(names, format) {
  const parts = [];
  const where = new Map();
  let offset = 0;
  const entries = [];
  for (const name of names) {
    const source = path.join(spritesDir, `${name}.png`);
    const png = fs.readFileSync(source);
    const bytes = format === 'webp' ? webpOf(png, source) : png;
    const key = hashOf(bytes);
    if (!where.has(key)) {
      where.set(key, [offset, bytes.length]);
      parts.push(bytes);
      offset += bytes.length;
    }
    const [at, length] = where.get(key);
    entries.push({ name, at, length, ...pngSize(png) });
  }
  return { bytes: Buffer.concat(parts), entries };
}

const stems = sprites.map((f) => f.replace(/\.png$/, ''));
const packs = {};
for (const [part, names] of [['start', stems.filter((n) => startNames.has(n))],
  ['rest', stems.filter((n) => !startNames.has(n))]]) {
  packs[part] = {};
  for (const format of useWebp ? ['webp', 'png'] : ['png']) {
    const pack = makePack(names, format);
    const url = hashed('assets', `pictures-${part}-${format}`, '.bin', pack.bytes);
    packs[part][format] = { url, size: pack.bytes.length, entries: pack.entries };
  }
}

// --- sounds
const soundDir = path.join(args.source, 'assets', 'sound');
const sounds = {};
for (const file of fs.readdirSync(soundDir).filter((f) => f.endsWith('.ogg')).sort()) {
  const name = file.replace(/\.ogg$/, '');
  const source = path.join(soundDir, file);
  const ogg = fs.readFileSync(source);
  sounds[name] = { ogg: hashed('assets/sound', name, '.ogg', ogg) };
  if (args.sox) {
    try {
      sounds[name].mp3 = hashed('assets/sound', name, '.mp3', mp3Of(ogg, source));
    } catch (why) {
      console.warn(`assemble.mjs: no MP3 of ${file} (Debian: libsox-fmt-mp3): ${why.message}`);
    }
  }
}

// --- code
const appJs = fs.readFileSync(args['app-js']);
const wasm = fs.readFileSync(args['app-js'].replace(/\.js$/, '.wasm'));
const code = {
  js: { url: hashed('', 'poromina', '.js', appJs), size: appJs.length },
  wasm: { url: hashed('', 'poromina', '.wasm', wasm), size: wasm.length },
};
// The vendor target's files (relative to the root), kept there under their own names too.
const modules = args.vendor.map((rel) => {
  const bytes = fs.readFileSync(path.join(root, rel));
  return { url: hashed(path.posix.dirname(rel), path.posix.basename(rel, '.js'), '.js', bytes), size: bytes.length };
});
const slices = fs.readFileSync(path.join(spritesDir, 'slices.txt'), 'utf8');
const icons = [192, 512].map((size) => ({
  src: hashed('icons', `icon-${size}`, '.png', fs.readFileSync(path.join(web, 'icons', `icon-${size}.png`))),
  sizes: `${size}x${size}`,
  type: 'image/png',
}));

// --- what the page is told: every file it loads, with its size
const files = { code, modules, pictures: packs, sounds, slices };
const manifest = {
  name: 'Poromina',
  short_name: 'Poromina',
  description: 'ポロミナ — tap the goblins of a world shared with every player.',
  start_url: './',
  scope: './',
  display: 'standalone',
  orientation: 'portrait',
  background_color: '#000000',
  theme_color: '#000000',
  icons,
};
write('manifest.webmanifest', Buffer.from(`${JSON.stringify(manifest, null, 2)}\n`));

// The worker keeps what the first frame needs and the other pictures, as
// WebP (a browser without WebP keeps its PNG packs in its HTTP cache, and
// the worker keeps them once it has seen them fetched); the sounds it keeps
// as they are fetched (one format of the two is used).
const kept = [code.js.url, code.wasm.url, ...modules.map((m) => m.url), ...icons.map((i) => i.src)];
for (const part of Object.values(packs)) kept.push((part.webp ?? part.png).url);
const build = hashOf(Buffer.from(JSON.stringify({ files, kept }))).slice(0, 12);
const worker = fs.readFileSync(path.join(web, 'sw.js'), 'utf8')
  .replace('"@BUILD@"', JSON.stringify(build))
  .replace('["@FILES@"]', JSON.stringify(kept));
write('sw.js', Buffer.from(worker));

// The page itself carries its script and the list of files: no round trip
// before everything is asked for at once.
const page = fs.readFileSync(path.join(web, 'index.html.in'), 'utf8');
const pageJs = fs.readFileSync(path.join(web, 'page.js'), 'utf8');
const json = JSON.stringify(files).replace(/</g, '\\u003c');
const html = page
  .replace('@PRELOAD@', [
    `<link rel="preload" href="${code.wasm.url}" as="fetch" crossorigin>`,
    `<link rel="preload" href="${code.js.url}" as="script">`,
  ].join('\n'))
  .replace('@FILES@', () => json)
  .replace('@PAGE_JS@', () => pageJs.replace(/<\/script/gi, '<\\/script'));
write('index.html', Buffer.from(html));

// The previous build's files go (the vendor target's own copies stay).
function sweep(dir) {
  for (const entry of fs.readdirSync(path.join(root, dir), { withFileTypes: true })) {
    const rel = path.posix.join(dir, entry.name);
    if (entry.isDirectory()) {
      sweep(rel);
      if (fs.readdirSync(path.join(root, rel)).length === 0) fs.rmdirSync(path.join(root, rel));
    } else if (!written.has(rel) && !args.vendor.includes(rel)) {
      fs.rmSync(path.join(root, rel));
    }
  }
}
sweep('');
