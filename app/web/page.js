// Starts the game on the page: checks for WebAssembly, asks for every file
// the first frame needs at once (the game's code, the start scene's
// pictures, the crypto module), shows their bytes arriving in the player's
// language, fetches the other pictures after the first frame, registers the
// offline worker, tells a phone on its side to turn upright, and keeps what
// tests read in window.poromina (see docs/web.md). The build puts this
// script and the list of files (#poromina-files) into index.html.
(function () {
  'use strict';
  var state = window.poromina = {
    ready: false, scene: '', frames: 0, lastCapture: null, error: null,
    progress: { loaded: 0, total: 0 }, worker: null
  };
  var japanese = /^ja\b/i.test(navigator.language || '');
  var TEXTS = japanese ? {
    loading: 'ポロミナを読み込んでいます…',
    noWasm: 'このブラウザではポロミナを遊べません（WebAssembly がありません）。新しい Chrome、Firefox、Safari でお試しください。',
    noFiles: 'ポロミナのファイルを読み込めませんでした（{why}）。接続を確かめて、もう一度読み込んでください。',
    noStart: 'ポロミナを始められませんでした: {why}',
    stopped: 'ポロミナが止まりました: {why}',
    turn: 'スマートフォンを縦にしてください。'
  } : {
    loading: 'Loading Poromina…',
    noWasm: 'This browser cannot run Poromina: it has no WebAssembly. Try a current Chrome, Firefox or Safari.',
    noFiles: 'Poromina could not load its files ({why}). Check the connection and reload the page.',
    noStart: 'Poromina could not start: {why}',
    stopped: 'Poromina stopped: {why}',
    turn: 'Please turn your phone upright.'
  };
  var say = function (key, why) { return TEXTS[key].replace('{why}', String(why)); };

  var status = document.getElementById('poromina-status');
  var statusText = document.getElementById('poromina-status-text');
  var bar = document.querySelector('#poromina-progress > div');
  var canvas = document.getElementById('poromina-canvas');
  document.documentElement.lang = japanese ? 'ja' : 'en';
  statusText.textContent = TEXTS.loading;
  document.getElementById('poromina-turn-text').textContent = TEXTS.turn;

  function fail(text) {
    if (state.error) return;
    state.error = text;
    statusText.textContent = text;
    status.className = 'failed';
    status.hidden = false;
    console.error(text);
  }

  followTurns();
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail(TEXTS.noWasm);
    return;
  }
  var files = JSON.parse(document.getElementById('poromina-files').textContent);

  // --- the progress bar: bytes of every file the first frame waits for
  var arrived = {};
  function count(key, bytes) {
    arrived[key] = bytes;
    var loaded = 0;
    Object.keys(arrived).forEach(function (k) { loaded += arrived[k]; });
    state.progress.loaded = Math.min(loaded, state.progress.total);
    bar.style.width = (state.progress.total ? 100 * state.progress.loaded / state.progress.total : 0).toFixed(1) + '%';
  }

  // The body's bytes, counted as they come where the browser lets a body be read in parts.
  function fetchBytes(url, key) {
    return fetch(url).then(function (response) {
      if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
      if (!response.body || !response.body.getReader) {
        return response.arrayBuffer().then(function (b) { count(key, b.byteLength); return new Uint8Array(b); });
      }
      var reader = response.body.getReader();
      var parts = [];
      var got = 0;
      var pump = function () {
        return reader.read().then(function (step) {
          if (step.done) return;
          parts.push(step.value);
          got += step.value.length;
          count(key, got);
          return pump();
        });
      };
      return pump().then(function () {
        var whole = new Uint8Array(got);
        var at = 0;
        parts.forEach(function (p) { whole.set(p, at); at += p.length; });
        return whole;
      });
    });
  }

  // --- pictures: packs of files, cut out by offset
  function webpDecodes() {
    return new Promise(function (resolve) {
      var probe = new Image();
      probe.onload = function () { resolve(probe.width === 1); };
      probe.onerror = function () { resolve(false); };
      probe.src = 'data:image/webp;base64,UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==';
    });
  }

  function decodePicture(bytes, entry, type) {
    return new Promise(function (resolve) {
      var url = URL.createObjectURL(new Blob([bytes.subarray(entry.at, entry.at + entry.length)], { type: type }));
      var image = new Image();
      image.onload = function () { URL.revokeObjectURL(url); resolve(image); };
      image.onerror = function () {
        URL.revokeObjectURL(url);
        console.warn('cannot decode the picture ' + entry.name);
        resolve(null);
      };
      image.src = url;
    });
  }

  function loadPack(pack, format, key) {
    var type = format === 'webp' ? 'image/webp' : 'image/png';
    return fetchBytes(pack.url, key).then(function (bytes) {
      return Promise.all(pack.entries.map(function (entry) {
        return decodePicture(bytes, entry, type).then(function (image) {
          return { name: entry.name, width: entry.width, height: entry.height, image: image };
        });
      }));
    });
  }

  // The modules the game's stores need (the browser's crypto), ready before it starts.
  function loadModules() {
    return Promise.all(files.modules.map(function (m, i) {
      return import(new URL(m.url, document.baseURI).href).then(function () { count('module' + i, m.size); });
    }));
  }

  var pictures = files.pictures;
  // A build without cwebp has PNG packs only.
  var format = pictures.start.webp ? webpDecodes().then(function (yes) { return yes ? 'webp' : 'png'; })
                                   : Promise.resolve('png');
  state.progress.total = files.code.js.size + files.code.wasm.size +
    files.modules.reduce(function (n, m) { return n + m.size; }, 0);
  // Known before its format is chosen: the two packs differ little against the code.
  state.progress.total += (pictures.start.webp || pictures.start.png).size;

  var wasmModule = fetchBytes(files.code.wasm.url, 'wasm').then(function (bytes) {
    return WebAssembly.compile(bytes);
  });
  var startPictures = format.then(function (f) { return loadPack(pictures.start[f], f, 'pictures'); });
  var modules = loadModules();

  // Every picture is known by name and size from the start; those of the
  // rest arrive after the first frame and are drawn from then on.
  function pageOf(loaded, f) {
    var entries = loaded.slice();
    pictures.rest[f].entries.forEach(function (e) {
      entries.push({ name: e.name, width: e.width, height: e.height, image: null });
    });
    return { pictures: entries, slices: files.slices, sounds: files.sounds };
  }

  function loadTheRest(page) {
    return format.then(function (f) {
      return loadPack(pictures.rest[f], f, 'rest').then(function (loaded) {
        var byName = {};
        page.pictures.forEach(function (p) { byName[p.name] = p; });
        loaded.forEach(function (p) {
          var kept = byName[p.name];
          if (!kept || !p.image) return;
          kept.image = p.image;
          if (page.onPicture) page.onPicture(kept);
        });
      });
    }).catch(function (why) { console.warn('the game scene\'s pictures did not load: ' + why); });
  }

  // The page's files kept for the next visit and for a lost network.
  function registerWorker() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register('sw.js').then(function (registration) {
      state.worker = 'registered';
      return navigator.serviceWorker.ready.then(function () { state.worker = 'active'; });
    }, function (why) { console.log('no offline copy: ' + why); });
  }

  // A phone on its side is asked to turn: the game is made for an upright
  // screen. The screen's own orientation decides, so an open keyboard that
  // leaves a wide strip of page is not taken for a turn.
  function followTurns() {
    var touch = window.matchMedia && window.matchMedia('(pointer: coarse)');
    var check = function () {
      var type = screen.orientation && screen.orientation.type;
      var wide = type ? type.indexOf('landscape') === 0 : Math.abs(window.orientation || 0) === 90;
      var phone = Math.min(screen.width || 0, screen.height || 0) <= 600;
      document.documentElement.classList.toggle('turned', !!(touch && touch.matches && wide && phone));
    };
    check();
    window.addEventListener('resize', check);
    window.addEventListener('orientationchange', check);
    if (screen.orientation && screen.orientation.addEventListener) screen.orientation.addEventListener('change', check);
  }

  window.Module = {
    canvas: canvas,
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    // The code was fetched (and compiled) with everything else at once.
    instantiateWasm: function (imports, receive) {
      wasmModule.then(function (module) {
        return WebAssembly.instantiate(module, imports).then(function (instance) { receive(instance, module); });
      }).catch(function (why) { fail(say('noFiles', why)); });
      return {};
    },
    preRun: [function () {
      Module.addRunDependency('pictures');
      Promise.all([startPictures, format]).then(function (done) {
        Module.page = pageOf(done[0], done[1]);
        Module.removeRunDependency('pictures');
      }, function (why) { fail(say('noFiles', why)); });
      Module.addRunDependency('modules');
      modules.then(function () {
        Module.removeRunDependency('modules');
      }, function (why) { fail(say('noFiles', why)); });
    }],
    onFirstFrame: function () {
      status.hidden = true;
      // The worker comes after the rest of the pictures: its copy of them
      // then comes from the browser's cache, not a second download.
      loadTheRest(Module.page).then(registerWorker);
    },
    onStartFailed: function (why) { fail(say('noStart', why)); },
    onAbort: function (what) { fail(say('stopped', what)); }
  };

  var code = document.createElement('script');
  code.src = files.code.js.url;
  code.onload = function () { count('js', files.code.js.size); };
  code.onerror = function () { fail(say('noFiles', files.code.js.url)); };
  document.body.appendChild(code);
  wasmModule.catch(function (why) { fail(say('noFiles', why)); });
  startPictures.catch(function (why) { fail(say('noFiles', why)); });
})();
