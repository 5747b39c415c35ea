/*
 * Ties each setting's name to the field it writes and to the check its value must pass, and does
 * the checked write. A caller finds the key by name, converts its input to the type of the key's
 * field and passes it to store_setting. That function writes the field only if passes_check
 * accepts the value, and otherwise explains what was expected. The alternatives of SettingField
 * and SettingValue must stay in the same order, because their indexes are compared and also select
 * the type names.
 */
#include "platform/settings/SettingKeys.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <cmath>
#include <type_traits>
#include <utility>

#include "platform/settings/StatusUrlRule.h"

namespace poromina::platform {
namespace {

// Adding a setting: a field in Settings.h and one line here.
constexpr std::array kKeys = {
    SettingKey{"status_url", &Settings::status_url, SettingCheck::status_url},
    SettingKey{"store_url", &Settings::store_url, SettingCheck::url_or_empty},
    SettingKey{"developer_url", &Settings::developer_url, SettingCheck::url_or_empty},
    SettingKey{"share_link", &Settings::share_link, SettingCheck::url},
    SettingKey{"ad_unit_id", &Settings::ad_unit_id, SettingCheck::none},
    SettingKey{"ad_test_devices", &Settings::ad_test_devices, SettingCheck::none},
    SettingKey{"ad_simulated_fill_rate", &Settings::ad_simulated_fill_rate, SettingCheck::fraction},
    SettingKey{"ad_simulated_show_failure_rate", &Settings::ad_simulated_show_failure_rate, SettingCheck::fraction},
    SettingKey{"ad_simulated_load_seconds", &Settings::ad_simulated_load_seconds, SettingCheck::seconds_or_zero},
    SettingKey{"ad_simulated_video_seconds", &Settings::ad_simulated_video_seconds, SettingCheck::seconds},
    SettingKey{"max_gauge", &Settings::max_gauge, SettingCheck::gauge_maximum},
    SettingKey{"god_time_seconds", &Settings::god_time_seconds, SettingCheck::seconds},
    SettingKey{"legacy_key_file", &Settings::legacy_key_file, SettingCheck::none},
    SettingKey{"ca_file", &Settings::ca_file, SettingCheck::none},
    SettingKey{"http_timeout_seconds", &Settings::http_timeout_seconds, SettingCheck::seconds},
    SettingKey{"local_server_log", &Settings::local_server_log, SettingCheck::log_level},
    SettingKey{"chat_max_bytes", &Settings::chat_max_bytes, SettingCheck::chat_bytes},
    SettingKey{"housead_image_url", &Settings::housead_image_url, SettingCheck::url_or_empty},
    SettingKey{"housead_link_url", &Settings::housead_link_url, SettingCheck::url_or_empty},
};

// The messages in check_description repeat the limits as plain text, so a changed limit needs its
// message changed as well.
constexpr double kMaxSeconds = 3600.0;
// A chat message is one 1448-byte packet: code, length and the text.
constexpr double kMaxChatBytes = 1440.0;

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b))); });
}

// Enough to catch "example.com" or "ftp://..." in a config; the HTTP client
// parses properly when the URL is used.
bool is_web_url(std::string_view text) {
  // Control characters count as spaces here. The unsigned cast keeps bytes from 0x80 up from
  // comparing as negative and being refused.
  const bool has_space =
      std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
  for (std::string_view scheme : {"http://", "https://"}) {
    if (starts_with_ignoring_case(text, scheme)) return text.size() > scheme.size() && !has_space;
  }
  return false;
}

