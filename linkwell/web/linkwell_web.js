// The page's side of the browser link: where its WebSocket goes.
mergeInto(LibraryManager.library, {
  linkwell_web_page_url__deps: ['malloc'],
  // A malloc'd UTF-8 string the caller frees, or 0 when the page names none.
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
});
