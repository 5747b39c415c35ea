// The page's side of the browser backend: the canvas and its 2D context,
// the pictures the page loaded, the browser's fonts, Web Audio, the text box
// over the focused field, captures, sharing and the page's state for tests.
// Linked into poromina.js with --js-library.

mergeInto(LibraryManager.library, {
  $PM: {
    started: false,
    backend: 0,
    canvas: null,
    ctx: null,
    measure: null,
    box: null,
    // Pictures by number: the page's files first, then run-time pictures.
    pictures: [],
    sizes: [],
    names: {},
    freeIds: [],
    fileCount: 0,
    tints: new Map(),
    reductions: new Map(),
    clipKey: null,
    metrics: {},
    captures: {},
    composing: false,
    fontStack: '"Noto Sans CJK JP", "Hiragino Sans", "Yu Gothic", sans-serif',
    audio: { ctx: null, buffers: {}, music: null, wanted: null, voices: [] },

    init: function () {
      if (PM.started) return;
      PM.started = true;
      PM.tints = new Map();  // a Map in the library object above reaches poromina.js as {}
      PM.reductions = new Map();
      var page = Module['page'] || {};
      PM.canvas = Module['canvas'] || document.getElementById('poromina-canvas');
      PM.ctx = PM.canvas.getContext('2d');
      PM.measure = document.createElement('canvas').getContext('2d');
      // A picture still on its way has its size already (the page's list
      // says it) and is drawn once it arrives.
      (page.pictures || []).forEach(function (entry, i) {
        PM.pictures[i] = entry.image || null;
        PM.sizes[i] = [entry.width, entry.height];
        PM.names[entry.name] = i;
      });
      PM.fileCount = (page.pictures || []).length;
      page.onPicture = function (entry) {
        var i = PM.names[entry.name];
        if (i === undefined || !entry.image) return;
        PM.pictures[i] = entry.image;
        if (PM.backend) PM.call('poromina_web_repaint', [], []);
      };
      PM.fitCanvas();
    },

    // The backing store follows the CSS size times the device pixel ratio.
    fitCanvas: function () {
      var ratio = window.devicePixelRatio || 1;
      var w = Math.max(1, Math.round(PM.canvas.clientWidth * ratio));
      var h = Math.max(1, Math.round(PM.canvas.clientHeight * ratio));
      if (PM.canvas.width === w && PM.canvas.height === h) return false;
      PM.canvas.width = w;
      PM.canvas.height = h;
      return true;
    },

    call: function (name, types, args) {
      return ccall(name, 'number', ['number'].concat(types), [PM.backend].concat(args));
    },

    font: function (size) { return size + 'px ' + PM.fontStack; },

    lineMetrics: function (size) {
      var m = PM.metrics[size];
      if (m) return m;
      PM.measure.font = PM.font(size);
      var t = PM.measure.measureText('Hg\u56fd');
      var ascent = t.fontBoundingBoxAscent, descent = t.fontBoundingBoxDescent;
      if (!(ascent > 0)) { ascent = 0.95 * size; descent = 0.25 * size; }
      m = { ascent: ascent, height: ascent + descent };
      PM.metrics[size] = m;
      return m;
    },

    setClip: function (clipped, x, y, w, h) {
      var key = clipped ? x + ',' + y + ',' + w + ',' + h : '';
      if (key === PM.clipKey) return;
      PM.ctx.restore();
      PM.ctx.save();
      if (clipped) {
        PM.ctx.beginPath();
        PM.ctx.rect(x, y, w, h);
        PM.ctx.clip();
      }
      PM.clipKey = key;
    },

    // A picture multiplied by a colour, its own alpha kept; made once.
    tinted: function (id, image, r, g, b) {
      var key = id + ':' + r + ',' + g + ',' + b;
      var made = PM.tints.get(key);
      if (made) return made;
      var c = document.createElement('canvas');
      c.width = image.naturalWidth || image.width;
      c.height = image.naturalHeight || image.height;
      var t = c.getContext('2d');
      t.drawImage(image, 0, 0);
      t.globalCompositeOperation = 'multiply';
      t.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
      t.fillRect(0, 0, c.width, c.height);
      t.globalCompositeOperation = 'destination-in';
      t.drawImage(image, 0, 0);
      if (PM.tints.size > 128) PM.tints.delete(PM.tints.keys().next().value);
      PM.tints.set(key, c);
      return c;
    },

    // A part of a picture shrunk more than twice is halved step by step
    // first: one linear step over many pixels leaves scattered dots. Kept by
    // picture, tint, part and size while few enough; the key is only made
    // for a part that needs it, as most draws do not.
    reduced: function (id, r, g, b, source, sx, sy, sw, sh, w, h) {
      w = Math.max(1, Math.round(w));
      h = Math.max(1, Math.round(h));
      if (sw <= 2 * w && sh <= 2 * h) return null;
      var tint = r === 255 && g === 255 && b === 255 ? '' : ':' + r + ',' + g + ',' + b;
      var k = id + tint + '@' + sx + ',' + sy + ',' + sw + ',' + sh + '>' + w + 'x' + h;
      var made = PM.reductions.get(k);
      if (made) return made;
      var from = source, fx = sx, fy = sy, fw = sw, fh = sh;
      while (fw > 2 * w || fh > 2 * h) {
        var nw = Math.max(w, Math.ceil(fw / 2)), nh = Math.max(h, Math.ceil(fh / 2));
        var c = document.createElement('canvas');
        c.width = nw;
        c.height = nh;
        var t = c.getContext('2d');
        t.imageSmoothingEnabled = true;
        t.imageSmoothingQuality = 'high';
        t.drawImage(from, fx, fy, fw, fh, 0, 0, nw, nh);
        from = c; fx = 0; fy = 0; fw = nw; fh = nh;
      }
      if (PM.reductions.size > 256) PM.reductions.delete(PM.reductions.keys().next().value);
      PM.reductions.set(k, from);
      return from;
    },

    // The text box over a field's rectangle (canvas pixels from the top).
    placeBox: function (x, y, w, h, size) {
      var ratio = window.devicePixelRatio || 1;
      var s = PM.box.style;
      s.left = (x / ratio) + 'px';
      s.top = (y / ratio) + 'px';
      s.width = Math.max(10, w / ratio) + 'px';
      s.height = Math.max(10, h / ratio) + 'px';
      // Under 16 CSS pixels a phone zooms in on the box.
      s.fontSize = Math.max(16, size / ratio) + 'px';
    },

    // Canvas pixels, y from the bottom, as the engine counts them.
    pointAt: function (e) {
      var rect = PM.canvas.getBoundingClientRect();
      var x = (e.clientX - rect.left) * PM.canvas.width / Math.max(1, rect.width);
      var y = (e.clientY - rect.top) * PM.canvas.height / Math.max(1, rect.height);
      return [x, PM.canvas.height - y];
    },

    listen: function () {
      var canvas = PM.canvas;
      var kinds = { pointerdown: 0, pointermove: 1, pointerup: 2, pointercancel: 3 };
      var onPointer = function (e) {
        var kind = kinds[e.type];
        var mouse = e.pointerType === 'mouse';
        if (mouse && (kind === 0 || kind === 2) && e.button !== 0) return;
        if (kind === 0) {
          PM.startAudio();
          if (canvas.setPointerCapture) { try { canvas.setPointerCapture(e.pointerId); } catch (ignored) {} }
        }
        var p = PM.pointAt(e);
        var overField = PM.call('poromina_web_pointer', ['number', 'number', 'number', 'number', 'number'],
                                [kind, mouse ? 1 : 0, e.pointerId, p[0], p[1]]);
        // Focused inside the tap itself, or a phone keeps its keyboard closed.
        if (overField) PM.box.focus();
        e.preventDefault();
      };
      ['pointerdown', 'pointermove', 'pointerup', 'pointercancel'].forEach(function (type) {
        canvas.addEventListener(type, onPointer, { passive: false });
      });
      canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
      canvas.addEventListener('wheel', function (e) {
        var unit = e.deltaMode === 1 ? 40 : e.deltaMode === 2 ? canvas.clientHeight : 1;
        var p = PM.pointAt(e);
        PM.call('poromina_web_wheel', ['number', 'number', 'number'],
                [p[0], p[1], e.deltaY * unit * (window.devicePixelRatio || 1)]);
        e.preventDefault();
      }, { passive: false });
      window.addEventListener('resize', function () {
        if (PM.fitCanvas()) PM.call('poromina_web_resized', ['number', 'number'], [PM.canvas.width, PM.canvas.height]);
      });
      document.addEventListener('visibilitychange', function () {
        PM.call('poromina_web_visibility', ['number'], [document.hidden ? 1 : 0]);
        var a = PM.audio.ctx;
        if (a) { if (document.hidden) a.suspend(); else a.resume(); }
      });
      // A page left for good quits the game (its stock and goodbye go out);
      // one the browser kept and brings back starts afresh.
      window.addEventListener('pagehide', function () { PM.call('poromina_web_page_hide', [], []); });
      window.addEventListener('pageshow', function (e) { if (e.persisted) window.location.reload(); });
      document.addEventListener('keydown', function () { PM.startAudio(); });
      PM.makeBox();
    },

    // A real text box, transparent, over the focused field: the game draws
    // the field, the box takes the keyboard and the input method.
    makeBox: function () {
      var box = document.createElement('input');
      box.type = 'text';
      box.id = 'poromina-text-box';
      box.setAttribute('autocomplete', 'off');
      box.setAttribute('autocorrect', 'off');
      box.setAttribute('autocapitalize', 'off');
      box.setAttribute('spellcheck', 'false');
      box.setAttribute('aria-label', 'text');
      var s = box.style;
      s.position = 'fixed'; s.left = '-1000px'; s.top = '0px'; s.width = '10px'; s.height = '10px';
      s.opacity = '0'; s.border = 'none'; s.outline = 'none'; s.padding = '0'; s.margin = '0';
      s.background = 'transparent'; s.color = 'transparent'; s.caretColor = 'transparent';
      s.fontSize = '16px';
      document.body.appendChild(box);
      PM.box = box;
      box.addEventListener('input', function (e) {
        if (e.isComposing || PM.composing) return;
        PM.call('poromina_web_typed', ['string'], [box.value]);
      });
      box.addEventListener('compositionstart', function () { PM.composing = true; });
      box.addEventListener('compositionupdate', function (e) {
        PM.call('poromina_web_composing', ['string'], [e.data || '']);
      });
      box.addEventListener('compositionend', function () {
        PM.composing = false;
        PM.call('poromina_web_composing', ['string'], ['']);
        PM.call('poromina_web_typed', ['string'], [box.value]);
      });
      box.addEventListener('keydown', function (e) {
        if (e.isComposing || PM.composing) return;
        if (e.key === 'Enter' || e.key === 'Escape') {
          PM.call('poromina_web_end_typing', [], []);
          box.blur();
          e.preventDefault();
        }
      });
    },

    startAudio: function () {
      var A = PM.audio;
      if (!A.ctx) {
        var Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return;
        A.ctx = new Context();
        Object.keys((Module['page'] || {}).sounds || {}).forEach(function (clip) { PM.sound(clip); });
      }
      if (A.ctx.state === 'suspended' && !document.hidden) A.ctx.resume();
      if (A.wanted && !A.music) PM.startMusic();
    },

    sound: function (clip) {
      var A = PM.audio;
      if (!A.buffers[clip]) {
        var url = PM.soundUrl(clip);
        if (!url) { console.warn('no sound named ' + clip); A.buffers[clip] = Promise.resolve(null); return A.buffers[clip]; }
        A.buffers[clip] = fetch(url)
          .then(function (r) { if (!r.ok) throw new Error('HTTP ' + r.status); return r.arrayBuffer(); })
          .then(function (bytes) {
            return new Promise(function (resolve, reject) { A.ctx.decodeAudioData(bytes, resolve, reject); });
          })
          .catch(function (why) { console.warn('no sound named ' + clip + ': ' + why); return null; });
      }
      return A.buffers[clip];
    },

    // Ogg Vorbis where the browser plays it, else the MP3 beside it (Safari
    // before 14.1).
    soundUrl: function (clip) {
      var files = ((Module['page'] || {}).sounds || {})[clip];
      if (!files) return null;
      if (PM.oggPlays === undefined) {
        var probe = typeof Audio === 'function' ? new Audio() : null;
        PM.oggPlays = !!(probe && probe.canPlayType && probe.canPlayType('audio/ogg; codecs="vorbis"'));
      }
      return (PM.oggPlays || !files.mp3) ? files.ogg : files.mp3;
    },

    voice: function (buffer, volume, loop) {
      var A = PM.audio;
      var source = A.ctx.createBufferSource();
      var gain = A.ctx.createGain();
      gain.gain.value = volume;
      source.buffer = buffer;
      source.loop = loop;
      source.connect(gain);
      gain.connect(A.ctx.destination);
      source.start();
      return { source: source, gain: gain };
    },

    startMusic: function () {
      var A = PM.audio;
      var wanted = A.wanted;
      PM.sound(wanted.clip).then(function (buffer) {
        if (!buffer || A.wanted !== wanted || A.music) return;
        A.music = PM.voice(buffer, wanted.volume, true);
        A.music.owner = wanted.owner;
      });
    },

    stopMusic: function () {
      var A = PM.audio;
      if (A.music) { try { A.music.source.stop(); } catch (ignored) {} }
      A.music = null;
      A.wanted = null;
    }
  },

  pm_attach__deps: ['$PM'],
  pm_attach: function (backend) {
    PM.init();
    PM.backend = backend;
    PM.listen();
  },

  pm_canvas_width__deps: ['$PM'],
  pm_canvas_width: function () { PM.init(); return PM.canvas.width; },
  pm_canvas_height__deps: ['$PM'],
  pm_canvas_height: function () { PM.init(); return PM.canvas.height; },

  pm_picture_find__deps: ['$PM'],
  pm_picture_find: function (stem, id, width, height) {
    PM.init();
    var i = PM.names[UTF8ToString(stem)];
    if (i === undefined || !PM.sizes[i]) return 0;
    HEAP32[id >> 2] = i;
    HEAP32[width >> 2] = PM.sizes[i][0];
    HEAP32[height >> 2] = PM.sizes[i][1];
    return 1;
  },

  pm_picture_upload__deps: ['$PM'],
  pm_picture_upload: function (rgba, width, height) {
    PM.init();
    var c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    var pixels = new Uint8ClampedArray(HEAPU8.subarray(rgba, rgba + width * height * 4));
    c.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
    var id = PM.freeIds.length ? PM.freeIds.pop() : PM.pictures.length;
    PM.pictures[id] = c;
    PM.sizes[id] = [width, height];
    return id;
  },

  pm_picture_release__deps: ['$PM'],
  pm_picture_release: function (id) {
    if (id < PM.fileCount || !PM.pictures[id]) return;
    PM.pictures[id] = null;
    PM.sizes[id] = null;
    PM.freeIds.push(id);
    var prefix = id + ':';
    Array.from(PM.tints.keys()).forEach(function (k) { if (k.indexOf(prefix) === 0) PM.tints.delete(k); });
    Array.from(PM.reductions.keys()).forEach(function (k) {
      if (k.indexOf(prefix) === 0 || k.indexOf(id + '@') === 0) PM.reductions.delete(k);
    });
  },

  pm_slices_text: function (out, capacity) {
    var text = (Module['page'] || {}).slices || '';
    stringToUTF8(text, out, capacity);
    return lengthBytesUTF8(text);
  },

  pm_begin_frame__deps: ['$PM'],
  pm_begin_frame: function () {
    var ctx = PM.ctx;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    ctx.save();
    PM.clipKey = '';
  },

  pm_fill__deps: ['$PM'],
  pm_fill: function (x, y, w, h, r, g, b, clipped, cx, cy, cw, ch) {
    PM.setClip(clipped, cx, cy, cw, ch);
    PM.ctx.globalAlpha = 1;
    PM.ctx.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
    PM.ctx.fillRect(x, y, w, h);
  },

  pm_picture__deps: ['$PM'],
  pm_picture: function (id, sx, sy, sw, sh, x, y, w, h, flip, r, g, b, a, clipped, cx, cy, cw, ch) {
    var image = PM.pictures[id];
    if (!image) return;
    PM.setClip(clipped, cx, cy, cw, ch);
    var ctx = PM.ctx;
    var source = r === 255 && g === 255 && b === 255 ? image : PM.tinted(id, image, r, g, b);
    var smaller = PM.reduced(id, r, g, b, source, sx, sy, sw, sh, w, h);
    if (smaller) {
      source = smaller;
      sx = 0;
      sy = 0;
      sw = smaller.width;
      sh = smaller.height;
    }
    ctx.globalAlpha = a / 255;
    if (flip) {
      ctx.save();
      ctx.translate(x + w, y);
      ctx.scale(-1, 1);
      ctx.drawImage(source, sx, sy, sw, sh, 0, 0, w, h);
      ctx.restore();
    } else {
      ctx.drawImage(source, sx, sy, sw, sh, x, y, w, h);
    }
  },

  pm_text__deps: ['$PM'],
  pm_text: function (text, size, x, y, r, g, b, a, clipped, cx, cy, cw, ch) {
    PM.setClip(clipped, cx, cy, cw, ch);
    var ctx = PM.ctx;
    ctx.font = PM.font(size);
    ctx.textAlign = 'center';
    ctx.textBaseline = 'alphabetic';
    ctx.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
    ctx.globalAlpha = a / 255;
    ctx.fillText(UTF8ToString(text), x, y + PM.lineMetrics(size).ascent);
  },

  pm_end_frame__deps: ['$PM'],
  pm_end_frame: function () {
    PM.ctx.restore();
    PM.clipKey = null;
    var state = window['poromina'];
    if (state && !state.ready) {
      state.ready = true;
      if (Module['onFirstFrame']) Module['onFirstFrame']();
    }
    if (state) state.frames = (state.frames || 0) + 1;
  },

  pm_text_width__deps: ['$PM'],
  pm_text_width: function (text, size) {
    PM.init();
    PM.measure.font = PM.font(size);
    return PM.measure.measureText(UTF8ToString(text)).width;
  },

  pm_line_height__deps: ['$PM'],
  pm_line_height: function (size) { PM.init(); return PM.lineMetrics(size).height; },

  // The canvas as a PNG blob, kept under the capture's path for the share
  // sheet; the game hears when it is ready (toBlob finishes later).
  pm_capture__deps: ['$PM'],
  pm_capture: function (path, ticket) {
    var name = UTF8ToString(path);
    var done = function (ok, why) {
      PM.call('poromina_web_capture_done', ['number', 'number', 'string'], [ticket, ok ? 1 : 0, why]);
    };
    var keep = function (blob) {
      if (!blob) { done(false, 'the canvas gave no picture'); return; }
      PM.captures[name] = blob;
      var state = window['poromina'];
      if (state) {
        if (state.lastCapture) URL.revokeObjectURL(state.lastCapture);
        state.lastCapture = URL.createObjectURL(blob);
      }
      done(true, '');
    };
    try {
      PM.canvas.toBlob(keep, 'image/png');
    } catch (why) {
      done(false, String(why));
    }
  },

  pm_audio_play__deps: ['$PM'],
  pm_audio_play: function (owner, clip, volume, loop) {
    var A = PM.audio;
    var name = UTF8ToString(clip);
    var who = UTF8ToString(owner);
    if (loop) {
      PM.stopMusic();
      A.wanted = { owner: who, clip: name, volume: volume };
      // Before the first touch the music waits for the audio context.
      if (A.ctx && A.ctx.state !== 'closed') PM.startMusic();
      return;
    }
    if (!A.ctx || A.ctx.state !== 'running') return;
    PM.sound(name).then(function (buffer) {
      if (!buffer) return;
      var v = PM.voice(buffer, volume, false);
      v.owner = who;
      A.voices.push(v);
      v.source.onended = function () { var i = A.voices.indexOf(v); if (i >= 0) A.voices.splice(i, 1); };
    });
  },

  pm_audio_stop__deps: ['$PM'],
  pm_audio_stop: function (owner) {
    var A = PM.audio;
    var who = UTF8ToString(owner);
    if (A.wanted && A.wanted.owner === who) PM.stopMusic();
    A.voices = A.voices.filter(function (v) {
      if (v.owner !== who) return true;
      try { v.source.stop(); } catch (ignored) {}
      return false;
    });
  },

  pm_audio_volume__deps: ['$PM'],
  pm_audio_volume: function (owner, volume) {
    var A = PM.audio;
    var who = UTF8ToString(owner);
    if (A.wanted && A.wanted.owner === who) A.wanted.volume = volume;
    if (A.music && A.music.owner === who) A.music.gain.gain.value = volume;
    A.voices.forEach(function (v) { if (v.owner === who) v.gain.gain.value = volume; });
  },

  pm_open_url: function (url) { window.open(UTF8ToString(url), '_blank', 'noopener'); },

  // The share sheet with the capture as a PNG file where the browser can
  // share files, else with the text alone; without a share sheet the text
  // goes to the clipboard (the game then says it was copied).
  pm_share__deps: ['$PM'],
  pm_share: function (text, link, image) {
    var t = UTF8ToString(text), l = UTF8ToString(link), picture = PM.captures[UTF8ToString(image)];
    if (typeof navigator.share === 'function') {
      var data = { text: t };
      if (l) data.url = l;
      if (picture && typeof navigator.canShare === 'function' && typeof File === 'function') {
        var file = new File([picture], 'poromina.png', { type: 'image/png' });
        if (navigator.canShare({ files: [file], text: t })) data.files = [file];
      }
      navigator.share(data).catch(function (why) {
        // The player closing the sheet is no fault.
        if (!why || why.name !== 'AbortError') console.log('share: ' + why);
      });
      return;
    }
    var whole = l ? (t ? t + ' ' + l : l) : t;
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(whole).catch(function (why) { console.log('cannot copy to the clipboard: ' + why); });
    } else {
      console.log('cannot copy to the clipboard: the browser has no clipboard access');
    }
  },

  pm_has_share_sheet: function () { return typeof navigator.share === 'function' ? 1 : 0; },

  pm_show_text_box__deps: ['$PM'],
  pm_show_text_box: function (x, y, w, h, size, text) {
    PM.placeBox(x, y, w, h, size);
    PM.box.value = UTF8ToString(text);
    PM.composing = false;
    if (document.activeElement !== PM.box) PM.box.focus();
  },

  pm_move_text_box__deps: ['$PM'],
  pm_move_text_box: function (x, y, w, h, size) { PM.placeBox(x, y, w, h, size); },

  pm_set_text_box__deps: ['$PM'],
  pm_set_text_box: function (text) { PM.box.value = UTF8ToString(text); },

  pm_hide_text_box__deps: ['$PM'],
  pm_hide_text_box: function () {
    if (!PM.box) return;
    PM.box.blur();
    PM.box.value = '';
    PM.box.style.left = '-1000px';
    PM.composing = false;
  },

  pm_set_scene: function (name) {
    if (window['poromina']) window['poromina'].scene = UTF8ToString(name);
  },

  pm_start_failed: function (why) {
    if (Module['onStartFailed']) Module['onStartFailed'](UTF8ToString(why));
  },

  pm_log: function (line) { console.log(UTF8ToString(line)); },

  pm_query: function (name, out, capacity) {
    var v = new URLSearchParams(window.location.search).get(UTF8ToString(name));
    if (v === null) return -1;
    stringToUTF8(v, out, capacity);
    return lengthBytesUTF8(v);
  },

  pm_language: function (out, capacity) {
    var v = navigator.language || '';
    stringToUTF8(v, out, capacity);
    return lengthBytesUTF8(v);
  },

  // The browser's locale's digit grouping: its separator, a tab, and the
  // group sizes from the right ("3", or "3,2" for lakh grouping); empty
  // when the browser cannot say.
  pm_number_grouping: function (out, capacity) {
    var v = '';
    try {
      var parts = new Intl.NumberFormat(navigator.language || undefined, { useGrouping: true })
        .formatToParts(1234567890);
      var integers = parts.filter(function (p) { return p.type === 'integer'; }).map(function (p) { return p.value.length; });
      var group = parts.filter(function (p) { return p.type === 'group'; })[0];
      if (group && integers.length >= 3) {
        var right = integers[integers.length - 1], next = integers[integers.length - 2];
        v = group.value + '\t' + (next === right ? String(right) : right + ',' + next);
      }
    } catch (ignored) {}
    stringToUTF8(v, out, capacity);
    return lengthBytesUTF8(v);
  },

  pm_origin: function (out, capacity) {
    var v = window.location.origin || '';
    stringToUTF8(v, out, capacity);
    return lengthBytesUTF8(v);
  }
});
