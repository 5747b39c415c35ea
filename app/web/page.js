// Starts the game on the page: checks for WebAssembly, loads the pictures
// while the game's code loads, and keeps what tests read in
// window.poromina (see docs/web.md).
(function () {
  'use strict';
  var state = window.poromina = { ready: false, scene: '', frames: 0, lastCapture: null, error: null };
  var status = document.getElementById('poromina-status');
  var canvas = document.getElementById('poromina-canvas');

  function fail(text) {
    state.error = text;
    status.textContent = text;
    status.className = 'failed';
    status.hidden = false;
    console.error(text);
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser cannot run Poromina: it has no WebAssembly. Try a current Chrome, Firefox or Safari.');
    return;
  }

  function loadPicture(name) {
    return new Promise(function (resolve) {
      var image = new Image();
      image.onload = function () { resolve({ name: name, image: image }); };
      image.onerror = function () { console.warn('cannot load the picture ' + name); resolve(null); };
      image.src = 'assets/sprites/' + name + '.png';
    });
  }

  function loadText(url) {
    return fetch(url).then(function (r) { return r.ok ? r.text() : ''; }, function () { return ''; });
  }

  // Every picture is on the page before the first frame, so the game knows their sizes.
  function loadPage() {
    return fetch('assets/manifest.json')
      .then(function (r) { if (!r.ok) throw new Error('assets/manifest.json: HTTP ' + r.status); return r.json(); })
      .then(function (manifest) {
        return Promise.all([Promise.all(manifest.sprites.map(loadPicture)), loadText('assets/sprites/slices.txt')])
          .then(function (loaded) {
            return { pictures: loaded[0].filter(Boolean), slices: loaded[1], sounds: manifest.sounds };
          });
      });
  }

  // The modules the game's stores need (the browser's crypto), ready before it starts.
  function loadModules() {
    var meta = document.querySelector('meta[name="poromina-modules"]');
    var names = meta ? meta.content.split(/\s+/).filter(Boolean) : [];
    return Promise.all(names.map(function (name) {
      return import(new URL(name, document.baseURI).href);
    }));
  }

  window.Module = {
    canvas: canvas,
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    preRun: [function () {
      Module.addRunDependency('pictures');
      loadPage().then(function (page) {
        Module.page = page;
        Module.removeRunDependency('pictures');
      }, function (why) { fail('Poromina could not load its pictures: ' + why); });
      Module.addRunDependency('modules');
      loadModules().then(function () {
        Module.removeRunDependency('modules');
      }, function (why) { fail('Poromina could not load its scripts: ' + why); });
    }],
    onFirstFrame: function () { status.hidden = true; },
    onStartFailed: function (why) { fail('Poromina could not start: ' + why); },
    onAbort: function (what) { fail('Poromina stopped: ' + what); }
  };

  var code = document.createElement('script');
  code.src = 'poromina.js';
  code.onerror = function () { fail('Poromina could not load poromina.js.'); };
  document.body.appendChild(code);
})();
