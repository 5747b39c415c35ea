// The page's side of the browser link: where its WebSocket goes.
mergeInto(LibraryManager.library, {
  linkwell_web_page_url__deps: ['malloc'],
  // What the page names at once, as a malloc'd UTF-8 string the caller
  // frees, or 0: its ?link= query, else Module.linkwellUrl.
  linkwell_web_page_url: function() {
    var url = null;
    try {
      url = new URLSearchParams(globalThis.location ? location.search : '').get('link');
    } catch (e) {
      url = null;
    }
    if (!url && typeof Module !== 'undefined' && Module['linkwellUrl']) url = String(Module['linkwellUrl']);
    if (!url) return 0;
    var size = lengthBytesUTF8(url) + 1;
    var text = _malloc(size);
    stringToUTF8(url, text, size);
    return text;
  },

  linkwell_web_look_up__deps: ['malloc'],
  // Asks the server that served the page (/link.json) where its WebSocket
  // listens, and hands the address, or 0 with why, to
  // _linkwell_web_address_found later, never from inside this call.
  linkwell_web_look_up: function() {
    function answer(url, why) {
      var put = function(text) {
        var size = lengthBytesUTF8(text) + 1;
        var at = _malloc(size);
        stringToUTF8(text, at, size);
        return at;
      };
      Module['_linkwell_web_address_found'](url ? put(url) : 0, put(why || ''));
    }
    fetch('/link.json', { cache: 'no-store', credentials: 'omit' })
      .then(function(response) {
        if (!response.ok) throw new Error('/link.json: HTTP ' + response.status);
        return response.json();
      })
      .then(function(link) {
        var socket = link && link.websocket;
        var port = socket && Number(socket.port);
        if (!socket || !(port >= 1 && port <= 65535)) throw new Error('/link.json names no WebSocket port');
        var path = typeof socket.path === 'string' && socket.path.charAt(0) === '/' ? socket.path : '/link';
        var secure = location.protocol === 'https:' || socket.secure === true;
        answer((secure ? 'wss://' : 'ws://') + location.hostname + ':' + port + path, '');
      })
      .catch(function(e) { answer(null, String(e && e.message || e)); });
  },
});
