/* What the browser's link adds to serverlink/native_link/linkwell.h: where
 * its WebSocket goes. The host and port given to network_start name the TCP
 * server, which a page cannot reach, and are not used. */
#ifndef POROMINA_LINKWELL_WEB_H
#define POROMINA_LINKWELL_WEB_H

#ifdef __cplusplus
extern "C" {
#endif

/* "ws://host:port/link" or "wss://..."; null or "" forgets it. Without it
 * the link takes Module.linkwellUrl (the page's own code), else asks the
 * page's server (/link.json: ws[s]://<page host>:<port><path>, wss when the
 * page is https or the answer says secure); a start waits for that. The
 * page's ?link= query is followed only on a page served from loopback, and
 * only to loopback or a host /link.json names. */
void linkwell_web_set_url(const char* url);

#ifdef __cplusplus
}
#endif

#endif
