/*
 * Fills the panel's two child texts on start: the message in Japanese or, for any other language,
 * in English, and the reason exactly as it was given.
 */
#include "startscene/StoreDamagedScript.h"

#include "platform/engine/Engine.h"
#include "startscene/PanelText.h"

namespace poromina {

void StoreDamagedScript::start() {
  const char* message = engine().is_japanese()
                            ? "保存データを読み込めないため、サーバーに接続できません。\nデータは変更していません。サポートにお問い合わせください。"
                            : "Can not connect: your saved progress cannot be read.\nNothing was changed. Please contact support.";
  set_child_text(game_object(), "Text", message);
  set_child_text(game_object(), "Reason", reason);
}

}  // namespace poromina
