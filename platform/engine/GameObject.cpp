/*
 * Keeps the tree of scene objects. Ownership of an object sits either in its parent's child list
 * or with the engine as a root, and set_parent moves it between the two. World position, world
 * scale and hierarchy activity are worked out on request by walking up parent_, so a change to a
 * parent shows in its descendants at the next query with nothing to refresh.
 */
#include "platform/engine/GameObject.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace poromina::engine {

GameObject::GameObject(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

GameObject::~GameObject() = default;

std::string GameObject::path() const {
  if (parent_ == nullptr) return name_;
  return parent_->path() + "/" + name_;
}

bool GameObject::active_in_hierarchy() const {
  for (const GameObject* o = this; o != nullptr; o = o->parent_) {
    if (!o->active_self_) return false;
  }
  return true;
}

void GameObject::set_active(bool active) {
  if (active_self_ == active) return;
  active_self_ = active;
  engine_->on_active_changed(*this);
  // Under an inactive ancestor the object stays inactive in the scene, so the engine gets the
  // change notice above but no activation.
  if (active && active_in_hierarchy()) engine_->on_activated(*this);
}

GameObject* GameObject::find_child(std::string_view path) const {
  const std::size_t slash = path.find('/');
  const std::string_view head = path.substr(0, slash);
  for (const auto& c : children_) {
    if (c->name_ != head) continue;
    if (slash == std::string_view::npos) return c.get();
    // Siblings may share a name, so a failed search below one match goes on to the next: with two
    // children named A, "A/B" is found even if just the second has a B.
    if (GameObject* found = c->find_child(path.substr(slash + 1))) return found;
  }
  return nullptr;
}

void GameObject::set_parent(GameObject* parent, bool keep_world_position) {
  assert(parent != this);
  // Both world values must be read before the detach, which clears parent_ and would make these
  // getters return local values.
  const Vec3 world = world_position();
  const Vec3 world_scale_before = world_scale();
  std::unique_ptr<GameObject> self;
  if (parent_ != nullptr) {
    self = parent_->detach_child(*this);
  } else {
    self = engine_->take_root(*this);
  }
  assert(self);
  parent_ = parent;
  if (parent != nullptr) {
    parent->children_.push_back(std::move(self));
  } else {
    engine_->adopt_root(std::move(self));
  }
  if (keep_world_position) {
    const Vec3 ps = parent ? parent->world_scale() : Vec3{1, 1, 1};
    const Vec3 pp = parent ? parent->world_position() : Vec3{};
    auto safe_div = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
    // Inverts world_position: with world x 10, parent x 4 and parent scale 2 the local x is 3, and
    // 4 + 3 * 2 is 10 again. An axis with parent scale 0 has no inverse and gets 0.
    local_position_ = {safe_div(world.x - pp.x, ps.x), safe_div(world.y - pp.y, ps.y), safe_div(world.z - pp.z, ps.z)};
    local_scale_ = {safe_div(world_scale_before.x, ps.x), safe_div(world_scale_before.y, ps.y),
                    safe_div(world_scale_before.z, ps.z)};
  }
}

Vec3 GameObject::world_scale() const {
  if (parent_ == nullptr) return local_scale_;
  return local_scale_.scaled(parent_->world_scale());
}

Vec3 GameObject::world_position() const {
  if (parent_ == nullptr) return local_position_;
  return parent_->world_position() + local_position_.scaled(parent_->world_scale());
}

void GameObject::set_world_position(Vec3 position) {
  if (parent_ == nullptr) {
    local_position_ = position;
    return;
  }
  const Vec3 pp = parent_->world_position();
  const Vec3 ps = parent_->world_scale();
  auto safe_div = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
  local_position_ = {safe_div(position.x - pp.x, ps.x), safe_div(position.y - pp.y, ps.y),
                     safe_div(position.z - pp.z, ps.z)};
}

void GameObject::attach(std::unique_ptr<Component> component) {
  // The owner is set and the component stored before the engine hears of it. The reference
  // outlives the move because the pointer moves, not the component.
  component->object_ = this;
  Component& ref = *component;
  components_.push_back(std::move(component));
  engine_->on_component_added(ref);
}

std::unique_ptr<GameObject> GameObject::detach_child(GameObject& child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &child; });
  if (it == children_.end()) return nullptr;
  // Ownership is taken out first; erasing a slot that still owned the child would destroy it with
  // its subtree.
  std::unique_ptr<GameObject> owned = std::move(*it);
  children_.erase(it);
  owned->parent_ = nullptr;
  return owned;
}

}  // namespace poromina::engine
