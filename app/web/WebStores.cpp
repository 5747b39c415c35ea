/*
 * Puts the player's two stores behind one interface, with the build flag choosing what stands
 * behind it. The memory variant holds two separate stores and has no keeper. The browser variant
 * wraps a single opened object that supplies both stores and is itself the keeper, so it has to
 * open before the wrapper is built.
 */
#include "app/web/WebStores.h"

#ifdef POROMINA_WEB_MEMORY_PREFS
#include "platform/prefs/MemoryPrefsStore.h"
#else
#include "platform/prefs/BrowserPrefs.h"
#endif

namespace poromina::app {
namespace {

#ifdef POROMINA_WEB_MEMORY_PREFS
// Until the browser's storage is there: a fresh player on every load.
class MemoryStores final : public WebStores {
 public:
  explicit MemoryStores(const platform::LogSink& log) : prefs_(log), masked_(log) {}
  platform::PrefsStore& prefs() override { return prefs_; }
  platform::PrefsStore& masked() override { return masked_; }
  platform::PrefsKeeper* keeper() override { return nullptr; }

 private:
  platform::MemoryPrefsStore prefs_;
  platform::MemoryPrefsStore masked_;
};
#else
class BrowserStores final : public WebStores {
 public:
  explicit BrowserStores(std::unique_ptr<platform::BrowserPrefs> kept) : kept_(std::move(kept)) {}
  platform::PrefsStore& prefs() override { return kept_->prefs(); }
  platform::PrefsStore& masked() override { return kept_->masked(); }
  // The same object that hands out both stores, still owned here, so the pointer must not be used
  // after this BrowserStores is gone.
  platform::PrefsKeeper* keeper() override { return kept_.get(); }

 private:
  std::unique_ptr<platform::BrowserPrefs> kept_;
};
#endif

}  // namespace

std::unique_ptr<WebStores> open_web_stores(platform::LogSink log, std::string* why) {
#ifdef POROMINA_WEB_MEMORY_PREFS
  (void)why;
  if (log) log("the player's stores are kept in memory only in this build");
  return std::make_unique<MemoryStores>(log);
#else
  auto kept = platform::BrowserPrefs::open(std::move(log), why);
  // Stops here because the accessors of BrowserStores dereference `kept_` without a check.
  if (!kept) return nullptr;
  return std::make_unique<BrowserStores>(std::move(kept));
#endif
}

}  // namespace poromina::app
