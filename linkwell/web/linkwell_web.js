// The page's side of the browser link: where its WebSocket goes.
mergeInto(LibraryManager.library, {
  linkwell_web_page_url__deps: ['$stringToNewUTF8'],
  // What the page's own code names (Module.linkwellUrl), as a malloc'd UTF-8
  // string the caller frees, or 0.
  linkwell_web_page_url: function() {
    if (typeof Module === 'undefined' || !Module['linkwellUrl']) return 0;
    return stringToNewUTF8(String(Module['linkwellUrl']));
  },

  linkwell_web_query_link__deps: ['$stringToNewUTF8'],
  // The page's ?link= query, or 0; whether to follow it is the caller's to judge.
  linkwell_web_query_link: function() {
    var url = null;
    try {
      url = new URLSearchParams(globalThis.location ? location.search : '').get('link');
    } catch (e) {
      url = null;
    }
    return url ? stringToNewUTF8(url) : 0;
  },

  linkwell_web_page_origin__deps: ['$stringToNewUTF8'],
  // "http://host:port" of the page, as a malloc'd string the caller frees.
  linkwell_web_page_origin: function() {
    return stringToNewUTF8(globalThis.location ? String(location.origin) : '');
  },

  linkwell_web_look_up__deps: ['$stringToNewUTF8'],
  // Asks the server that served the page (/link.json) where its WebSocket
  // listens and which other hosts it names, and hands the address (or 0
  // with why) and the hosts, comma-separated, to _linkwell_web_address_found
  // later, never from inside this call.
  linkwell_web_look_up: function() {
    function answer(url, hosts, why) {
      Module['_linkwell_web_address_found'](url ? stringToNewUTF8(url) : 0, stringToNewUTF8(hosts.join(',')),
                                            stringToNewUTF8(why || ''));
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
        var hosts = Array.isArray(link.hosts) ? link.hosts.filter(function(h) {
          return typeof h === 'string' && /^[A-Za-z0-9.:-]+$/.test(h);
        }) : [];
        answer((secure ? 'wss://' : 'ws://') + location.hostname + ':' + port + path, hosts, '');
      })
      .catch(function(e) { answer(null, [], String(e && e.message || e)); });
  },
});
