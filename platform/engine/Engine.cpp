/*
 * Keeps the tree of game objects and drives it one frame at a time. Each step() takes input,
 * starts and updates components, resumes waiting tasks, then applies the destructions and scene
 * load queued during the frame before it presents. The engine owns the root objects in two lists,
 * one cleared by a scene change and one that outlives it, while the component, task and queue
 * lists hold plain pointers into those trees. Destruction therefore runs its hooks first, then
 * blanks those pointers, and only then frees the objects. Scene and template builds raise a shared
 * depth counter that holds back awake() until the outermost build ends.
 */
#include "platform/engine/Engine.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <limits>

#include "platform/engine/Camera.h"
#include "platform/engine/DrawOrder.h"
#include "platform/engine/Drawable.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/TextSizes.h"
#include "platform/engine/ui/UiCover.h"

namespace poromina::engine {

// Defers awake() until a scene or template build is complete, so that the
// fields a builder sets are in place when the component first runs.
class Engine::BuildScope {
 public:
  // Scopes nest: a scene builder that calls instantiate() takes the depth from 1 to 2 and back to
  // 1, and nothing wakes until the scene's own scope brings it to 0.
  explicit BuildScope(Engine& engine) : engine_(engine) { ++engine_.build_depth_; }
  BuildScope(const BuildScope&) = delete;
  BuildScope& operator=(const BuildScope&) = delete;
  ~BuildScope() {
    if (--engine_.build_depth_ == 0) engine_.wake_pending();
  }

 private:
  Engine& engine_;
};

namespace {

// Visits a parent before its children and returns the first match. An inactive object hides its
// whole subtree, so active children under it are not found.
template <class Fn>
GameObject* find_depth_first(GameObject& object, Fn&& match) {
  if (!object.active_self()) return nullptr;
  if (match(object)) return &object;
  for (std::size_t i = 0; i < object.child_count(); ++i) {
    if (GameObject* found = find_depth_first(object.child(i), match)) return found;
  }
  return nullptr;
}

// Like find_child, but only through active objects, so that a hidden copy of
// a path does not shadow a shown one.
GameObject* find_active_child(const GameObject& from, std::string_view path) {
  // For "Panel/List/Row" the head is "Panel" and the recursion gets "List/Row". Without a slash,
  // find gives npos, substr(0, npos) is the whole text, and this is the last segment.
  const std::size_t slash = path.find('/');
  const std::string_view head = path.substr(0, slash);
  for (std::size_t i = 0; i < from.child_count(); ++i) {
    GameObject& c = from.child(i);
    if (c.name() != head || !c.active_self()) continue;
    if (slash == std::string_view::npos) return &c;
    // If the rest of the path fails under this child, the loop goes on, because a later sibling
    // may have the same name and hold the full path.
    if (GameObject* found = find_active_child(c, path.substr(slash + 1))) return found;
  }
  return nullptr;
}

// Same walk and same hiding rule as find_depth_first, but it gathers all matches, parents before
// children, which gives present() its tree order.
template <class Fn>
void collect_depth_first(GameObject& object, Fn&& match, std::vector<GameObject*>& out) {
  if (!object.active_self()) return;
  if (match(object)) out.push_back(&object);
  for (std::size_t i = 0; i < object.child_count(); ++i) collect_depth_first(object.child(i), match, out);
}

}  // namespace

// The lambdas capture this, which holds because the engine can be neither copied nor assigned. The
// sink list is read when a line is written, so sinks added after construction get lines too.
Engine::Engine(EngineConfig config, Backend& backend, const Clock& clock)
    : clock_(&clock),
      backend_(&backend),
      language_(config.language),
      persistent_data_path_(config.persistent_data_path),
      target_frame_rate_(config.target_frame_rate),
      random_(config.seed),
      log_summary_([this](std::string_view line) {
        for (const auto& sink : log_sinks_) sink(line);
      }) {
  trace_.set_clock([this] { return clock_->now(); }, [this] { return frame_; });
  // Without this the first step would count all the time the clock had run before the engine was
  // built as its delta.
  last_clock_ = clock_->now();
}

Engine::~Engine() {
  // Children before parents is not needed: destroy_now walks the subtree.
  while (!scene_roots_.empty()) destroy_now(*scene_roots_.back());
  // Survivors go in the order they were kept: an owner keeps what it made
  // before itself, and what it made may still use the owner while it ends.
  while (!persistent_roots_.empty()) destroy_now(*persistent_roots_.front());
  // Destroying the roots has already ended the tasks of their components. A handle still set here
  // is freed so that its coroutine frame does not leak.
  for (auto& t : tasks_) {
    if (t.handle) t.handle.destroy();
  }
}

// ---------------------------------------------------------------- objects

GameObject& Engine::create_object(std::string name) {
  auto object = std::make_unique<GameObject>(*this, std::move(name));
  GameObject& ref = *object;
  scene_roots_.push_back(std::move(object));
  return ref;
}

// The root's own flag picks the list, so flag and list must change together; otherwise take_root
// would search the wrong list and return null.
std::vector<std::unique_ptr<GameObject>>& Engine::root_list(const GameObject& root) {
  return root.survives_scene_load() ? persistent_roots_ : scene_roots_;
}

// Hands ownership to the caller without destroying anything. An object that is not in its root
// list gives null.
std::unique_ptr<GameObject> Engine::take_root(GameObject& root) {
  auto& list = root_list(root);
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.get() == &root; });
  if (it == list.end()) return nullptr;
  std::unique_ptr<GameObject> owned = std::move(*it);
  list.erase(it);
  return owned;
}

