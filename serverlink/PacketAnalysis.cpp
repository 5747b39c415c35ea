// Decoding of the server's messages: each field's end is tested against the
// message length before it is read, the owning scene and panel are asked
// for, and the values go to the receiver found by its scene object's name.
// Texts are decoded into the link's scratch memory, so a message costs no
// allocation here.

#include <cassert>
#include <cstring>
#include <optional>

#include "common/Constants.h"
#include "common/PacketHeaders.h"
#include "common/Utf8.h"
#include "gamescene/GameSceneScript.h"
#include "platform/engine/Engine.h"
#include "serverlink/GameServerScript.h"
#include "session/SingletonScript.h"
#include "social/CountryRankingScript.h"
#include "social/PrefectureRankingScript.h"
#include "social/RankingScript.h"

namespace poromina {
namespace {

// Panels come and go with the player, so receivers are looked up per message.
template <class T>
T* component_on(const engine::Engine& engine, std::string_view object_name) {
  engine::GameObject* object = engine.find(object_name);
  return object != nullptr ? object->get_component<T>() : nullptr;
}

class Analysis {
 public:
  Analysis(std::span<const std::uint8_t> message, engine::Engine& engine, const SingletonScript* session,
           std::span<char> scratch)
      : message_(message), engine_(engine), session_(session), scratch_(scratch) {}

  int run() {
    if (!fits(2)) return dropped("no complete code");
    code_ = i16(0);
    switch (static_cast<PACK_RECV_HEADER>(*code_)) {
      case PACK_RECV_HEADER::SC_INFORMATION:
        return information();
      case PACK_RECV_HEADER::SC_POPULATION:
        return population();
      case PACK_RECV_HEADER::SC_RANKING:
        return ranking();
      case PACK_RECV_HEADER::SC_PREFECTURE_RANKING:
        return region_ranking<PrefectureRankingScript>("PanelPrefecture", &SingletonScript::prefecture,
                                                        &PrefectureRankingScript::my_prefecture_point);
      case PACK_RECV_HEADER::SC_COUNTRY_RANKING:
        return region_ranking<CountryRankingScript>("PanelCountry", &SingletonScript::country,
                                                     &CountryRankingScript::my_country_point);
      case PACK_RECV_HEADER::SC_SEND_CHAT:
        return chat();
      case PACK_RECV_HEADER::SC_LOGIN_NUM:
        return login_number();
    }
    return 0;  // not a code of ours: ignored, not an error
  }

 private:
  int information() {
    if (!fits(4)) return short_message();
    GameSceneScript* scene = nullptr;
    if (int r = take_game_scene(scene); r != 0) return r;
    const std::int16_t n = i16(2);
    if (n < 0) return dropped("negative text length");
    if (!fits(4 + to_size(n))) return short_message();
    scene->information(text(4, to_size(n)));
    return 0;
  }

  int population() {
    if (!fits(10)) return short_message();
    GameSceneScript* scene = nullptr;
    if (int r = take_game_scene(scene); r != 0) return r;
    const std::uint64_t p = u64(2);
    if (!fits(14)) return short_message();
    const std::uint32_t total_point = u32(10);
    if (!fits(18)) return short_message();
    const std::uint32_t total_rank = u32(14);
    if (!fits(20)) return short_message();
    const std::int16_t lap = i16(18);
    scene->recv_population(p, total_point, total_rank, lap);
    return 0;
  }

  int ranking() {
    RankingScript* panel = nullptr;
    if (int r = take_panel("PanelRanking", panel); r != 0) return r;
    if (!fits(4)) return short_message();
    const std::int16_t type = i16(2);
    if (!fits(8)) return short_message();
    const std::uint32_t myrank = u32(4);
    if (!fits(12)) return short_message();  // the number at 8 is not used
    if (!fits(14)) return short_message();
    const std::int16_t count = i16(12);
    // A peripheral answer starts 11 places above the player, or at the top.
    const std::uint32_t base = myrank >= 12 ? myrank - 11 : 1;
    std::size_t o = 14;
    for (int k = 1; k <= count; ++k) {
      if (!fits(o + 2)) return short_message();
      const std::int16_t m = i16(o);
      if (m < 0) return dropped("negative name length");
      const std::size_t name_end = o + 2 + to_size(m);
      if (!fits(name_end)) return short_message();
      scratch_used_ = 0;  // a name lives only for its row's call
      const std::string_view name = text(o + 2, to_size(m));
      if (!fits(name_end + 4)) return short_message();
      const std::uint32_t point = u32(name_end);
      if (type == Constants::PERIPHERAL) {
        panel->add_node_peripheral(base + static_cast<std::uint32_t>(k) - 1U, myrank, name, point);
      } else if (type == Constants::TOTAL) {
        panel->add_node(static_cast<std::uint32_t>(k), myrank, name, point);
      }
      o = name_end + 4;
    }
    if (type == Constants::PERIPHERAL) panel->move();
    return 0;
  }

