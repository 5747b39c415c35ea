#pragma once
// A behaviour attached to a scene object. The engine calls the hooks:
//   awake()   once, when the component exists and its object is first active
//             (after a scene or template build, so fields set by the builder are there)
//   start()   once, before the component's first frame step
//   update()  every frame while the object is active
//   on_destroy(), on_application_pause(bool), on_application_quit(),
//   on_trigger_enter(GameObject& other)

#include <string_view>

namespace poromina::engine {

class Engine;
class GameObject;
class Task;

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  virtual void awake() {}
  virtual void start() {}
  virtual void update() {}
  virtual void on_destroy() {}
  virtual void on_application_pause(bool /*paused*/) {}
  virtual void on_application_quit() {}
  virtual void on_trigger_enter(GameObject& /*other*/) {}

  GameObject& game_object() const { return *object_; }
  Engine& engine() const;
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }
  // Awoken and not destroyed: its hooks may be called.
  bool is_live() const { return awoken_ && !destroyed_; }

  // Runs the task until its first wait; it then lives until it returns or
  // this component is destroyed.
  void start_task(Task task);

 protected:
  // For a component that has no frame step, called in its constructor: the
  // update pass does not visit it.
  void skip_updates() { wants_update_ = false; }

 private:
  friend class GameObject;
  friend class Engine;

  GameObject* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool destroyed_ = false;
  bool wants_update_ = true;
};

}  // namespace poromina::engine