// Each case reads the one alternative its check is meant for, and std::get throws on another. A
// line in kKeys must therefore pair a numeric check with a double field and a URL or log level
// check with a string field.
bool passes_check(SettingCheck check, const SettingValue& value) {
  switch (check) {
    case SettingCheck::none:
      return true;
    case SettingCheck::url:
      return is_web_url(std::get<std::string>(value));
    case SettingCheck::url_or_empty:
      return std::get<std::string>(value).empty() || is_web_url(std::get<std::string>(value));
    case SettingCheck::status_url:
      // The general form is tested first, so is_safe_status_url sees only an empty string or a web
      // URL.
      return passes_check(SettingCheck::url_or_empty, value) && is_safe_status_url(std::get<std::string>(value));
    case SettingCheck::seconds: {
      const double seconds = std::get<double>(value);
      return std::isfinite(seconds) && seconds > 0.0 && seconds <= kMaxSeconds;
    }
    case SettingCheck::seconds_or_zero: {
      const double seconds = std::get<double>(value);
      return std::isfinite(seconds) && seconds >= 0.0 && seconds <= kMaxSeconds;
    }
    case SettingCheck::fraction: {
      const double share = std::get<double>(value);
      return share >= 0.0 && share <= 1.0;  // NaN fails both
    }
    case SettingCheck::gauge_maximum: {
      // Below 5 the god button's draw from 1 to max / 5 would be empty.
      const double n = std::get<double>(value);
      // The range already shuts out NaN and infinity; the last comparison refuses fractions such
      // as 1400.5.
      return n >= 5.0 && n <= 1000000.0 && n == std::floor(n);
    }
    case SettingCheck::log_level: {
      const std::string& level = std::get<std::string>(value);
      return level == "error" || level == "warning" || level == "info";
    }
    case SettingCheck::chat_bytes: {
      const double bytes = std::get<double>(value);
      return std::isfinite(bytes) && bytes >= 1.0 && bytes <= kMaxChatBytes && std::floor(bytes) == bytes;
    }
  }
  return false;
}

// The text for a refused value. status_url shares the wording of url_or_empty because
// store_setting has a separate message for refused plain http.
std::string check_description(SettingCheck check) {
  switch (check) {
    case SettingCheck::none:
      return "";
    case SettingCheck::url:
      return "expected an http or https URL";
    case SettingCheck::url_or_empty:
      return "expected an http or https URL, or \"\"";
    case SettingCheck::status_url:
      return "expected an http or https URL, or \"\"";
    case SettingCheck::seconds:
      return "expected seconds above 0 and at most 3600";
    case SettingCheck::seconds_or_zero:
      return "expected seconds from 0 to 3600";
    case SettingCheck::fraction:
      return "expected a number from 0 to 1";
    case SettingCheck::gauge_maximum:
      return "expected a whole number from 5 to 1000000";
    case SettingCheck::log_level:
      return "expected \"error\", \"warning\" or \"info\"";
    case SettingCheck::chat_bytes:
      return "expected a whole number of bytes from 1 to 1440";
  }
  return "";
}

}  // namespace

std::span<const SettingKey> setting_keys() { return kKeys; }

const SettingKey* find_setting_key(std::string_view name) {
  const auto found = std::find_if(kKeys.begin(), kKeys.end(), [&](const SettingKey& key) { return key.name == name; });
  // The pointer leads into the constant table, so it stays valid for the whole run and must not be
  // freed. Null means that no key has exactly this name; case matters.
  return found == kKeys.end() ? nullptr : &*found;
}

std::string_view expected_type(const SettingKey& key) {
  // The order follows the alternatives of SettingField: index 0 is the string, 1 the double, 2 the
  // list.
  constexpr std::array<std::string_view, 3> kNames = {"a string", "a number", "an array of strings"};
  return kNames.at(key.field.index());
}

bool store_setting(const SettingKey& key, SettingValue value, Settings* settings, std::string* problem) {
  // With NDEBUG the assert is gone, and a value of the wrong type makes std::get throw instead.
  assert(value.index() == key.field.index() && "the reader converts to the key's type first");
  if (!passes_check(key.check, value)) {
    // A value that passes as a URL but failed as a status URL can only have been refused by
    // is_safe_status_url. Something like "example.com" fails both and gets the general text.
    const bool plain_http = key.check == SettingCheck::status_url && passes_check(SettingCheck::url, value);
    *problem = plain_http ? "plain http is refused except to a loopback host: the status file says which server "
                            "players join, so it must come over https"
                          : check_description(key.check);
    return false;
  }
  // The type of the member pointer selects the alternative to take from value: for max_gauge it is
  // a double. This point is reached only after the check, so a refused value leaves settings
  // unchanged.
  std::visit(
      [&](auto member) {
        using Field = std::remove_reference_t<decltype(settings->*member)>;
        settings->*member = std::move(std::get<Field>(value));
      },
      key.field);
  return true;
}

}  // namespace poromina::platform
