#pragma once
// The real start scene on the headless backend and the virtual clock, with
// in-memory preferences, the HTTP client and the scripted native link; and a
// status-file server on loopback for it to fetch from.

#include <httplib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/drivers/headless/HeadlessBackend.h"
#include "platform/engine/Engine.h"
#include "platform/http/HttpClient.h"
#include "platform/prefs/MemoryPrefsStore.h"
#include "platform/prefs/PrefsKeeper.h"
#include "platform/settings/Settings.h"
#include "session/SingletonScript.h"
#include "startscene/StartSceneScript.h"
#include "tests/platform/http/TestCertificates.h"
#include "tests/platform/http/TestServer.h"

namespace poromina::testing {

inline constexpr const char* kStatusPath = "/minformation/mossbank11.txt";

// Answers the status path with what the test set, and keeps what it was asked.
class StatusServer {
 public:
  struct Seen {
    std::string query_t;
    std::string query_v;
    std::string accept_language;
  };

  // Plain HTTP without a PKI, HTTPS with one.
  explicit StatusServer(const platform::testing::TestPki* pki = nullptr);
  void serve(int status, std::string body);
  std::string url() const { return server_.url(kStatusPath); }
  std::vector<Seen> seen() const;

 private:
  static std::unique_ptr<httplib::Server> make(const platform::testing::TestPki* pki);

  mutable std::mutex mutex_;
  int status_ = 200;
  std::string body_;
  std::vector<Seen> seen_;
  platform::testing::TestServer server_;
};

// Stands for the files behind the stores: a reason they cannot be read, and
// the save points asked for.
class FakeKeeper final : public platform::PrefsKeeper {
 public:
  const std::string& unreadable_reason() const override { return reason; }
  bool read_only() const override { return false; }
  const std::vector<std::string>& notes() const override { return notes_; }
  void save_point() override { ++save_points; }

  std::string reason;
  int save_points = 0;

 private:
  std::vector<std::string> notes_;
};

struct StoredPlayer {
  std::string name;
  int prefecture = 0;
  int country = 0;
};

struct RigOptions {
  engine::SystemLanguage language = engine::SystemLanguage::Japanese;
  std::string status_url;
  std::string ca_file;
  std::optional<StoredPlayer> player;  // what Prefs hold before the scene starts
  engine::ScreenSize screen{720, 1280};
  platform::PrefsKeeper* keeper = nullptr;  // the files behind the stores; none for memory stores
};

class StartSceneRig {
 public:
  explicit StartSceneRig(const RigOptions& options);

  void step(int frames = 1);
  // Runs frames until `done` holds; the HTTP client works in real time, so
  // the bound is real time too.
  template <class Pred>
  bool run_until(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      step();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  StartSceneScript& scene() const;
  SingletonScript& session() const;
  bool shown(std::string_view name) const { return engine.find(name) != nullptr; }
  // Names of the notice panels under "Canvas", in the order they came.
  std::vector<std::string> panels() const;
  std::string text(std::string_view path) const;
  bool text_set_by_code(std::string_view path) const;
  std::size_t decision_sounds() const;
  std::size_t network_starts() const;

  platform::MemoryPrefsStore prefs;
  platform::MemoryPrefsStore masked;
  platform::Settings settings;
  platform::HttpClient http;
  drivers::HeadlessBackend backend;
  engine::VirtualClock clock;
  engine::Engine engine;
};

}  // namespace poromina::testing