void Engine::adopt_root(std::unique_ptr<GameObject> root) {
  root_list(*root).push_back(std::move(root));
}

// Returns a snapshot, so a caller can go on walking it while roots are added; the pointers do not
// own the objects.
std::vector<GameObject*> Engine::roots() const {
  std::vector<GameObject*> out;
  for (const auto& r : persistent_roots_) out.push_back(r.get());
  for (const auto& r : scene_roots_) out.push_back(r.get());
  return out;
}

// Finds run inside the server link's frame step for every message, so they
// walk the root lists in place instead of copying them.
template <typename F>
GameObject* Engine::first_from_roots(F&& from_root) const {
  for (const auto* list : {&persistent_roots_, &scene_roots_}) {
    for (const auto& root : *list) {
      if (GameObject* f = from_root(*root)) return f;
    }
  }
  return nullptr;
}

// A plain name matches at any depth, but a path must begin at a root: "Canvas/Menu" needs a root
// named "Canvas" and does not find one lower in the tree. When one root of that name lacks the
// rest, the next root is tried.
GameObject* Engine::find(std::string_view name_or_path) const {
  const std::size_t slash = name_or_path.find('/');
  if (slash == std::string_view::npos) {
    return first_from_roots([&](GameObject& root) {
      return find_depth_first(root, [&](GameObject& o) { return o.name() == name_or_path; });
    });
  }
  const std::string_view head = name_or_path.substr(0, slash);
  const std::string_view rest = name_or_path.substr(slash + 1);
  return first_from_roots([&](GameObject& root) -> GameObject* {
    if (root.name() != head || !root.active_self()) return nullptr;
    return find_active_child(root, rest);
  });
}

GameObject* Engine::find_with_tag(std::string_view tag) const {
  return first_from_roots([&](GameObject& root) {
    return find_depth_first(root, [&](GameObject& o) { return o.tag() == tag; });
  });
}

std::vector<GameObject*> Engine::find_all_with_tag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (GameObject* root : roots()) {
    collect_depth_first(*root, [&](GameObject& o) { return o.tag() == tag; }, out);
  }
  return out;
}

void Engine::destroy(GameObject& object) {
  // The flag keeps an object from being queued twice. The object stays in the tree and its
  // components keep running until end_of_frame() reaches the queue.
  if (object.pending_destroy_) return;
  object.pending_destroy_ = true;
  pending_destroy_.push_back(&object);
}

void Engine::keep_across_scenes(GameObject& root) {
  assert(root.parent() == nullptr && "only a root object can outlive its scene");
  if (root.survives_scene_load_) return;
  // The root is taken out before its flag changes, because take_root uses the flag to choose the
  // list to search. It then goes to the back of the persistent list, whose order decides the order
  // of teardown.
  std::unique_ptr<GameObject> owned = take_root(root);
  root.survives_scene_load_ = true;
  if (owned) persistent_roots_.push_back(std::move(owned));
}

