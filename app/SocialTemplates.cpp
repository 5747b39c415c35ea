// Ranking panels, their rows, and the chat panel. The texts here are the
// Japanese ones; the panels put English titles in on other phones.

#include "app/SocialTemplates.h"

#include "app/SceneParts.h"
#include "app/TemplateHolder.h"
#include "platform/engine/Body2D.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/ListLayout.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/ScrollView.h"
#include "social/ChatScript.h"
#include "social/CountryRankingScript.h"
#include "social/PrefectureRankingScript.h"
#include "social/RankingScript.h"

namespace poromina::app {
namespace {

constexpr engine::Vec2 kPanelSize{680.0f, 1180.0f};
constexpr engine::Vec2 kRowSize{600.0f, 56.0f};
constexpr engine::Vec2 kSmallButton{150.0f, 80.0f};
// Rows 56 high at this spacing leave a gap of 4, and a list 420 high has room for seven.
constexpr float kRowSpacing = 60.0f;
constexpr engine::Vec2 kListSize{620.0f, 420.0f};
// The peripheral list drifts up after its rows arrive (9 world units a
// second, slowed by the drag) until the player's own row, the twelfth when
// the list starts eleven places above it, sits in the middle of the view.
constexpr float kPeripheralDrag = 2.0f;
// 11 * 60 = 660 would lift the twelfth row to where the first began; taking off (420 - 60) / 2 =
// 180 stops it mid-view, a travel of 480.
constexpr float kPeripheralTravel = 11.0f * kRowSpacing - (kListSize.y - kRowSpacing) / 2.0f;
// Share and exit sit on one line at the panel's foot, in the same place in
// every panel: the share button's position under its bar is the one the
// panel gives it outside Japan, and the bar is placed to bring it there.
constexpr engine::Vec2 kShareAt{-209.0f, -530.0f};
// Mirrors kShareAt across the panel's centre line. Buttons 80 high reach from -570 to -490 here,
// above the panel's lower edge at -590 and below the lists, the lowest of which ends at -465.
constexpr engine::Vec2 kExitAt{209.0f, -530.0f};
constexpr engine::Color kHeading{0.35f, 0.25f, 0.55f, 1.0f};

void panel_body(engine::GameObject& root, std::string title) {
  // Added first, because the next statement dereferences what get_component finds. As a raycast
  // target the panel takes the touches on its area instead of what lies behind it.
  root.add_component<engine::RectTransform>().set_size(kPanelSize);
  root.get_component<engine::RectTransform>()->set_raycast_target(true);
  root.add_component<engine::Image>("panel_ranking");
  make_text(root, "Texttheme", {0.0f, 530.0f}, {600.0f, 70.0f}, std::move(title), 40);
}

void heading(engine::GameObject& panel, const char* name, float y, const char* text) {
  make_text(panel, name, {0.0f, y}, {600.0f, 40.0f}, text, 26).set_color(kHeading);
}

// A scroll view under `panel` and its content, whose rows a list layout stacks.
engine::GameObject& make_list(engine::GameObject& panel, std::string name, engine::Vec2 at, engine::Vec2 size) {
  engine::GameObject& view = make_ui(panel, std::move(name), at, size);
  auto& scroll = view.add_component<engine::ScrollView>();
  // The content's origin sits half a row below the view's top edge: for a height of 420 that is
  // 210 - 28 = 182, so a row centred on it touches the edge at 210.
  engine::GameObject& content = make_ui(view, "Content", {0.0f, size.y / 2.0f - kRowSize.y / 2.0f}, size);
  content.add_component<engine::ListLayout>().set_spacing(kRowSpacing);
  scroll.set_content(&content);
  return content;
}

void row_texts(engine::GameObject& row) {
  row.add_component<engine::RectTransform>().set_size(kRowSize);
  make_text(row, "TextRank", {-240.0f, 0.0f}, {100.0f, 50.0f}, "", 28).set_role(engine::TextRole::ListNumber);
  make_text(row, "TextName", {-20.0f, 0.0f}, {320.0f, 50.0f}, "", 28).set_role(engine::TextRole::ListName);
  make_text(row, "TextPoint", {220.0f, 0.0f}, {160.0f, 50.0f}, "", 28).set_role(engine::TextRole::ListNumber);
}

engine::Template top_row() {
  return {"RankingNode", [](engine::GameObject& root) {
            row_texts(root);
            for (int i = 1; i <= 3; ++i) {
              const std::string name = "ImageCrown" + std::to_string(i);
              // The three crowns lie on the same spot as TextRank and start inactive, so a new row
              // shows none until one is switched on.
              make_image(root, name, {-240.0f, 0.0f}, {50.0f, 50.0f}, "crown" + std::to_string(i))
                  .game_object()
                  .set_active(false);
            }
          }};
}

engine::Template plain_row(std::string name) {
  return {std::move(name), [](engine::GameObject& root) { row_texts(root); }};
}

// `share_local` is where the panel's code puts its share button outside Japan.
template <class Script>
void exit_and_share(engine::GameObject& root, Script& script, engine::Vec2 share_local,
                    engine::Button** share_out = nullptr) {
  // The wanted place minus the local one: (-209, -611) gives a bar at (0, 81), (-70, -616) one at
  // (-139, 86), and both bring the share button to (-209, -530).
  const engine::Vec2 bar_at{kShareAt.x - share_local.x, kShareAt.y - share_local.y};
  engine::GameObject& bar = make_ui(root, "ButtonBar", bar_at, {0.0f, 0.0f});
  // Exit hangs from the root, so the bar's offset does not move it. Both listeners keep a
  // reference to the script, which the callers put on this same root.
  make_button(root, "ButtonExit", kExitAt, kSmallButton, "閉じる").add_listener([&script] { script.on_exit(); });
  auto& share = make_button(bar, "ButtonShare", share_local, kSmallButton, "シェア");
  share.add_listener([&script] { script.on_share(); });
  if (share_out != nullptr) *share_out = &share;
}

engine::Template ranking_panel(const engine::Template& top, const engine::Template& peripheral) {
  // The builder keeps references to both row templates and runs later, so they must outlive it;
  // keep_social_templates therefore passes the holder's copies, not temporaries.
  return {"PanelRanking", [&top, &peripheral](engine::GameObject& root) {
            panel_body(root, "プレイヤーランキング");
            auto& script = root.add_component<RankingScript>();
            script.ranking_node = &top;
            script.ranking_node_peripheral = &peripheral;
            heading(root, "TextHeadingTop", 470.0f, "トップランキング");
            script.scroll_content_top = &make_list(root, "ScrollTop", {0.0f, 235.0f}, kListSize);
            heading(root, "TextHeadingPeripheral", -10.0f, "あなたの順位のまわり");
            script.scroll_content_peripheral = &make_list(root, "ScrollPeripheral", {0.0f, -250.0f}, kListSize);
            auto& body = script.scroll_content_peripheral->add_component<engine::Body2D>();
            body.set_drag(kPeripheralDrag);
            // make_list put the content at 182, so the limits hold the drift between 182 and 662.
            const float start_y = script.scroll_content_peripheral->local_position().y;
            body.set_y_limits(start_y, start_y + kPeripheralTravel);
            exit_and_share(root, script, {-209.0f, -611.0f}, &script.button);
          }};
}

template <class Script>
engine::Template area_panel(std::string name, std::string title, std::string own_prefix, const char* own_heading,
                            const engine::Template& row) {
  return {std::move(name), [title = std::move(title), own_prefix = std::move(own_prefix), own_heading,
                            &row](engine::GameObject& root) {
            panel_body(root, title);
            heading(root, "TextHeadingOwn", 465.0f, own_heading);
            make_text(root, "Text" + own_prefix + "Rank", {-240.0f, 420.0f}, {100.0f, 50.0f}, "", 30).set_role(engine::TextRole::ListNumber);
            make_text(root, "Text" + own_prefix + "Name", {-20.0f, 420.0f}, {320.0f, 50.0f}, "", 30).set_role(engine::TextRole::ListName);
            make_text(root, "TextPointNum", {220.0f, 420.0f}, {160.0f, 50.0f}, "", 30).set_role(engine::TextRole::ListNumber);
            auto& script = root.add_component<Script>();
            script.ranking_node = &row;
            script.scroll_content = &make_list(root, "ScrollArea", {0.0f, -45.0f}, {620.0f, 840.0f});
            if constexpr (requires { script.button; }) {
              exit_and_share(root, script, {-70.0f, -616.0f}, &script.button);
            } else {
              exit_and_share(root, script, {-209.0f, -611.0f});
            }
          }};
}

constexpr engine::Color kChatName{0.75f, 0.9f, 1.0f, 1.0f};
constexpr engine::Color kChatLine{1.0f, 1.0f, 1.0f, 1.0f};

engine::Template chat_entry() {
  return {"ChatNode", [](engine::GameObject& root) {
            root.add_component<engine::RectTransform>().set_size({640.0f, 90.0f});
            // Light on the dark log, with the painter's shadow.
            engine::Text& name = make_text(root, "Text1", {-125.0f, 24.0f}, {370.0f, 34.0f}, "", 22);
            name.set_color(kChatName);
            name.set_role(engine::TextRole::ListName);
            make_text(root, "Text2", {0.0f, -16.0f}, {620.0f, 44.0f}, "", 26).set_color(kChatLine);
            // Wide enough for the date at the smallest readable size on the smallest window.
            make_text(root, "Text3", {200.0f, 24.0f}, {240.0f, 34.0f}, "", 20).set_color(kChatName);
          }};
}

}  // namespace

SocialTemplates keep_social_templates(TemplateHolder& holder) {
  // Rows are kept first because the panels hold their addresses, and the holder's deque does not
  // move its elements as more are added. Both area panels share one row template.
  const engine::Template& top = holder.keep(top_row());
  const engine::Template& peripheral = holder.keep(plain_row("RankingNodePeripheral"));
  const engine::Template& area_row = holder.keep(plain_row("RankingNodeArea"));
  SocialTemplates t;
  t.panel_ranking = &holder.keep(ranking_panel(top, peripheral));
  t.panel_prefecture =
      &holder.keep(area_panel<PrefectureRankingScript>("PanelPrefecture", "都道府県ランキング", "Prefecture",
                                                       "あなたの都道府県", area_row));
  t.panel_country =
      &holder.keep(area_panel<CountryRankingScript>("PanelCountry", "国別ランキング", "Country", "あなたの国", area_row));
  t.chat_c = &holder.keep(chat_entry());
  return t;
}

ChatScript& build_chat_panel(engine::GameObject& canvas, int max_bytes) {
  // Its bottom edge sits just above the menu row's top (-525), not over it.
  engine::GameObject& panel = make_ui(canvas, "PanelChat", {0.0f, -314.0f}, {680.0f, 420.0f});
  panel.add_component<engine::Image>("chat_panel");
  auto& chat = panel.add_component<ChatScript>();
  // The log above a strip for the send countdown, then the input line.
  engine::GameObject& log = make_ui(panel, "ScrollChat", {0.0f, 60.0f}, {660.0f, 260.0f});
  log.add_component<engine::Image>("chat_back").set_color({1.0f, 1.0f, 1.0f, 0.0f});
  auto& scroll = log.add_component<engine::ScrollView>();
  engine::GameObject& content = make_ui(log, "Content", {0.0f, 85.0f}, {640.0f, 260.0f});
  // Each entry as high as its wrapped message.
  content.add_component<engine::ListLayout>().stack_by_heights(6.0f);
  scroll.set_content(&content);
  chat.scroll_content = &content;

  engine::GameObject& field = make_ui(panel, "InputChat", {-80.0f, -160.0f}, {500.0f, 70.0f});
  field.get_component<engine::RectTransform>()->set_raycast_target(true);
  field.add_component<engine::Image>("inputfield");
  auto& input = field.add_component<engine::InputField>();
  input.set_byte_limit(max_bytes);
  input.set_refuse_control_characters(true);
  input.set_placeholder(&make_text(field, "Placeholder", {0.0f, 0.0f}, {480.0f, 60.0f}, "国別チャットを送信（20文字程度）", 24));
  chat.chat_text = &input;
  engine::Button& send = make_button(panel, "ButtonSend", {250.0f, -160.0f}, {140.0f, 70.0f}, "送信");
  send.add_listener([&chat] { chat.on_click(); });
  chat.send_button = &send.game_object();
  return chat;
}

}  // namespace poromina::app
