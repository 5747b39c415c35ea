#pragma once
// The god-mode backdrop's alpha: the colour of the sprite on `god_back`.
// Without a backdrop the fade still runs, from 0.

namespace poromina {

namespace engine {
class GameObject;
}

float god_backdrop_alpha(const engine::GameObject* god_back);
void set_god_backdrop_alpha(engine::GameObject* god_back, float alpha);

}  // namespace poromina
