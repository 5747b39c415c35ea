/*
 * Turns one received message into a list of strings that a test can compare. A test first sets up
 * the scene with enter_game_scene and open_panel, which put recording receivers on engine objects.
 * analyse then places the bytes in the link's receive buffer and runs packet_analysis, and the
 * receiver that gets called appends a line such as "add_node|1|5|a|10". The receivers made here
 * share one list, so it also keeps the order of calls across them.
 */
#pragma once
// An engine with the session and its server link started against the
// scripted link, and receivers that write every call they get into `calls`.

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gamescene/GameSceneScript.h"
#include "linkwell/scripted/ScriptedLink.h"
#include "platform/engine/Engine.h"
#include "serverlink/GameServerScript.h"
#include "session/SingletonScript.h"
#include "social/CountryRankingScript.h"
#include "social/PrefectureRankingScript.h"
#include "social/RankingScript.h"
#include "tests/serverlink/MessageBytes.h"
#include "tests/support/SessionRig.h"

namespace poromina::test {

using Calls = std::vector<std::string>;

// The bar is added only once `out` holds something. Empty parts after the first therefore still
// show: "receive_chat", "", "0", "", "" gives "receive_chat||0||". An empty first part would leave
// no trace, so the receivers put the call's name first.
inline std::string join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "|") + p;
  return out;
}

// long long holds every int16 and uint32 value, so 4000000000 does not come out negative.
inline std::string n(long long value) { return std::to_string(value); }

class RecordingGameScene final : public GameSceneScript {
 public:
  explicit RecordingGameScene(Calls& calls) : calls_(calls) {}
  void information(std::string_view message) override { calls_.push_back(join({"information", std::string(message)})); }
  void recv_population(std::uint64_t p, std::uint32_t total_point, std::uint32_t total_rank,
                       std::int16_t lap) override {
    // `p` is an unsigned 64-bit value and skips n, which would turn anything above the long long
    // range negative.
    calls_.push_back(join({"recv_population", std::to_string(p), n(total_point), n(total_rank), n(lap)}));
  }
  void receive_chat(std::string_view pname, std::uint32_t rank, std::string_view message,
                    std::string_view time_stamp) override {
    calls_.push_back(join({"receive_chat", std::string(pname), n(rank), std::string(message), std::string(time_stamp)}));
  }
  void receive_login_number(std::uint32_t number) override {
    calls_.push_back(join({"receive_login_number", n(number)}));
  }

 private:
  Calls& calls_;
};

class RecordingRanking final : public RankingScript {
 public:
  explicit RecordingRanking(Calls& calls) : calls_(calls) {}
  void add_node(std::uint32_t rank, std::uint32_t myrank, std::string_view name, std::uint32_t point) override {
    calls_.push_back(join({"add_node", n(rank), n(myrank), std::string(name), n(point)}));
  }
  void add_node_peripheral(std::uint32_t rank, std::uint32_t myrank, std::string_view name,
                           std::uint32_t point) override {
    calls_.push_back(join({"add_node_peripheral", n(rank), n(myrank), std::string(name), n(point)}));
  }
  void move() override { calls_.push_back("move"); }

 private:
  Calls& calls_;
};

class RecordingPrefectureRanking final : public PrefectureRankingScript {
 public:
  explicit RecordingPrefectureRanking(Calls& calls) : calls_(calls) {}
  void my_prefecture_point(std::int16_t rank, std::int16_t prefecture, std::uint32_t point) override {
    calls_.push_back(join({"my_prefecture_point", n(rank), n(prefecture), n(point)}));
  }
  void add_node(std::int16_t rank, std::int16_t prefecture, std::uint32_t point) override {
    // Labelled apart from RankingScript's add_node, so the list shows which kind of panel was
    // called.
    calls_.push_back(join({"prefecture_node", n(rank), n(prefecture), n(point)}));
  }

 private:
  Calls& calls_;
};

class RecordingCountryRanking final : public CountryRankingScript {
 public:
  explicit RecordingCountryRanking(Calls& calls) : calls_(calls) {}
  void my_country_point(std::int16_t rank, std::int16_t country, std::uint32_t point) override {
    calls_.push_back(join({"my_country_point", n(rank), n(country), n(point)}));
  }
  void add_node(std::int16_t rank, std::int16_t country, std::uint32_t point) override {
    calls_.push_back(join({"country_node", n(rank), n(country), n(point)}));
  }

 private:
  Calls& calls_;
};

class LinkHarness {
 public:
  engine::Engine& engine() { return rig_.engine(); }
  SingletonScript& session() { return rig_.session(); }
  GameServerScript& link() { return rig_.link(); }

  // The game scene with its controller; a panel flag as the scene has it.
  RecordingGameScene& enter_game_scene(bool panel_open) {
    // Sets the status as well, so a test for another scene must change sstatus after this call.
    session().sstatus = SCENE_STATUS::GAME_SCENE;
    RecordingGameScene& scene = engine().create_object("GameSceneObject").add_component<RecordingGameScene>(calls);
    scene.is_panel = panel_open;
    return scene;
  }

  template <class Panel>
  engine::GameObject& open_panel(std::string name) {
    // Panel needs a constructor that takes Calls&. The scene's is_panel flag is left alone, so
    // flag and panel object can disagree on purpose.
    engine::GameObject& panel = engine().create_object(std::move(name));
    panel.add_component<Panel>(calls);
    return panel;
  }

  // The message as the drain loop leaves it: in recv_data, with its length.
  int analyse(const Bytes& message) { return analyse(message, static_cast<int>(message.size())); }
  // Copies the whole message whatever `length` says: a cut length leaves the later bytes in the
  // buffer, and 0 or a negative length reaches packet_analysis unchanged. The message must fit in
  // recv_data, as memcpy checks nothing.
  int analyse(const Bytes& message, int length) {
    std::memcpy(link().recv_data.data(), message.data(), message.size());
    return link().packet_analysis(length);
  }

  // Declared before rig_ and so destroyed after it, because the receivers hold references to this
  // list.
  Calls calls;
  std::vector<std::string> log;

 private:
  // After `log`, which its sink writes to.
  testing::SessionRig rig_{[this](engine::Engine& e) {
    // The scripted link is one shared instance; without the reset, messages and sends from an
    // earlier test could show up in this one.
    linkwell::scripted::ScriptedLink::instance().reset();
    e.add_log_sink([this](std::string_view text) { log.emplace_back(text); });
  }};
};

}  // namespace poromina::test