GameObject& Engine::instantiate(const Template& source) {
  GameObject* made = nullptr;
  {
    // The inner block closes this scope before the function returns, so outside any other build
    // the active components are awake when the caller gets the object. The "(Clone)" name is set
    // inside the block and is thus in place before awake().
    BuildScope scope(*this);
    GameObject& root = create_object(source.name);
    root.from_template_ = true;
    if (source.build) source.build(root);
    root.set_name(source.name + "(Clone)");
    made = &root;
  }
  // The trace event waits for emit_spawns(), so its path shows the parent that the caller gives
  // the object after this returns.
  pending_spawn_trace_.push_back(made);
  return *made;
}

// ---------------------------------------------------------------- components

void Engine::on_component_added(Component& component) {
  components_.push_back(&component);
  pending_start_.push_back(&component);
  // The flag is read once, here, and forget_components() trusts it again later. It must not change
  // after construction, or a destroyed component could stay listed in updating_.
  if (component.wants_update_) updating_.push_back(&component);
  // A component that cannot wake yet waits in pending_awake_ until a build ends or an object is
  // activated; otherwise it wakes at once, inside the call that adds it.
  if (building() || !component.game_object().active_in_hierarchy()) {
    pending_awake_.push_back(&component);
    return;
  }
  component.awoken_ = true;
  component.awake();
}

void Engine::awake_if_ready(Component& component) {
  if (component.awoken_ || component.destroyed_) return;
  if (!component.game_object().active_in_hierarchy()) return;
  // Set before the call, because awake() may activate or instantiate objects and so enter
  // wake_pending() again while this component is still listed.
  component.awoken_ = true;
  component.awake();
}

void Engine::wake_pending() {
  // awake() may add components; they join the list.
  for (std::size_t i = 0; i < pending_awake_.size(); ++i) {
    Component* c = pending_awake_[i];
    if (c != nullptr) awake_if_ready(*c);
  }
  // Components in inactive objects stay listed, so a later activation can wake them.
  std::erase_if(pending_awake_, [](Component* c) { return c == nullptr || c->awoken_ || c->destroyed_; });
}

void Engine::on_activated(GameObject& /*object*/) {
  // During a build nothing is lost by returning: the closing BuildScope runs the same pass.
  if (!building()) wake_pending();
}

void Engine::on_active_changed(GameObject& object) {
  if (building()) return;
  trace_.emit("active", {{"path", object.path()}, {"value", object.active_self()}});
}

// Serves the pause and quit hooks. Disabled components, those not yet awake and those in inactive
// objects are passed over.
template <class Fn>
void Engine::for_each_active_component(Fn&& fn) {
  // Components added during the pass wait for the next frame.
  const std::size_t count = components_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = components_[i];
    if (c == nullptr || c->destroyed_ || !c->awoken_ || !c->enabled_) continue;
    if (!c->game_object().active_in_hierarchy()) continue;
    fn(*c);
  }
}

// ---------------------------------------------------------------- tasks

namespace {

// Only a timed wait has a known earliest moment. Other waits get the lowest float, so the time
// check in resume_tasks() never holds them back and ready() decides.
float earliest_wake(const Task::promise_type& p) {
  return p.wake == Task::promise_type::Wake::AtTime ? p.wake_time : std::numeric_limits<float>::lowest();
}

}  // namespace

// Takes the coroutine handle over from the task and runs the body at once, up to its first wait. A
// body that finishes without waiting is freed here and never enters tasks_.
void Engine::start_task(Component& owner, Task task) {
  Task::Handle handle = task.release();
  if (!handle) return;
  handle.promise().engine = this;
  handle.resume();
  if (handle.done()) {
    handle.destroy();
    return;
  }
  tasks_.push_back(TaskEntry{&owner, handle, earliest_wake(handle.promise())});
}

// A resumed task may start tasks: tasks_ may grow, so entries are reached by
// index, never held by reference across a resume.
void Engine::resume_tasks() {
  const float now = time();
  // Tasks started during this pass have already run to their first wait, so they are not looked at
  // again until the next frame.
  const std::size_t count = tasks_.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The handle is tested before the owner is touched, since an entry emptied by
    // forget_components() may point to a freed owner. A wait until 3.5 is skipped cheaply at game
    // time 2.0 and looked at once time() reaches 3.5.
    if (!tasks_[i].handle || now < tasks_[i].not_before) continue;
    Task::Handle h = tasks_[i].handle;
    if (tasks_[i].owner->destroyed_ || !h.promise().ready()) continue;
    h.promise().wake = Task::promise_type::Wake::Now;
    h.resume();
    if (h.done()) {
      h.destroy();
      tasks_[i].handle = {};
      compact_tasks_ = true;
    } else {
      tasks_[i].not_before = earliest_wake(h.promise());
    }
  }
  // forget_components() sets this flag too. Tasks ended by the destructions at the end of a frame
  // are therefore swept by the next frame's pass.
  if (!compact_tasks_) return;
  compact_tasks_ = false;
  std::erase_if(tasks_, [](const TaskEntry& t) { return !t.handle; });
}

