#pragma once
// The engine core: the scene tree, scene loading, templates, the frame loop,
// timed tasks and the services components reach through engine().
//
// Frame order (step()):
//   1. the backend feeds input; touches get their phases
//   2. start() of every component that has not started yet
//   3. update() of every active component, in creation order
//   4. timed tasks whose wait is over resume
//   4a. trigger contacts that began this frame reach on_trigger_enter
//   5. end of frame: queued destructions, then a queued scene load
//   6. the backend presents the frame

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LogSink.h"
#include "platform/LogSummary.h"
#include "platform/Services.h"
#include "platform/engine/Backend.h"
#include "platform/engine/Clock.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Input.h"
#include "platform/engine/Random.h"
#include "platform/engine/Task.h"
#include "platform/engine/Trace.h"
#include "platform/engine/ui/TextSizes.h"
#include "platform/engine/ui/UiPointer.h"
#include "platform/engine/physics/Physics2D.h"

namespace poromina::engine {

class Camera;

enum class SystemLanguage { Japanese, English };

struct EngineConfig {
  SystemLanguage language = SystemLanguage::Japanese;
  std::uint64_t seed = 0;
  int target_frame_rate = 60;
  // Where the app keeps its files (the screenshot among them).
  std::string persistent_data_path = ".";
};

// Builds a scene's objects; runs when the scene is loaded.
using SceneBuilder = std::function<void(Engine&)>;

// A named builder of a fresh object tree. The root is made by the engine with
// the template's name; build adds components and children to it.
struct Template {
  std::string name;
  std::function<void(GameObject& root)> build;
};

class Engine {
 public:
  Engine(EngineConfig config, Backend& backend, const Clock& clock);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // --- scene objects
  GameObject& create_object(std::string name);
  // Active objects only (one queued for destruction is still found until the
  // frame ends). A name with '/' is a path from a root object.
  GameObject* find(std::string_view name_or_path) const;
  GameObject* find_with_tag(std::string_view tag) const;
  std::vector<GameObject*> find_all_with_tag(std::string_view tag) const;
  // Every live root, persistent ones first.
  std::vector<GameObject*> roots() const;
  // The object and its children go at the end of the frame.
  void destroy(GameObject& object);
  void keep_across_scenes(GameObject& root);
  // A fresh copy named "<name>(Clone)", a root until its caller parents it.
  GameObject& instantiate(const Template& source);

  // --- scenes
  void register_scene(std::string name, SceneBuilder builder);
  bool has_scene(std::string_view name) const;
  // Takes effect at the end of the frame.
  void load_scene(std::string_view name);
  // Loads the scene at once; for the app's first scene.
  void load_first_scene(std::string_view name);
  const std::string& scene_name() const { return scene_name_; }

  // --- frame
  void step();
  std::uint64_t frame_count() const { return frame_; }
  float time() const { return static_cast<float>(game_time_); }
  float delta_time() const { return static_cast<float>(delta_time_); }
  // Unscaled seconds since the app started.
  float real_time() const { return static_cast<float>(clock_->now()); }
  int target_frame_rate() const { return target_frame_rate_; }
  void set_target_frame_rate(int fps) { target_frame_rate_ = fps; }
  void pause(bool paused);
  // Runs the quit hooks, then destroys every object. The engine is done after it.
  void quit();
  bool has_quit() const { return quit_; }

