/*
 * Keeps browser storage in a map that a test can edit, fill up or switch off. The storage object
 * holds just a shared pointer to the entries, so a new one built on them sees what an earlier one
 * wrote. While available is false, reads find nothing although the items are kept; while full is
 * true, reads work and writes fail, even those that would overwrite a key.
 */
#pragma once
// The page's localStorage for tests: the entries outlive each store opened
// on them, and the test can fill it up or take it away.
#include <map>
#include <memory>
#include <string>

#include "platform/prefs/BrowserStorage.h"

namespace poromina::platform::testing {

struct BrowserEntries {
  // The transparent comparator lets find() take a string_view without building a string.
  std::map<std::string, std::string, std::less<>> items;
  bool available = true;
  bool full = false;
  int refused_writes = 0;
};

class FakeBrowserStorage final : public BrowserStorage {
 public:
  explicit FakeBrowserStorage(std::shared_ptr<BrowserEntries> entries) : entries_(std::move(entries)) {}

  bool available() const override { return entries_->available; }
  std::optional<std::string> get(std::string_view key) const override {
    if (!entries_->available) return std::nullopt;
    const auto found = entries_->items.find(key);
    if (found == entries_->items.end()) return std::nullopt;
    return found->second;
  }
  bool set(std::string_view key, std::string_view value) override {
    if (!entries_->available || entries_->full) {
      ++entries_->refused_writes;
      return false;
    }
    entries_->items.insert_or_assign(std::string(key), std::string(value));
    return true;
  }
  std::vector<std::string> keys_with_prefix(std::string_view prefix) const override {
    std::vector<std::string> keys;
    if (!entries_->available) return keys;
    for (const auto& [key, value] : entries_->items) {
      if (key.starts_with(prefix)) keys.push_back(key);
    }
    return keys;
  }

 private:
  std::shared_ptr<BrowserEntries> entries_;
};

}  // namespace poromina::platform::testing