// ---------------------------------------------------------------- scenes

void Engine::register_scene(std::string name, SceneBuilder builder) { scenes_[std::move(name)] = std::move(builder); }

bool Engine::has_scene(std::string_view name) const { return scenes_.find(name) != scenes_.end(); }

// Only the last request in a frame counts, and the name is not checked until the switch.
void Engine::load_scene(std::string_view name) {
  pending_scene_ = std::string(name);
  scene_load_pending_ = true;
}

// Nothing is deferred here, so spawn events from the builder wait in their queue until the end of
// the next step.
void Engine::load_first_scene(std::string_view name) { switch_scene(std::string(name)); }

void Engine::switch_scene(const std::string& name) {
  auto it = scenes_.find(name);
  // An unknown name is logged and the current scene stays as it was, since the check comes before
  // anything is destroyed.
  if (it == scenes_.end()) {
    log("No scene named " + name);
    return;
  }
  while (!scene_roots_.empty()) destroy_now(*scene_roots_.back());
  scene_name_ = name;
  trace_.emit("scene", {{"name", name}});
  // Lives until the function returns, so every component of the new scene wakes after the whole
  // builder has run and can find objects built after its own.
  BuildScope scope(*this);
  it->second(*this);
}

// ---------------------------------------------------------------- frame

void Engine::step() {
  if (quit_) return;
  ++frame_;
  const double now = clock_->now();
  // With clock readings of 1.00 and then 1.02 the delta is 0.02. Game time is the sum of these
  // deltas, so it moves only when step() runs.
  delta_time_ = now - last_clock_;
  last_clock_ = now;
  game_time_ += delta_time_;

  backend_->poll_input(input_);
  input_.begin_frame();
  if (ui_pointer_.enabled()) ui_pointer_.process(*this, input_.touches());
  run_starts();
  run_updates();
  resume_tasks();
  physics_.step_contacts();
  // Comes before present(), so objects destroyed in this frame are not drawn and a newly loaded
  // scene is drawn in the same step.
  end_of_frame();
  present();
  if (!log_sinks_.empty()) log_summary_.flush_due();
  trace_.flush_repeats_due();
}

void Engine::run_starts() {
  // Components added during the pass wait for the next frame.
  const std::size_t count = pending_start_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = pending_start_[i];
    // Components that fail only because they are asleep, disabled or in an inactive object stay in
    // the list and are tried again next frame.
    if (c == nullptr || c->started_ || c->destroyed_ || !c->awoken_ || !c->enabled_) continue;
    if (!c->game_object().active_in_hierarchy()) continue;
    c->started_ = true;
    c->start();
  }
  std::erase_if(pending_start_, [](Component* c) { return c == nullptr || c->started_ || c->destroyed_; });
}

void Engine::run_updates() {
  // Components added during the pass wait for the next frame.
  const std::size_t count = updating_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = updating_[i];
    // Needing started_ keeps update() from ever running before start(). A component started
    // earlier in this step gets its first update in the same step.
    if (c == nullptr || !c->started_ || c->destroyed_ || !c->awoken_ || !c->enabled_) continue;
    if (!c->game_object().active_in_hierarchy()) continue;
    c->update();
  }
}

void Engine::end_of_frame() {
  // Goes before the destructions, so an object made and destroyed within one frame still has its
  // spawn event ahead of its destroy event.
  emit_spawns();
  // on_destroy may queue more destructions.
  for (std::size_t i = 0; i < pending_destroy_.size(); ++i) {
    GameObject* o = pending_destroy_[i];
    // destroy_now() blanks the queue entries of the whole subtree. If a parent and its child are
    // both queued, parent first, the child's entry is null when the loop gets there and it is not
    // freed twice.
    if (o != nullptr) destroy_now(*o);
  }
  pending_destroy_.clear();
  if (scene_load_pending_) {
    // Cleared before the switch, so a load_scene() call from the new scene's builder or awake() is
    // kept for the next frame.
    scene_load_pending_ = false;
    switch_scene(pending_scene_);
    // The builder may have instantiated templates, and these spawns belong to this frame's trace.
    emit_spawns();
  }
  if (compact_components_) {
    compact_components_ = false;
    std::erase(components_, nullptr);
    std::erase(updating_, nullptr);
  }
}

