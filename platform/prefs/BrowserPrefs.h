#pragma once
// The preference stores of the browser build, in the page's storage. Opened
// so that damage never turns into a new player: a secret that is missing or
// damaged while masked entries exist is refused, never made anew (that would
// leave the player's identity unreadable for good), and the stores are then
// empty stand-ins that never touch the storage. A page without storage, or
// storage that is full, plays on: writes fail and are reported once.
#include <memory>
#include <string>
#include <vector>

#include "platform/LogSink.h"
#include "platform/prefs/BrowserMaskedStore.h"
#include "platform/prefs/BrowserPlainStore.h"
#include "platform/prefs/BrowserStorage.h"
#include "platform/prefs/BrowserStoreCheck.h"
#include "platform/prefs/BrowserWrites.h"
#include "platform/prefs/MemoryPrefsStore.h"
#include "platform/prefs/PrefsKeeper.h"

namespace poromina::platform {

class BrowserPrefs final : public PrefsKeeper {
 public:
  // On the page's localStorage (the browser build only). nullptr with *why
  // only when the storage was written by a newer version.
  static std::unique_ptr<BrowserPrefs> open(LogSink log, std::string* why);
  // On any storage; the masked store seals with the build's MaskCipher.
  static std::unique_ptr<BrowserPrefs> open_on(std::unique_ptr<BrowserStorage> storage, LogSink log,
                                               std::string* why);

  PrefsStore& prefs();
  PrefsStore& masked();

  const std::string& unreadable_reason() const override { return unreadable_; }
  bool read_only() const override { return read_only_; }
  const std::vector<std::string>& notes() const override { return notes_; }
  // Each write reaches the storage as it is made; this renews the recovery copy.
  void save_point() override;

 private:
  BrowserPrefs(std::unique_ptr<BrowserStorage> storage, LogSink log);
  // The secret to seal with, made for a new installation; unreadable_ when refused.
  std::optional<MaskSecret> find_or_make_secret();
  bool mend_or_give_up(const BrowserStoreCheck& stores);
  void note(std::string line);

  std::unique_ptr<BrowserStorage> storage_;
  LogSink log_;
  BrowserWrites writes_;
  std::unique_ptr<BrowserPlainStore> plain_;
  std::unique_ptr<BrowserMaskedStore> masked_;
  MemoryPrefsStore stand_in_plain_;
  MemoryPrefsStore stand_in_masked_;
  std::string unreadable_;
  bool read_only_ = false;
  bool copy_failure_reported_ = false;
  std::vector<std::string> notes_;
};

}  // namespace poromina::platform
