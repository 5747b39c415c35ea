#pragma once
// The page's window.localStorage behind BrowserStorage (the browser build
// only). Every call catches what the browser throws: a disabled storage or a
// full one is an answer, never an exception across the wasm.
#include "platform/prefs/BrowserStorage.h"

namespace poromina::platform {

class LocalStorage final : public BrowserStorage {
 public:
  bool available() const override;
  std::optional<std::string> get(std::string_view key) const override;
  bool set(std::string_view key, std::string_view value) override;
  std::vector<std::string> keys_with_prefix(std::string_view prefix) const override;
};

}  // namespace poromina::platform
