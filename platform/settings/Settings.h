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
  // The store page (update-required panel) and the developer page; empty
  // until a release's settings name them.
  std::string store_url{};
  std::string developer_url{};
  std::string share_link{"https://poromina.page.link/goblins"};
  // The rewarded video advert unit; the default is the simulated provider's
  // own, so a build without a config asks no outside service.
  std::string ad_unit_id{"poromina-simulated/rewarded"};
  std::vector<std::string> ad_test_devices{};
  // The simulated provider: share of loads filled, share of shows that fail,
  // delay of a load and length of the video's countdown.
  double ad_simulated_fill_rate{1.0};
  double ad_simulated_show_failure_rate{0.0};
  double ad_simulated_load_seconds{1.0};
  double ad_simulated_video_seconds{5.0};
  // The god gauge's maximum (the god button's chance per kill is 1 in
  // max_gauge / 5) and the length of god mode.
  double max_gauge{1400.0};
  double god_time_seconds{25.0};
  // The key file for values that earlier versions kept encrypted; empty
  // means the one shipped with the client.
  std::string legacy_key_file{};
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
