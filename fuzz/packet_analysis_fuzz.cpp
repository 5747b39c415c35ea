// Feeds arbitrary messages through the server link's message analysis with
// the game scene active and every ranking panel open, so each code reaches
// its decoder. Besides the sanitizers' checks it traps when:
//   - the result is neither 0 nor -1,
//   - a text handed on is not well-formed UTF-8,
//   - anything depends on the bytes after the message: each input is
//     analysed twice, once with 00 and once with FF behind it, and the two
//     results and call records must match.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/Utf8.h"
#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"
#include "serverlink/GameServerScript.h"
#include "session/SingletonScript.h"
#include "social/CountryRankingScript.h"
#include "social/PrefectureRankingScript.h"
#include "social/RankingScript.h"
#include "tests/support/SessionRig.h"

namespace poromina::fuzz {
namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "packet_analysis_fuzz: %s\n", what);
  __builtin_trap();
}

// Receivers append every call to one record; texts are checked on the way.
class Record {
 public:
  void clear() { calls_.clear(); }
  const std::string& calls() const { return calls_; }

  void call(const char* name) { (calls_ += name) += ';'; }
  void number(std::uint64_t value) { (calls_ += std::to_string(value)) += ','; }
  void text(std::string_view value) {
    check_well_formed(value);
    (calls_ += value) += ',';
  }

 private:
  void check_well_formed(std::string_view value) {
    scratch_.resize(utf8_sanitized_capacity(value.size()));
    const auto again = sanitize_utf8(value, scratch_);
    if (!again || *again != value) fail("a text handed on is not well-formed UTF-8");
  }

  std::string calls_;
  std::vector<char> scratch_;
};

class Scene final : public GameSceneScript {
 public:
  explicit Scene(Record& r) : r_(r) {}
  void information(std::string_view message) override {
    r_.call("information");
    r_.text(message);
  }
  void recv_population(std::uint64_t p, std::uint32_t tp, std::uint32_t tr, std::int16_t lap) override {
    r_.call("recv_population");
    for (std::uint64_t v : {p, std::uint64_t{tp}, std::uint64_t{tr}, static_cast<std::uint64_t>(lap)}) r_.number(v);
  }
  void receive_chat(std::string_view pname, std::uint32_t rank, std::string_view message,
                    std::string_view time_stamp) override {
    r_.call("receive_chat");
    r_.text(pname);
    r_.number(rank);
    r_.text(message);
    r_.text(time_stamp);
  }
  void receive_login_number(std::uint32_t number) override {
    r_.call("receive_login_number");
    r_.number(number);
  }

 private:
  Record& r_;
};

class Ranking final : public RankingScript {
 public:
  explicit Ranking(Record& r) : r_(r) {}
  void add_node(std::uint32_t rank, std::uint32_t myrank, std::string_view name, std::uint32_t point) override {
    row("add_node", rank, myrank, name, point);
  }
  void add_node_peripheral(std::uint32_t rank, std::uint32_t myrank, std::string_view name,
                           std::uint32_t point) override {
    row("add_node_peripheral", rank, myrank, name, point);
  }
  void move() override { r_.call("move"); }

 private:
  void row(const char* name, std::uint32_t rank, std::uint32_t myrank, std::string_view text, std::uint32_t point) {
    r_.call(name);
    r_.number(rank);
    r_.number(myrank);
    r_.text(text);
    r_.number(point);
  }
  Record& r_;
};

void region_line(Record& r, const char* name, std::int16_t rank, std::int16_t region, std::uint32_t point) {
  r.call(name);
  r.number(static_cast<std::uint64_t>(rank));
  r.number(static_cast<std::uint64_t>(region));
  r.number(point);
}

class Prefecture final : public PrefectureRankingScript {
 public:
  explicit Prefecture(Record& r) : r_(r) {}
  void my_prefecture_point(std::int16_t rank, std::int16_t prefecture, std::uint32_t point) override {
    region_line(r_, "my_prefecture_point", rank, prefecture, point);
  }
  void add_node(std::int16_t rank, std::int16_t prefecture, std::uint32_t point) override {
    region_line(r_, "prefecture_node", rank, prefecture, point);
  }

 private:
  Record& r_;
};

class Country final : public CountryRankingScript {
 public:
  explicit Country(Record& r) : r_(r) {}
  void my_country_point(std::int16_t rank, std::int16_t country, std::uint32_t point) override {
    region_line(r_, "my_country_point", rank, country, point);
  }
  void add_node(std::int16_t rank, std::int16_t country, std::uint32_t point) override {
    region_line(r_, "country_node", rank, country, point);
  }

 private:
  Record& r_;
};

// The engine with the session, its started link, the game scene and the
// three ranking panels, made once for the whole run.
class World {
 public:
  World() {
    SingletonScript& session = rig_.session();
    link_ = &rig_.link();
    session.sstatus = SCENE_STATUS::GAME_SCENE;
    session.prefecture = 13;
    session.country = 1;
    rig_.engine().create_object("GameSceneObject").add_component<Scene>(record_).is_panel = true;
    rig_.engine().create_object("PanelRanking").add_component<Ranking>(record_);
    rig_.engine().create_object("PanelPrefecture").add_component<Prefecture>(record_);
    rig_.engine().create_object("PanelCountry").add_component<Country>(record_);
  }

  void run(const std::uint8_t* data, std::size_t size) {
    // The drain loop never passes more than the buffer holds.
    const std::size_t length = std::min(size, link_->recv_data.size());
    const int with_zeros = analyse(data, length, 0x00);
    const std::string calls_with_zeros = record_.calls();
    const int with_ones = analyse(data, length, 0xFF);
    if (with_zeros != 0 && with_zeros != -1) fail("the result is neither 0 nor -1");
    if (with_zeros != with_ones || calls_with_zeros != record_.calls()) {
      fail("the bytes after the message changed the analysis");
    }
  }

 private:
  int analyse(const std::uint8_t* data, std::size_t length, std::uint8_t filler) {
    record_.clear();
    link_->recv_data.fill(filler);
    if (length > 0) std::memcpy(link_->recv_data.data(), data, length);
    return link_->packet_analysis(static_cast<int>(length));
  }

  Record record_;
  testing::SessionRig rig_;
  GameServerScript* link_ = nullptr;
};

}  // namespace
}  // namespace poromina::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static poromina::fuzz::World world;
  world.run(data, size);
  return 0;
}
