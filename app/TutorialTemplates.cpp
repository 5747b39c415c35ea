// The tutorial panels. Each has the children "Text" and "Button" (with its
// "Text"), which the English texts replace by the panel's name, and an
// "Arrow" toward what a tour panel explains. The texts here are Japanese.

#include "app/TutorialTemplates.h"

#include <functional>
#include <optional>
#include <string>

#include "app/SceneParts.h"
#include "platform/engine/ui/RectTransform.h"
#include "tutorial/TutorialArrowScript.h"
#include "tutorial/TutorialScript.h"

namespace poromina::app {
namespace {

constexpr engine::Vec2 kPanelSize{620.0f, 540.0f};
constexpr engine::Vec2 kTextSize{570.0f, 360.0f};
constexpr engine::Vec2 kButtonSize{240.0f, 90.0f};
constexpr engine::Vec2 kArrowSize{50.0f, 80.0f};
// Labels of the panels whose button keeps its own text in English must read in both.
constexpr const char* kNext = "次へ";
constexpr const char* kClose = "OK";

// A tour panel about the top of the screen sits high, one about the button
// row low, so its arrow is short; the others sit in the middle.
constexpr float kHigh = 90.0f;
constexpr float kLow = -100.0f;

// Where an arrow's tip goes, in canvas units: inside what the panel
// explains (the frames of the kills and the rank, the population's digits,
// the god gauge, the ranking buttons of either row).
// The panel starts with its arrow there; the arrow then follows its target
// (`aim`: the tip's point in the target, fractions of its size) wherever
// the screen's layout moved it.
struct Pointing {
  engine::Vec2 tip;
  bool up;
  const char* target;
  engine::Vec2 aim;
};
constexpr engine::Vec2 kInFrame{0.5f, 0.4f};
constexpr engine::Vec2 kInRowButton{0.5f, 0.8f};
constexpr Pointing kAtKills{{-170.0f, 515.0f}, true, "Canvas/PanelPopulation/ImageTotalPoint", kInFrame};
constexpr Pointing kAtRank{{170.0f, 515.0f}, true, "Canvas/PanelPopulation/ImageTotalRanking", kInFrame};
constexpr Pointing kAtPopulation{{0.0f, 574.0f}, true, "Canvas/PanelPopulation/TextPopulation", {0.5f, 0.2f}};
constexpr Pointing kAtGodGauge{{-220.0f, 465.0f}, true, "Canvas/GodMeterBackground", {0.5f, 0.6f}};
constexpr float kRowTipY = -545.0f;
constexpr Pointing kAtCrownJp{{-280.0f, kRowTipY}, false, "Canvas/ButtonCrown", kInRowButton};
constexpr Pointing kAtCrownEn{{-210.0f, kRowTipY}, false, "Canvas/ButtonCrownEn", kInRowButton};
constexpr Pointing kAtCountryJp{{-140.0f, kRowTipY}, false, "Canvas/ButtonCountry", kInRowButton};
constexpr Pointing kAtCountryEn{{-70.0f, kRowTipY}, false, "Canvas/ButtonCountryEn", kInRowButton};
constexpr Pointing kAtPrefecture{{0.0f, kRowTipY}, false, "Canvas/ButtonPrefecture", kInRowButton};

struct PanelLook {
  const char* name;
  const char* text;
  const char* label;
  void (TutorialScript::*handler)();
  std::optional<Pointing> arrow;
};

float panel_y(const PanelLook& look) {
  if (!look.arrow) return 0.0f;
  return look.arrow->up ? kHigh : kLow;
}

void add_arrow(engine::GameObject& root, const Pointing& at, float y) {
  const float half = kArrowSize.y / 2.0f;
  const engine::Vec2 centre{at.tip.x, at.tip.y - y + (at.up ? -half : half)};
  engine::GameObject& arrow = make_image(root, "Arrow", centre, kArrowSize, at.up ? "tutorial_arrow_up" : "tutorial_arrow")
                                  .game_object();
  auto& follow = arrow.add_component<TutorialArrowScript>();
  follow.target = at.target;
  follow.aim = at.aim;
  follow.points_up = at.up;
}

engine::Template tutorial_panel(PanelLook look, std::function<void(TutorialScript&)> wire_next = nullptr) {
  return {look.name, [look, wire_next](engine::GameObject& root) {
            const float y = panel_y(look);
            root.set_local_position({0.0f, y, 0.0f});
            root.add_component<engine::RectTransform>().set_size(kPanelSize);
            root.get_component<engine::RectTransform>()->set_raycast_target(true);
            root.add_component<engine::Image>("tutorial_panel");
            make_text(root, "Text", {0.0f, 50.0f}, kTextSize, look.text, 28).set_role(engine::TextRole::Body);
            if (look.arrow) add_arrow(root, *look.arrow, y);
            auto& script = root.add_component<TutorialScript>();
            if (wire_next) wire_next(script);
            const auto handler = look.handler;
            make_button(root, "Button", {0.0f, -200.0f}, kButtonSize, look.label).add_listener([&script, handler] {
              (script.*handler)();
            });
          }};
}

}  // namespace

TutorialPanels make_tutorial_templates(TemplateHolder& holder) {
  using T = TutorialScript;
  // Made from the last panel back, so each one can point at the panels after it.
  const engine::Template* p8 = &holder.keep(tutorial_panel(
      {"PanelTutorial8",
       "ゴブリンを退治すると、この神ゲージがたまっていきます。\n\n神ゲージが満タンになると、一時的に神の力を使えるようになります。",
       kNext, &T::tutorial8_finished, kAtGodGauge}));
  const engine::Template* p7 = &holder.keep(tutorial_panel(
      {"PanelTutorial7",
       "ここでは、都道府県ランキングの上位を見ることができます。\n\n同じ都道府県のプレイヤーと協力して、トップを目指しましょう！",
       kNext, &T::tutorial7_finished, kAtPrefecture},
      [p8](T& s) { s.panel_tutorial8 = p8; }));
  const engine::Template* p6_2 = &holder.keep(tutorial_panel(
      {"PanelTutorial6-2",
       "ここでは、国別ランキングの上位を見ることができます。\n\nほかのプレイヤーと協力して、トップを目指しましょう！", kNext,
       &T::tutorial6_2_finished, kAtCountryJp},
      [p7](T& s) { s.panel_tutorial7 = p7; }));
  const engine::Template* p6_2_en = &holder.keep(tutorial_panel(
      {"PanelTutorial6-2_EN",
       "ここでは、国別ランキングの上位を見ることができます。\n\nほかのプレイヤーと協力して、トップを目指しましょう！", kNext,
       &T::tutorial6_2_finished, kAtCountryEn}));
  const engine::Template* p6 = &holder.keep(tutorial_panel(
      {"PanelTutorial6",
       "ここでは、プレイヤーランキングの上位を見ることができます。\n\nほかのプレイヤーと競いながら、トップを目指しましょう！",
       kNext, &T::tutorial6_finished, kAtCrownJp},
      [p6_2, p6_2_en](T& s) {
        s.panel_tutorial6_2 = p6_2;
        s.panel_tutorial6_2_en = p6_2_en;
      }));
  const engine::Template* p6_en = &holder.keep(tutorial_panel(
      {"PanelTutorial6_EN",
       "ここでは、プレイヤーランキングの上位を見ることができます。\n\nほかのプレイヤーと競いながら、トップを目指しましょう！",
       kNext, &T::tutorial6_finished, kAtCrownEn},
      [p6_2, p6_2_en](T& s) {
        s.panel_tutorial6_2 = p6_2;
        s.panel_tutorial6_2_en = p6_2_en;
      }));
  const engine::Template* p5 = &holder.keep(tutorial_panel(
      {"PanelTutorial5",
       "この数字は、のこりのゴブリンの数です。ゴブリンを退治すると、どんどん減っていきます。\n\nほかのプレイヤーが退治しても減っていきます。\n\nリアルタイムで更新されます！",
       kNext, &T::tutorial5_finished, kAtPopulation},
      [p6, p6_en](T& s) {
        s.panel_tutorial6 = p6;
        s.panel_tutorial6_en = p6_en;
      }));
  const engine::Template* p4 = &holder.keep(tutorial_panel(
      {"PanelTutorial4", "この数字は、あなたのプレイヤーランキングです。\n\nリアルタイムで更新されます！", kNext,
       &T::tutorial4_finished, kAtRank},
      [p5](T& s) { s.panel_tutorial5 = p5; }));
  const engine::Template* p3 = &holder.keep(tutorial_panel(
      {"PanelTutorial3", "この数字は、あなたがこれまでに退治したゴブリンの数です。", kNext, &T::tutorial3_finished,
       kAtKills},
      [p4](T& s) { s.panel_tutorial4 = p4; }));

  TutorialPanels panels;
  panels.panel_tutorial2 = &holder.keep(tutorial_panel(
      {"PanelTutorial2", "おみごと！\n\nこの調子で、どんどんゴブリンを退治しましょう！", kNext, &T::tutorial2_finished,
       std::nullopt},
      [p3](T& s) { s.panel_tutorial3 = p3; }));
  panels.panel_tutorial1 = &holder.keep(tutorial_panel(
      {"PanelTutorial1",
       "ある日、とつぜん現れたゴブリンの大群…\n\n地球の平和を取り戻すため、ゴブリンをタップして退治してください！\n\nゴブリンは弱いので、ワンタップで倒れます。",
       kClose, &T::tutorial1_finished, std::nullopt}));
  panels.panel_tutorial9 = &holder.keep(tutorial_panel(
      {"PanelTutorial9",
       "神ゲージが満タンになりました！\n\n少しの間だけ、神の力を使うことができます。\n\nさあ、画面をタップして神の力を見せつけましょう！",
       kClose, &T::tutorial9_finished, kAtGodGauge}));
  return panels;
}

}  // namespace poromina::app
