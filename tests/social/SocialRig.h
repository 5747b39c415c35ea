#pragma once
// A game scene reduced to what the social panels reach: "Canvas",
// "GameSceneObject" with its controller, the sound objects and the social
// templates, with the session made and the link authenticated.

#include <string>
#include <vector>

#include "app/SocialTemplates.h"
#include "gamescene/GameSceneScript.h"
#include "serverlink/GameServerScript.h"
#include "tests/serverlink/MessageBytes.h"
#include "platform/settings/Settings.h"
#include "tests/support/SessionFixture.h"
#include "tests/support/TempFolder.h"

namespace poromina::testing {

// First among the bases, so the folder exists before the engine is made with it.
struct SocialDataFolder {
  TempFolder data{"poromina-social"};
};

class SocialRig : public SocialDataFolder, public SessionFixture {
 protected:
  explicit SocialRig(engine::EngineConfig config = {});

  // The chat panel, its countdown text, both chat labels and the log's scroll
  // view, wired into the controller as the game scene does.
  void add_chat();

  // A copy of `panel` under "Canvas", as the game scene's openers make it, started.
  engine::GameObject& open(const engine::Template* panel);
  // One server message, drained by the next frame.
  void deliver(const test::Bytes& message);
  // The rows of a list's content: "TextRank|TextName|TextPoint" each.
  std::vector<std::string> rows(const engine::GameObject& content) const;
  bool red(const engine::GameObject& row, const char* child) const;
  std::string text_of(const engine::GameObject& parent, const char* child) const;
  std::size_t sounds(const std::string& object_name) const;

  platform::Settings settings;
  SingletonScript* session = nullptr;
  GameSceneScript* game_scene = nullptr;
  app::SocialTemplates templates;
  engine::GameObject* canvas = nullptr;
};

// A ranking answer: type, the player's rank, and (name, points) rows.
test::Bytes ranking_answer(std::int16_t type, std::uint32_t myrank,
                           const std::vector<std::pair<std::string, std::uint32_t>>& rows);
// A prefecture (103) or country (104) answer: own rank and points, then (code, points) rows.
test::Bytes area_answer(std::uint16_t code, std::int16_t rank, std::uint32_t point,
                        const std::vector<std::pair<std::int16_t, std::uint32_t>>& rows);

}  // namespace poromina::testing
