#pragma once
// Sets the label of a panel's child, if the panel has one at that path.

#include <string>
#include <string_view>

namespace poromina::engine {
class GameObject;
}

namespace poromina {

void set_child_text(engine::GameObject& panel, std::string_view path, std::string text);

}  // namespace poromina
