#pragma once
// The browser's synchronous key-value storage (localStorage) as the browser
// stores see it, so their rules are tested without a browser. Keys and
// values are UTF-8 text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace poromina::platform {

class BrowserStorage {
 public:
  virtual ~BrowserStorage() = default;

  // False when the page may not keep anything (storage disabled, some
  // private modes): every read is absent and every write fails.
  virtual bool available() const = 0;
  virtual std::optional<std::string> get(std::string_view key) const = 0;
  // False when the browser refused it (storage full or unavailable).
  virtual bool set(std::string_view key, std::string_view value) = 0;
  // Every key that starts with `prefix`, in no particular order.
  virtual std::vector<std::string> keys_with_prefix(std::string_view prefix) const = 0;
};

}  // namespace poromina::platform