void Engine::emit_spawns() {
  for (GameObject* o : pending_spawn_trace_) {
    if (o != nullptr) trace_.emit("spawn", {{"name", o->name()}, {"path", o->path()}});
  }
  pending_spawn_trace_.clear();
}

// on_destroy of every component in the subtree, children first. The hooks may
// add objects, components and tasks to the subtree; the index loops see them
// and forget_components sweeps them up afterwards.
void Engine::run_destroy_hooks(GameObject& object) {
  // Only roots made from a template are traced. The event is written on the way down, so a
  // parent's event precedes its children's even though their hooks run first.
  if (object.from_template_) trace_.emit("destroy", {{"name", object.name()}, {"path", object.path()}});
  for (std::size_t i = 0; i < object.child_count(); ++i) run_destroy_hooks(object.child(i));
  for (std::size_t i = 0; i < object.components_.size(); ++i) {
    Component& c = *object.components_[i];
    if (c.destroyed_) continue;
    // Set before the hook, so that the component already counts as no longer live while
    // on_destroy() runs. A component that never woke gets no on_destroy().
    c.destroyed_ = true;
    if (c.awoken_) c.on_destroy();
  }
}

// After every hook has run: nothing of the subtree stays known to the engine.
void Engine::forget_components(GameObject& object) {
  compact_components_ = true;
  compact_tasks_ = true;
  for (std::size_t i = 0; i < object.child_count(); ++i) forget_components(object.child(i));
  for (const auto& c : object.components_) {
    c->destroyed_ = true;
    // Entries are blanked and not erased, because a pass higher up the call stack may be walking
    // these lists by index.
    std::replace(components_.begin(), components_.end(), c.get(), static_cast<Component*>(nullptr));
    std::replace(pending_awake_.begin(), pending_awake_.end(), c.get(), static_cast<Component*>(nullptr));
    std::replace(pending_start_.begin(), pending_start_.end(), c.get(), static_cast<Component*>(nullptr));
    if (c->wants_update_) std::replace(updating_.begin(), updating_.end(), c.get(), static_cast<Component*>(nullptr));
    for (auto& t : tasks_) {
      if (t.owner == c.get() && t.handle) {
        // A waiting coroutine is freed along with its owner; its empty entry stays in place until
        // resume_tasks() compacts the list.
        t.handle.destroy();
        t.handle = {};
      }
    }
  }
  std::replace(pending_destroy_.begin(), pending_destroy_.end(), &object, static_cast<GameObject*>(nullptr));
  std::replace(pending_spawn_trace_.begin(), pending_spawn_trace_.end(), &object, static_cast<GameObject*>(nullptr));
}

// The order matters: hooks run while the whole subtree still exists, then the engine's pointers to
// it are blanked, and only then is the memory freed.
void Engine::destroy_now(GameObject& object) {
  run_destroy_hooks(object);
  forget_components(object);
  // Ownership sits with the parent or with a root list, so the object is unlinked from whichever
  // holds it before reset() frees it and its children.
  std::unique_ptr<GameObject> owned =
      object.parent() != nullptr ? object.parent()->detach_child(object) : take_root(object);
  owned.reset();
}

void Engine::pause(bool paused) {
  for_each_active_component([paused](Component& c) { c.on_application_pause(paused); });
}

void Engine::quit() {
  if (quit_) return;
  for_each_active_component([](Component& c) { c.on_application_quit(); });
  // Set before the teardown, so a quit() call from an on_destroy() hook returns at once.
  quit_ = true;
  while (!scene_roots_.empty()) destroy_now(*scene_roots_.back());
  // Survivors go in the order they were kept: an owner keeps what it made
  // before itself, and what it made may still use the owner while it ends.
  while (!persistent_roots_.empty()) destroy_now(*persistent_roots_.front());
  std::erase(components_, nullptr);
  std::erase(updating_, nullptr);
}

// ---------------------------------------------------------------- services

void Engine::log(std::string_view text) {
  trace_.emit("log", {{"text", std::string(text)}});
  // With no sinks, a line goes to the trace alone and the summary counts nothing.
  if (log_sinks_.empty()) return;
  std::string kind = "\"";  // appends: GCC 12 sees a false overlap in a chain of operator+
  kind.append(text).append("\"");
  log_summary_.note(kind, text);
}