  template <class Panel>
  int region_ranking(std::string_view panel_name, std::int16_t SingletonScript::*own_region,
                     void (Panel::*own_line)(std::int16_t, std::int16_t, std::uint32_t)) {
    Panel* panel = nullptr;
    if (int r = take_panel(panel_name, panel); r != 0) return r;
    if (!fits(4)) return short_message();
    const std::int16_t rank = i16(2);
    if (!fits(8)) return short_message();
    const std::uint32_t point = u32(4);
    (panel->*own_line)(rank, session_->*own_region, point);
    if (!fits(10)) return short_message();
    const std::int16_t count = i16(8);
    std::size_t o = 10;
    for (int i = 1; i <= count; ++i) {
      if (!fits(o + 2)) return short_message();
      const std::int16_t number = i16(o);
      if (!fits(o + 6)) return short_message();
      panel->add_node(static_cast<std::int16_t>(i), number, u32(o + 2));
      o += 6;
    }
    return 0;
  }

  int chat() {
    if (!fits(4)) return short_message();
    GameSceneScript* scene = nullptr;
    if (int r = take_game_scene(scene); r != 0) return r;
    const std::size_t a = u16(2);
    if (!fits(4 + a)) return short_message();
    const std::string_view pname = text(4, a);
    if (!fits(8 + a)) return short_message();
    const std::uint32_t rank = u32(4 + a);
    if (!fits(10 + a)) return short_message();
    const std::size_t b = u16(8 + a);
    if (!fits(10 + a + b)) return short_message();
    const std::string_view message = text(10 + a, b);
    if (!fits(12 + a + b)) return short_message();
    const std::size_t c = u16(10 + a + b);
    if (!fits(12 + a + b + c)) return short_message();
    const std::string_view chat_time = text(12 + a + b, c);
    scene->receive_chat(pname, rank, message, chat_time);
    return 0;
  }

  int login_number() {
    if (!fits(6)) return short_message();
    GameSceneScript* scene = nullptr;
    if (int r = take_game_scene(scene); r != 0) return r;
    scene->receive_login_number(u32(2));
    return 0;
  }

  // 0 with the game scene's controller, or the drop result.
  int take_game_scene(GameSceneScript*& scene) {
    if (session_ == nullptr || session_->sstatus != SCENE_STATUS::GAME_SCENE) {
      return dropped("the game scene is not active");
    }
    scene = component_on<GameSceneScript>(engine_, "GameSceneObject");
    return scene != nullptr ? 0 : dropped("the game scene has no controller");
  }

  // 0 with the open panel's controller, or the drop result.
  template <class Panel>
  int take_panel(std::string_view panel_name, Panel*& panel) {
    GameSceneScript* scene = nullptr;
    if (int r = take_game_scene(scene); r != 0) return r;
    if (!scene->is_panel) return dropped("no panel is open");
    panel = component_on<Panel>(engine_, panel_name);
    return panel != nullptr ? 0 : dropped("the answer's panel is not open");
  }

  bool fits(std::size_t end) const { return end <= message_.size(); }
  static std::size_t to_size(std::int16_t non_negative) { return static_cast<std::size_t>(non_negative); }

  std::int16_t i16(std::size_t at) const { return GameServerScript::EndianBitConverterInt16(message_, at); }
  std::uint16_t u16(std::size_t at) const { return GameServerScript::EndianBitConverterUInt16(message_, at); }
  std::uint32_t u32(std::size_t at) const { return GameServerScript::EndianBitConverterUInt32(message_, at); }
  std::uint64_t u64(std::size_t at) const { return GameServerScript::EndianBitConverterUInt64(message_, at); }

  // The text of `length` bytes at `at`, decoded behind the texts decoded so far.
  std::string_view text(std::size_t at, std::size_t length) {
    assert(fits(at + length));
    const std::string_view raw(reinterpret_cast<const char*>(message_.data() + at), length);
    const std::optional<std::string_view> decoded = sanitize_utf8(raw, scratch_.subspan(scratch_used_));
    // The scratch holds three bytes per message byte, and texts do not overlap.
    assert(decoded.has_value());
    scratch_used_ += decoded->size();
    return *decoded;
  }

  int short_message() const { return dropped("shorter than its fields"); }

  int dropped(const char* reason) const {
    engine::Trace& trace = engine_.trace();
    if (trace.enabled()) {
      const engine::Trace::Json code = code_ ? engine::Trace::Json(*code_) : engine::Trace::Json(nullptr);
      trace.emit("analysis_drop", {{"code", code}, {"length", message_.size()}, {"reason", reason}});
    }
    return -1;
  }

  std::span<const std::uint8_t> message_;
  engine::Engine& engine_;
  const SingletonScript* session_ = nullptr;
  std::span<char> scratch_;
  std::size_t scratch_used_ = 0;
  std::optional<std::int16_t> code_;
};

}  // namespace

int GameServerScript::packet_analysis(int pack_data_len) {
  // Nothing past the message is read: a short message (under the two bytes
  // of its code) is malformed, not decoded from what the buffer held before.
  if (pack_data_len > kBufferSize) return -1;  // cannot have come through recv_data
  const std::size_t length = pack_data_len > 0 ? static_cast<std::size_t>(pack_data_len) : 0;
  Analysis analysis(std::span<const std::uint8_t>(recv_data.data(), length), engine(), instance, text_scratch_);
  return analysis.run();
}

}  // namespace poromina
