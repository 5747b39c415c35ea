// The C entry points of the browser's link: each forwards to the page's one
// link, whose timer also runs the deadlines while the client polls nothing.

#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>

#include <cstdlib>
#include <string>

#include "linkwell/LinkwellDiagnostics.h"
#include "linkwell/web/BrowserSocket.h"
#include "linkwell/web/PageOverride.h"
#include "linkwell/web/WebLink.h"
#include "linkwell/web/linkwell_web.h"
#include "serverlink/native_link/linkwell.h"

extern "C" char* linkwell_web_page_url();
extern "C" char* linkwell_web_query_link();
extern "C" char* linkwell_web_page_origin();
extern "C" void linkwell_web_look_up();

namespace linkwell {
namespace {

constexpr double kTickMilliseconds = 250;

// A malloc'd string from the page as a string, freed; "" for none.
std::string taken(char* text) {
  std::string out = text != nullptr ? text : "";
  std::free(text);
  return out;
}

class PageLink {
 public:
  // The address the page's code names, else the one its server tells
  // (/link.json), which a start waits for. The page's ?link= query is
  // weighed once the server has said which hosts it names.
  PageLink() : link_(socket_, Timeouts{}) {
    socket_.deliver_to(link_);
    emscripten_set_interval(&PageLink::on_timer, kTickMilliseconds, this);
    if (char* url = linkwell_web_page_url()) {
      link_.set_url(taken(url));
      return;
    }
    query_link_ = taken(linkwell_web_query_link());
    link_.expect_url();
    linkwell_web_look_up();
  }
  web::WebLink& link() { return link_; }

  void address_found(const char* url, const char* hosts, const char* why) {
    if (!query_link_.empty()) {
      const std::string origin = taken(linkwell_web_page_origin());
      const auto refused = web::override_refused(origin, query_link_, web::split_hosts(hosts));
      if (!refused) {
        link_.set_url(query_link_);
        return;
      }
      emscripten_log(EM_LOG_CONSOLE | EM_LOG_WARN, "?link=%s is not followed: %s", query_link_.c_str(), refused->c_str());
    }
    if (url != nullptr) {
      link_.set_url(url);
    } else {
      link_.url_not_found(why);
    }
  }

 private:
  static void on_timer(void* self) { static_cast<PageLink*>(self)->link_.tick(); }

  web::BrowserSocket socket_;
  web::WebLink link_;
  std::string query_link_;
};

// The C interface gives it nowhere else to live.
PageLink& page_link() {
  static PageLink* const link = new PageLink;
  return *link;
}

}  // namespace

void set_timeouts_for_tests(const Timeouts& timeouts) { page_link().link().set_timeouts(timeouts); }

std::uint64_t dropped_message_count(std::int32_t slot) { return page_link().link().dropped_messages(slot); }

int last_server_bye(std::int32_t slot) { return page_link().link().server_bye(slot); }

}  // namespace linkwell

using linkwell::page_link;

extern "C" {

void linkwell_web_set_url(const char* url) { page_link().link().set_url(url == nullptr ? "" : url); }

// The page's answer to linkwell_web_look_up: the address, or null with
// why, and the other hosts the page's server names.
EMSCRIPTEN_KEEPALIVE void linkwell_web_address_found(char* url, char* hosts, char* why) {
  page_link().address_found(url, hosts != nullptr ? hosts : "", why != nullptr ? why : "");
  std::free(url);
  std::free(hosts);
  std::free(why);
}

int32_t network_init(int32_t slot, const char* guid, const char* name, int32_t version) {
  return page_link().link().init(slot, guid, name, version) ? 1 : 0;
}

void network_close(int32_t slot) { page_link().link().close(slot); }

void network_setname(int32_t slot, const char* name) { page_link().link().set_name(slot, name); }

int32_t network_start(int32_t slot, const char*, const char*) {
  return page_link().link().start(slot) ? 1 : 0;
}

void network_stop(int32_t slot) { page_link().link().stop(slot); }

int32_t network_resume(int32_t slot, const char*, const char*) {
  return page_link().link().resume(slot) ? 1 : 0;
}

void network_pause(int32_t slot) { page_link().link().pause(slot); }

int32_t network_recv(int32_t slot, uint8_t* buffer, int32_t capacity) {
  return page_link().link().recv(slot, buffer, capacity);
}

int32_t network_info(int32_t slot) { return page_link().link().info(slot); }

int32_t network_send(int32_t slot, const uint8_t* buffer, int32_t length) {
  return page_link().link().send(slot, buffer, length);
}

int32_t network_forced_heartbeat(int32_t slot) { return page_link().link().forced_heartbeat(slot) ? 1 : 0; }

int64_t network_get_rtt(int32_t slot) { return page_link().link().rtt_ms(slot); }

}  // extern "C"