void Engine::flush_log() {
  log_summary_.flush();
  trace_.flush_repeats();
}

namespace {

bool has_web_scheme(std::string_view url) {
  auto starts = [url](std::string_view scheme) {
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://");
}

}  // namespace

void Engine::open_url(std::string_view url) {
  // The system's opener would run anything it knows how to open (file:,
  // custom schemes); a URL from outside the game gets no such power.
  if (!has_web_scheme(url)) {
    // The logged URL is cut to 200 characters, so a very long one cannot flood the log.
    log("refused to open a URL that is not http or https: " + std::string(url.substr(0, 200)));
    return;
  }
  trace_.emit("open_url", {{"url", std::string(url)}});
  backend_->open_url(url);
}

std::shared_ptr<const CaptureOperation> Engine::capture_screen(std::string_view file_name) {
  // The backend and the caller share this object. The caller's pointer is const, so it can ask
  // is_done() and read the result but cannot finish the capture itself.
  auto done = std::make_shared<CaptureOperation>();
  backend_->capture_screen(persistent_data_path_ + "/" + std::string(file_name), done);
  return done;
}

void Engine::share(std::string text, std::string link, std::string image_path) {
  // The trace must come first, since the next line moves the strings away.
  trace_.emit("share", {{"text", text}, {"link", link}, {"image", image_path}});
  backend_->share(ShareRequest{std::move(text), std::move(link), std::move(image_path)});
}

// Takes the first match in tree order, persistent roots before scene roots. A tagged object with
// no camera or a disabled one is passed over, and null means there is none.
Camera* Engine::main_camera() const {
  for (GameObject* o : find_all_with_tag("MainCamera")) {
    if (auto* cam = o->get_component<Camera>(); cam != nullptr && cam->enabled()) return cam;
  }
  return nullptr;
}

bool Engine::is_pointer_over_ui(int finger_id) const {
  const Touch* touch = input_.touch_of(finger_id);
  // A finger without a current touch counts as not over the UI.
  return touch != nullptr && ui_covers(*this, touch->position);
}

bool Engine::is_screen_point_over_ui(Vec2 point) const { return ui_covers(*this, point); }

bool Engine::screen_point_of(const GameObject& object, Vec2& out) const {
  // A UI element needs no camera. For other objects without a main camera the result is false and
  // out is left unchanged.
  if (const auto* rect = object.get_component<RectTransform>()) {
    out = rect->screen_center();
    return true;
  }
  const Camera* cam = main_camera();
  if (cam == nullptr) return false;
  out = cam->world_to_screen(object.world_position());
  return true;
}

void Engine::present() {
  // Still presented without the list: a backend writes captures and paces there.
  if (!backend_->wants_draw_list()) {
    backend_->present(DrawList{});
    return;
  }
  DrawList frame;
  frame.camera = main_camera();
  for (GameObject* root : roots()) {
    std::vector<GameObject*> all;
    collect_depth_first(*root, [](GameObject&) { return true; }, all);
    // Marks where this root's items begin. If 12 items are already listed and this root adds 5,
    // the loop below visits indices 12 to 16 only.
    const std::size_t first = frame.items.size();
    for (GameObject* o : all) {
      for (std::size_t i = 0; i < o->component_count(); ++i) {
        // Drawable is not derived from Component, so only a dynamic_cast can tell whether this
        // component also draws.
        if (auto* d = dynamic_cast<const Drawable*>(&o->component(i))) d->draw(frame);
      }
    }
    const int layer = canvas_order_of(*root);
    for (std::size_t i = first; i < frame.items.size(); ++i) {
      // Everything but sprites takes the canvas order of its root, while sprites keep the order
      // they were drawn with. This must be done before sort_for_drawing() reads it.
      if (frame.items[i].kind != DrawItem::Kind::Sprite) frame.items[i].sorting_order = layer;
    }
  }
  sort_for_drawing(frame);
  // The cache is tied to one metrics object, compared by address. It is made at the first drawn
  // frame and again if the backend returns a different one.
  if (text_fits_ == nullptr || &text_fits_->metrics() != &backend_->text_metrics()) {
    text_fits_ = std::make_unique<TextFitCache>(backend_->text_metrics());
  }
  settle_text_sizes(frame, *text_fits_);
  backend_->present(frame);
}

}  // namespace poromina::engine
