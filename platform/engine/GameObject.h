#pragma once
// A scene object: name, tag, active flag, a place in the tree, a local
// placement and the components that give it behaviour. Parents own their
// children; the engine owns the roots.

#include <cassert>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace poromina::engine {

class Engine;

class GameObject {
 public:
  GameObject(Engine& engine, std::string name);
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  Engine& engine() const { return *engine_; }

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }
  // "Canvas/Panel/Text": the names from the root down.
  std::string path() const;

  bool active_self() const { return active_self_; }
  bool active_in_hierarchy() const;
  void set_active(bool active);

  GameObject* parent() const { return parent_; }
  std::size_t child_count() const { return children_.size(); }
  GameObject& child(std::size_t index) const { return *children_.at(index); }
  // A direct or nested child by relative path ("Button/Text"), active or not.
  GameObject* find_child(std::string_view path) const;
  // Moves this object under `parent` (a root when null). With
  // keep_world_position the local placement is recomputed so that the world
  // placement stays; without it the local placement stays as it was.
  void set_parent(GameObject* parent, bool keep_world_position);

  const Vec3& local_position() const { return local_position_; }
  void set_local_position(Vec3 position) { local_position_ = position; }
  const Vec3& local_scale() const { return local_scale_; }
  void set_local_scale(Vec3 scale) { local_scale_ = scale; }
  Vec3 world_position() const;
  Vec3 world_scale() const;
  void set_world_position(Vec3 position);

  template <class T, class... Args>
  T& add_component(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& component = *owned;
    attach(std::move(owned));
    return component;
  }

  template <class T>
  T* get_component() const {
    for (const auto& c : components_) {
      if (auto* typed = dynamic_cast<T*>(c.get())) return typed;
    }
    return nullptr;
  }

  std::size_t component_count() const { return components_.size(); }
  Component& component(std::size_t index) const { return *components_.at(index); }

  bool survives_scene_load() const { return survives_scene_load_; }
  bool pending_destroy() const { return pending_destroy_; }
  // Made from a template: its spawn and destroy go to the trace.
  bool from_template() const { return from_template_; }

 private:
  friend class Engine;

  void attach(std::unique_ptr<Component> component);
  std::unique_ptr<GameObject> detach_child(GameObject& child);

  Engine* engine_ = nullptr;
  std::string name_;
  std::string tag_ = "Untagged";
  bool active_self_ = true;
  GameObject* parent_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Vec3 local_position_{};
  Vec3 local_scale_{1.0f, 1.0f, 1.0f};
  bool survives_scene_load_ = false;
  bool pending_destroy_ = false;
  bool from_template_ = false;
};

}  // namespace poromina::engine
