// The page's offline copy. Files whose names carry their content's hash
// never change, so they come from the cache at once; the page itself is
// asked of the network first (a new build is seen at once) and taken from
// the cache when the network or the server is gone, so the game starts and
// shows its own cannot-connect notice. The status file, /link.json and the
// link's WebSocket are never cached: they say what is true now.
// The build writes the list of files and the build's name in.
'use strict';

var BUILD = "@BUILD@";
var FILES = ["@FILES@"];
var CACHE = 'poromina-' + BUILD;
var PAGE = new URL('./', self.location).href;
var HASHED = /\.[0-9a-f]{8,}\.[a-z0-9]+$/;

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll([PAGE].concat(FILES));
  }).then(function () { return self.skipWaiting(); }));
});

// Older builds' copies go once this one runs.
self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n.indexOf('poromina-') === 0 && n !== CACHE; })
      .map(function (n) { return caches.delete(n); }));
  }).then(function () { return self.clients.claim(); }));
});

function fromNetworkKeeping(request, cache) {
  return fetch(request).then(function (response) {
    if (response.ok && response.type === 'basic') cache.put(request, response.clone());
    return response;
  });
}

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET') return;
  var url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  var scope = new URL('./', self.location).pathname;
  if (url.pathname.indexOf(scope) !== 0) return;

  if (request.mode === 'navigate' || url.pathname === scope || url.pathname === scope + 'index.html') {
    // The query (?seed=, ?link=) is the page's own business: one copy of the page.
    event.respondWith(caches.open(CACHE).then(function (cache) {
      return fetch(request).then(function (response) {
        if (response.ok) cache.put(PAGE, response.clone());
        return response;
      }).catch(function () {
        return cache.match(PAGE).then(function (kept) { return kept || Response.error(); });
      });
    }));
    return;
  }
  if (!HASHED.test(url.pathname)) return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(request, { ignoreSearch: true }).then(function (kept) {
      return kept || fromNetworkKeeping(request, cache);
    });
  }));
});
