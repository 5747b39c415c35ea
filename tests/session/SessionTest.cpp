/*
 * Checks what the session object loads, creates and writes back when it starts, using two separate
 * preference stores, masked and plain. A test puts values into the stores first, because the
 * session reads them as it starts, and then compares the session's fields with what the stores
 * hold. With empty stores a new identity is made. The later tests cover the single instance and
 * its life across scene loads.
 */
#include <gtest/gtest.h>

#include <regex>

#include "serverlink/GameServerScript.h"
#include "session/PersistedKeys.h"
#include "tests/support/SessionFixture.h"

namespace poromina {
namespace {

class Session : public testing::SessionFixture {};

// The form of a random (version 4) guid in lower case: the third group starts with 4 and the
// fourth with 8, 9, a or b.
bool looks_like_guid(const std::string& s) {
  static const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  return std::regex_match(s, form);
}

TEST_F(Session, NewInstallationMakesAnIdentityWithAFullishGauge) {
  SingletonScript& s = start_session();
  EXPECT_TRUE(looks_like_guid(s.guid)) << s.guid;
  EXPECT_EQ(s.current_lap.get(), 0);
  EXPECT_EQ(s.gauge.get(), 1300);
  EXPECT_EQ(s.pname, "");
  EXPECT_EQ(s.prefecture, 0);
  EXPECT_EQ(s.country, 0);
  EXPECT_EQ(s.ranking_type, 1);
  // The default of -1 tells a stored 0 from a key that was never written.
  EXPECT_EQ(masked.get_int(keys::kLap, -1), 0);
  EXPECT_EQ(masked.get_int(keys::kGauge, -1), 1300);
  EXPECT_EQ(masked.get_string(keys::kGuid, ""), s.guid);
  EXPECT_EQ(masked.get_int(keys::kUpdateVersion11Flag, 0), 1);
  EXPECT_FALSE(plain.has_key(keys::kLap)) << "the stores are kept apart";

  // The server link starts in the first frame and hands the identity to the link.
  const auto calls = link().calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].name, "network_init");
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"0", s.guid, "", "11"}));
  ASSERT_GE(events("log").size(), 2u);
  EXPECT_EQ(events("log")[0]["text"], "recv_data[] size is = 1448");
  EXPECT_EQ(events("log")[1]["text"], "send_data[] size is = 1448");
}

TEST_F(Session, LaterStartLoadsWhatWasStored) {
  // With this flag at 1 the start counts as a later one, and the values below are loaded instead
  // of being set up anew.
  masked.set_int(keys::kUpdateVersion11Flag, 1);
  masked.set_int(keys::kLap, 3);
  masked.set_int(keys::kGauge, 512);
  masked.set_string(keys::kGuid, "0b1c2d3e-4f50-4617-8829-3a4b5c6d7e8f");
  plain.set_string(keys::kName, "ごぶ");
  plain.set_int(keys::kPrefecture, 13);
  plain.set_int(keys::kCountry, 1);
  SingletonScript& s = start_session();
  EXPECT_EQ(s.current_lap.get(), 3);
  EXPECT_EQ(s.gauge.get(), 512);
  EXPECT_EQ(s.guid, "0b1c2d3e-4f50-4617-8829-3a4b5c6d7e8f");
  EXPECT_EQ(s.pname, "ごぶ");
  EXPECT_EQ(s.prefecture, 13);
  EXPECT_EQ(s.country, 1);
}

// The flag is set but no guid is stored. The gauge goes with the identity, so the stored 7 gives
// way to 1300, while name, prefecture and country stay.
TEST_F(Session, LaterStartWithoutIdentityGetsANewOneAndKeepsSettings) {
  masked.set_int(keys::kUpdateVersion11Flag, 1);
  masked.set_int(keys::kGauge, 7);
  plain.set_string(keys::kName, "Taro");
  plain.set_int(keys::kPrefecture, 48);
  plain.set_int(keys::kCountry, 5);
  SingletonScript& s = start_session();
  EXPECT_TRUE(looks_like_guid(s.guid));
  EXPECT_EQ(masked.get_string(keys::kGuid, ""), s.guid);
  EXPECT_EQ(s.gauge.get(), 1300);
  EXPECT_EQ(masked.get_int(keys::kGauge, 0), 1300);
  EXPECT_EQ(s.pname, "Taro");
  EXPECT_EQ(s.prefecture, 48);
  EXPECT_EQ(s.country, 5);
}

// Stores hold 32-bit numbers and the fields 16-bit ones. 65541 keeps its low 16 bits, 5; 40000 has
// the sign bit set and reads as 40000 - 65536 = -25536.
TEST_F(Session, SixteenBitValuesTakeTheLowBitsOfWhatIsStored) {
  struct Case {
    int stored;
    std::int16_t lap;
  } cases[] = {{65536 + 5, 5}, {40000, -25536}, {-1, -1}, {32767, 32767}};
  for (const Case& c : cases) {
    masked.set_int(keys::kUpdateVersion11Flag, 1);
    masked.set_int(keys::kLap, c.stored);
    plain.set_int(keys::kPrefecture, c.stored);
    plain.set_int(keys::kCountry, c.stored);
    SingletonScript& s = SingletonScript::Instance(engine);
    EXPECT_EQ(s.current_lap.get(), c.lap) << c.stored;
    EXPECT_EQ(s.prefecture, c.lap) << c.stored;
    EXPECT_EQ(s.country, c.lap) << c.stored;
    // Session and server link are two objects, and both have to go before the next round. The step
    // lets the removal take effect; with the old instance still set, Instance would hand it out
    // again and the new stored values would not be read.
    engine.destroy(s.game_object());
    engine.destroy(s.game_server->game_object());
    step();
    ASSERT_EQ(SingletonScript::mInstance, nullptr);
  }
}

TEST_F(Session, InstanceAlwaysGivesTheOneObject) {
  SingletonScript* first = &SingletonScript::Instance(engine);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(&SingletonScript::Instance(engine), first);
  step();
  // The step comes first so that a second server link, had one been made, would show up here and
  // in the network_init count.
  EXPECT_EQ(engine.find_all_with_tag("Untagged").size(), 2u) << "one session object, one server link";
  EXPECT_NE(engine.find("GameServerScript"), nullptr);
  EXPECT_EQ(first->game_server, engine.find("GameServerScript")->get_component<GameServerScript>());
  EXPECT_EQ(link().count_calls("network_init"), 1u);
}

TEST_F(Session, SurvivesSceneLoads) {
  // Empty scenes, so that the load alone could remove the session's objects.
  engine.register_scene("a", [](engine::Engine&) {});
  engine.register_scene("b", [](engine::Engine&) {});
  engine.load_first_scene("a");
  SingletonScript* s = &start_session();
  engine.load_scene("b");
  // The new scene is checked after a step, which carries out the requested load.
  step();
  EXPECT_EQ(engine.scene_name(), "b");
  EXPECT_EQ(SingletonScript::mInstance, s);
  EXPECT_NE(engine.find("GameServerScript"), nullptr);
}

}  // namespace
}  // namespace poromina
