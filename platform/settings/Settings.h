#pragma once
#include <string>
#include <vector>

namespace poromina::platform {

// The client's endpoints and tunables. Every field has its default here; a
// config file and the command line override them key by key (SettingKeys.cpp
// lists the keys).
struct Settings {
  // Where the game asks for the shared world's status; empty means the
  // embedded local server.
  std::string status_url{};
  std::string store_url{"https://play.google.com/store/apps/details?id=jp.poromina.goblins"};
  std::string developer_url{"https://poromina.jp/"};
  std::string share_link{"https://poromina.page.link/goblins"};
  // Google's published sample banner unit, so that a build without a config
  // never requests live adverts.
  std::string ad_unit_id{"ca-app-pub-3940256099942544/5224354917"};
  std::vector<std::string> ad_test_devices{};
  // Extra PEM bundle of trusted CAs; empty means the system store only.
  std::string ca_file{};
  double http_timeout_seconds{10.0};
  // How much the embedded local server logs: "error", "warning" or "info".
  std::string local_server_log{"warning"};
  // The longest chat line the input takes, in bytes of UTF-8: the reference
  // server's limit, so a typed line is never refused there.
  double chat_max_bytes{400.0};
  // The house advert's picture (PNG or JPEG) and a text file whose first
  // line is the link the button opens; both empty: no house advert.
  std::string housead_image_url{};
  std::string housead_link_url{};

  bool operator==(const Settings&) const = default;
};

}  // namespace poromina::platform