  // --- services
  Random& random() { return random_; }
  Input& input() { return input_; }
  const Input& input() const { return input_; }
  Trace& trace() { return trace_; }
  // What fingers do to buttons, fields, lists and scroll views (a window turns it on).
  UiPointer& ui_pointer() { return ui_pointer_; }
  const UiPointer& ui_pointer() const { return ui_pointer_; }
  Physics2D& physics() { return physics_; }
  const Physics2D& physics() const { return physics_; }
  Backend& backend() { return *backend_; }
  platform::Services& services() { return services_; }
  // Into the trace every time; to the sinks the first time of a text, then
  // as a count every few seconds (a peer can make a line repeat thousands
  // of times a second).
  void log(std::string_view text);
  void add_log_sink(platform::LogSink sink) { log_sinks_.push_back(std::move(sink)); }
  // Writes the counts still held back, and the trace's pending run (at the end of a run).
  void flush_log();
  bool is_japanese() const { return language_ == SystemLanguage::Japanese; }
  ScreenSize screen_size() const { return backend_->screen_size(); }
  const TextMetrics& text_metrics() const { return backend_->text_metrics(); }
  // Opens an http or https URL with the system; any other is refused and logged.
  void open_url(std::string_view url);
  const std::string& persistent_data_path() const { return persistent_data_path_; }
  // The frame as drawn, written later to `file_name` in the persistent data
  // folder; the operation is done once it is written or failed.
  std::shared_ptr<const CaptureOperation> capture_screen(std::string_view file_name);
  void share(std::string text, std::string link, std::string image_path);
  // The first active camera on an object tagged "MainCamera".
  Camera* main_camera() const;
  // The finger's touch lands on UI the player sees or can press (UiCover).
  bool is_pointer_over_ui(int finger_id) const;
  bool is_screen_point_over_ui(Vec2 point) const;
  // The screen point of an object: a UI element's rectangle centre, or a
  // world object through the main camera.
  bool screen_point_of(const GameObject& object, Vec2& out) const;

  // --- used by GameObject and Component
  void on_component_added(Component& component);
  void on_activated(GameObject& object);
  void on_active_changed(GameObject& object);
  void start_task(Component& owner, Task task);
  bool building() const { return build_depth_ > 0; }
  std::unique_ptr<GameObject> take_root(GameObject& root);
  void adopt_root(std::unique_ptr<GameObject> root);

 private:
  struct TaskEntry {
    Component* owner = nullptr;
    Task::Handle handle;
    // Game time before which a timed wait cannot be over, kept here so that
    // the frame's pass does not look into every waiting task.
    float not_before = 0.0f;
  };

  class BuildScope;

  std::vector<std::unique_ptr<GameObject>>& root_list(const GameObject& root);
  void wake_pending();
  void awake_if_ready(Component& component);
  void run_starts();
  void run_updates();
  void resume_tasks();
  void end_of_frame();
  void destroy_now(GameObject& object);
  void run_destroy_hooks(GameObject& object);
  void forget_components(GameObject& object);
  void emit_spawns();
  void switch_scene(const std::string& name);
  void present();
  template <typename F>
  GameObject* first_from_roots(F&& from_root) const;
  template <class Fn>
  void for_each_active_component(Fn&& fn);

  const Clock* clock_ = nullptr;
  Backend* backend_ = nullptr;
  SystemLanguage language_ = SystemLanguage::Japanese;
  std::string persistent_data_path_;
  int target_frame_rate_ = 60;
  Random random_;
  Input input_;
  Trace trace_;
  // The backend's metrics do not change while it lives; made at the first frame.
  std::unique_ptr<TextFitCache> text_fits_;
  UiPointer ui_pointer_;
  Physics2D physics_;
  platform::Services services_;
  std::vector<platform::LogSink> log_sinks_;
  platform::LogSummary log_summary_;

  std::vector<std::unique_ptr<GameObject>> persistent_roots_;
  std::vector<std::unique_ptr<GameObject>> scene_roots_;
  // Every live component in creation order; destroyed ones are nulled and
  // compacted at the end of the frame.
  std::vector<Component*> components_;
  std::vector<Component*> pending_awake_;
  // Components not started yet, in creation order: the start pass walks
  // these instead of every component, every frame.
  std::vector<Component*> pending_start_;
  // The components with a frame step, in creation order: the update pass
  // does not visit sprites, colliders and the like.
  std::vector<Component*> updating_;
  std::vector<GameObject*> pending_destroy_;
  std::vector<GameObject*> pending_spawn_trace_;
  std::vector<TaskEntry> tasks_;
  // Something was destroyed or finished: the lists drop their empty places
  // at the end of the frame instead of being swept every frame.
  bool compact_components_ = false;
  bool compact_tasks_ = false;

  std::map<std::string, SceneBuilder, std::less<>> scenes_;
  std::string scene_name_;
  std::string pending_scene_;
  bool scene_load_pending_ = false;

  int build_depth_ = 0;
  std::uint64_t frame_ = 0;
  double game_time_ = 0.0;
  double delta_time_ = 0.0;
  double last_clock_ = 0.0;
  bool quit_ = false;
};

}  // namespace poromina::engine
