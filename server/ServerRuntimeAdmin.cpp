// ServerRuntime: the operator's side — metrics listener, moderation list,
// word list and the console's answers. The console calls answer() on its own
// thread; whatever touches the game is run on the game thread and waited for.

#include <future>
#include <sstream>

#include "server/RedisBackup.h"
#include "server/RedisCredentials.h"
#include "server/ServerMessage.h"
#include "server/ServerRuntime.h"
#include "server/TextRules.h"

namespace poromina::server {
namespace {

// Longer than any turn of the game loop; past it the loop is stopping.
constexpr std::chrono::seconds kGameThreadWait{10};

// A share of 0.256 becomes "25.6%": the value is a fraction of one, scaled here and kept to one
// decimal.
std::string share_text(double share) {
  std::ostringstream out;
  out.precision(1);
  out << std::fixed << share * 100 << "%";
  return out.str();
}

std::string moderation_summary(const ModerationList& list) {
  return std::to_string(list.muted.size()) + " muted, " + std::to_string(list.banned.size()) + " banned players, " +
         std::to_string(list.banned_ranges.size()) + " banned ranges, " + std::to_string(list.words.size()) +
         " blocked words";
}

}  // namespace

// Loads the stored list, lets the word file replace its words, and hands the result to the game
// before the watch and the console start, so the first list in force is complete. A list or word
// file that cannot be read, or a metrics listener that does not start, makes this return false.
bool ServerRuntime::open_operator_side(std::string* error) {
  game_->set_metrics(&metrics_);
  metrics_.expect_store(redis_ ? "redis" : "sqlite");
  std::string why;
  moderation_ = open_moderation_store(config_, &metrics_, log_, &why);
  // A store that did not open and one that could not be read end in the same error below, with the
  // reason in `why`.
  auto list = moderation_ ? moderation_->load(&why) : std::nullopt;
  if (!list) {
    if (error) *error = "cannot read the moderation list: " + why;
    return false;
  }
  // With no file set, the words already in the store stay in force.
  if (!config_.blocked_words_file.empty()) {
    auto words = read_word_list(config_.blocked_words_file, &why);
    if (!words) {
      if (error) *error = "chat.blocked_words_file: " + why;
      return false;
    }
    if (!moderation_->set_words(*words, &why)) {
      if (error) *error = "cannot store the word list: " + why;
      return false;
    }
    // The list was loaded before the store took the new words, so its copy is brought up to date
    // by hand instead of loading again.
    list->words = std::move(*words);
  }
  log_.log("moderation: " + moderation_summary(*list));
  game_->set_moderation(std::move(*list));
  moderation_->watch([this](ModerationList changed) {
    // The callback leaves the game alone and posts the list to its loop, so the list in use is
    // replaced between turns.
    asio::post(io_, [this, changed = std::move(changed)]() mutable {
      log_.log("moderation: the shared list changed: " + moderation_summary(changed));
      game_->set_moderation(std::move(changed));
    });
  });
  if (config_.admin.metrics_listen) {
    metrics_http_ = MetricsHttpServer::start(*config_.admin.metrics_listen, metrics_, log_, error);
    if (!metrics_http_) return false;
  }
  // The game runs without a console rather than not at all (a data folder
  // whose path is too long for a socket, say).
  console_ = AdminConsole::start(config_.data_dir / kAdminSocketName, *this, log_, &why);
  if (!console_) log_.warn("admin: no console: " + why);
  return true;
}

// The lock pairs with the one in reload_from_source(), which copies the source on the console's
// thread.
void ServerRuntime::set_config_source(ConfigSource source) {
  const std::lock_guard lock(source_mutex_);
  config_source_ = std::move(source);
}

// On the console's thread: read, store, then apply on the game thread.
std::string ServerRuntime::reload_words(const std::filesystem::path& file) {
  std::string why;
  const auto words = read_word_list(file, &why);
  if (!words) {
    log_.warn("chat: keeping the blocked words: " + why);
    // reload_from_source() recognises a failure by the leading "error", so both failure texts here
    // must keep it.
    return "error: keeping the blocked words: " + why;
  }
  // The whole list is read back because set_moderation() takes a complete one: passing the words
  // alone would drop the mutes and bans in force.
  auto list = moderation_->set_words(*words, &why) ? moderation_->load(&why) : std::nullopt;
  if (!list) {
    log_.warn("chat: the word list could not be stored: " + why);
    return "error: the word list could not be stored: " + why;
  }
  // Posted without waiting, so the answer may be given shortly before the game uses the new words.
  asio::post(io_, [this, list = std::move(*list)]() mutable { game_->set_moderation(std::move(list)); });
  const std::string done = std::to_string(words->size()) + " blocked words from " + file.string();
  log_.log("chat: " + done);
  return done;
}

// Posts the work to the game loop and blocks until its text is ready or the wait runs out. Never
// call it from the game thread: the loop would wait for work that it has to run itself. The
// promise is shared because the work may finish after the caller has left.
std::optional<std::string> ServerRuntime::on_game_thread(std::function<std::string()> work) {
  auto promise = std::make_shared<std::promise<std::string>>();
  auto answer = promise->get_future();
  asio::post(io_, [promise, work = std::move(work)] { promise->set_value(work()); });
  // Giving up does not cancel the work: it stays queued and still runs if the loop gets to it, so
  // a nullopt means "not known", not "not done". Whatever the work captures must therefore outlive
  // this call.
  if (answer.wait_for(kGameThreadWait) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

std::string ServerRuntime::answer(const AdminRequest& request) {
  using V = AdminRequest::Verb;
  switch (request.verb) {
    case V::Status: return status_text();
    case V::Mute:
    case V::Unmute:
    case V::Ban:
    case V::Unban: return moderate(request);
    case V::Kick: return kick(request);
    case V::Say: return say(request.argument);
    // Any argument other than "on" turns maintenance off.
    case V::Maintenance: return set_maintenance(request.argument == "on");
    case V::Backup: return backup();
    case V::Reload: return reload_from_source();
  }
  return "error: not a command";
}

std::string ServerRuntime::status_text() {
  // Gathered in one piece of work, so the game's figures belong to the same turn of the loop.
  // Three TCP and two WebSocket players read as "players online: 5 (TCP 3, WebSocket 2)".
  const auto game = on_game_thread([this] {
    const GameServer::Occupancy seen = game_->occupancy();
    const WorldCounters& counters = game_->world().counters();
    std::string out = "ok\n";
    out += "players online: " + std::to_string(seen.tcp + seen.websocket) + " (TCP " + std::to_string(seen.tcp) +
           ", WebSocket " + std::to_string(seen.websocket) + "), waiting for HELLO: " +
           std::to_string(seen.waiting_for_hello) + "\n";
    out += "online in the world: " + std::to_string(game_->world().online_count()) + "\n";
    out += "lap: " + std::to_string(counters.lap) + ", population: " + std::to_string(counters.population) +
           ", players known here: " + std::to_string(game_->world().player_count()) + "\n";
    out += "load: game thread busy " + share_text(game_->busy_share()) + " of the last second\n";
    out += "maintenance: " + std::string(board_->maintenance() ? "on" : "off") + "\n";
    out += "moderation: " + moderation_summary(game_->moderation().list()) + "\n";
    if (redis_) {
      std::string why;
      const auto address = shared_store_address(config_, &why);
      // A separate reason for the second lookup, so it cannot overwrite `why`, which is printed in
      // place of the address when the first one failed.
      std::string daily_why;
      const auto daily = daily_store_address(config_, &daily_why);
      out += "store: Redis " + (address ? to_string(*address) : why) +
             (daily ? ", daily rankings in " + to_string(*daily) : std::string()) +
             ", changes waiting for it: " + std::to_string(redis_->backlog_players()) + " players\n";
    } else {
      const StoreThreadStats stats = writer_->stats();
      out += "store: SQLite " + (config_.data_dir / "world.sqlite3").string() + ", " + std::to_string(stats.writes) +
             " writes, " + std::to_string(stats.failed_writes) + " failed\n";
    }
    return out;
  });
  return game ? *game : "error: the game loop does not answer (stopping?)";
}

// Changes the store first, reads the full list back, then puts it in force on the game thread. In
// this order a change the store refuses never reaches the game.
std::string ServerRuntime::moderate(const AdminRequest& request) {
  using V = AdminRequest::Verb;
  const bool ban = request.verb == V::Ban || request.verb == V::Unban;
  const bool add = request.verb == V::Mute || request.verb == V::Ban;
  std::string why;
  const auto target = parse_admin_target(request.argument, ban, &why);
  if (!target) return "usage: " + why;
  ModerationChange change;
  // The verb and the target choose the row: unmute gives kind Mute with `add` false, a ban on a
  // player gives Ban with the player key, and a ban whose target has a range gives BanRange with
  // that range as the value.
  change.kind = !ban ? ModerationChange::Kind::Mute
                     : (target->range.empty() ? ModerationChange::Kind::Ban : ModerationChange::Kind::BanRange);
  change.value = target->range.empty() ? target->player_key : target->range;
  change.add = add;
  auto list = moderation_->change(change, &why) ? moderation_->load(&why) : std::nullopt;
  if (!list) return "error: the store did not take it: " + why;
  const char* done = request.verb == V::Mute     ? "muted"
                     : request.verb == V::Unmute ? "unmuted"
                     : request.verb == V::Ban    ? "banned"
                                                 : "unbanned";
  const auto applied = on_game_thread([this, list = std::move(*list)]() mutable {
    game_->set_moderation(std::move(list));
    return std::string();
  });
  log_.log(std::string("admin: ") + done + " " + target->label);
  metrics_.moderation_action(done);
  // Still an "ok", as the store has the change already; the answer adds that the running game did
  // not confirm it.
  if (!applied) return std::string("ok: ") + done + " " + target->label + " in the store; this server's game loop does not answer";
  return std::string("ok: ") + done + " " + target->label;
}

// Acts on the running game alone and writes nothing to the moderation store.
std::string ServerRuntime::kick(const AdminRequest& request) {
  std::string why;
  const auto target = parse_admin_target(request.argument, false, &why);
  if (!target) return "usage: " + why;
  const auto kicked = on_game_thread([this, key = target->player_key] {
    // The work can only return text, so "1" stands for kicked and an empty string for not online.
    // No value at all means the loop did not answer, which is why the two checks below are
    // separate.
    return std::string(game_->kick(key, "kicked by the operator") ? "1" : "");
  });
  if (!kicked) return "error: the game loop does not answer (stopping?)";
  if (kicked->empty()) return "error: " + target->label + " is not online on this server";
  log_.log("admin: kicked " + target->label);
  metrics_.moderation_action("kicked");
  return "ok: kicked " + target->label;
}

std::string ServerRuntime::say(const std::string& text) {
  // Checked before anything is posted, so a text that cannot be encoded as a message never gets
  // into the settings.
  if (!is_valid_utf8(text) || has_control_characters(text) || !encode_information(text)) {
    return "usage: the text must be UTF-8 without control characters and fit one message";
  }
  const auto done = on_game_thread([this, text] {
    // config_ is changed on the game thread and passed whole to reconfigure(), so the other
    // settings stay as they are.
    config_.information = text;
    game_->reconfigure(config_);
    return std::string("ok: the information text is now \"" + text + "\" (until the settings are read again)");
  });
  if (!done) return "error: the game loop does not answer (stopping?)";
  log_.log("admin: information text set (" + std::to_string(text.size()) + " bytes)");
  metrics_.moderation_action("say");
  return *done;
}

std::string ServerRuntime::set_maintenance(bool on) {
  const auto done = on_game_thread([this, on] {
    // Kept in the settings as well as on the board, so the two agree.
    config_.status.maintenance = on;
    board_->set_maintenance(on);
    return std::string("ok: maintenance ") + (on ? "on" : "off");
  });
  if (!done) return "error: the game loop does not answer (stopping?)";
  log_.log(std::string("admin: maintenance ") + (on ? "on" : "off"));
  metrics_.moderation_action(on ? "maintenance_on" : "maintenance_off");
  return *done;
}

std::string ServerRuntime::backup() {
  // The settings belong to the game thread; the copy is made on this one.
  // Shared, as the game thread may come to it after the wait has given up.
  // The changes of the last second go into the file first.
  auto redis = std::make_shared<std::optional<RedisAddress>>();
  auto daily = std::make_shared<std::optional<RedisAddress>>();
  const auto read = on_game_thread([this, redis, daily] {
    std::string why;
    if (redis_) *redis = shared_store_address(config_, &why);
    if (redis_ && *redis) *daily = daily_store_address(config_, &why);
    // For SQLite, the game first hands its changes to the store here; the flush below then waits
    // for the writer on this thread, so the game does not wait for it. Both must come before the
    // copy, or it would miss the latest changes.
    if (!redis_ && !game_->save(&why)) return "error: the latest changes could not be saved first: " + why;
    // Having no daily address is fine while `why` is empty: the rankings then have no Redis of
    // their own. With a reason in `why`, the backup stops before anything is copied.
    return !redis_ || (*redis && (*daily || why.empty())) ? std::string() : "error: " + why;
  });
  if (!read) return "error: the game loop does not answer (stopping?)";
  if (!read->empty()) return *read;
  std::string why;
  if (writer_ && !writer_->flush(&why)) return "error: the latest changes could not be written first: " + why;
  BackupResult result = *redis ? redis_backup_now(**redis, &metrics_) : backup_now();
  std::string asked = *redis ? to_string(**redis) : std::string();
  // The day's rankings on their own primary are part of the world too.
  if (result.ok && *daily) {
    result = redis_backup_now(**daily, &metrics_);
    if (!result.ok) result.error = "the daily rankings' Redis: " + result.error;
    asked += " and " + to_string(**daily);
  }
  // A success without a file name is the Redis case, where the answer names the servers asked
  // instead of a file.
  const std::string said = !result.ok           ? result.error
                           : result.file.empty() ? "backup is Redis's own: BGSAVE asked of " + asked
                                                 : result.file.string();
  log_.log(std::string("admin: backup ") + (result.ok ? "made: " : "failed: ") + said);
  return std::string(result.ok ? "ok: " : "error: ") + said;
}

std::string ServerRuntime::reload_from_source() {
  ConfigSource source;
  {
    const std::lock_guard lock(source_mutex_);
    // Copied under the lock and called outside it, so reading the settings does not hold up
    // set_config_source().
    source = config_source_;
  }
  if (!source) return "error: this server was started without a settings file to read again";
  std::string why;
  const auto next = source(&why);
  if (!next) {
    log_.warn("admin reload: keeping the current settings: " + why);
    return "error: keeping the current settings: " + why;
  }
  // The settings go in before the word list is read. If the word list then fails, they stay in
  // force and the old words are kept.
  const auto applied = on_game_thread([this, next] {
    apply_reload(*next);
    return std::string("ok: settings reloaded");
  });
  if (!applied) return "error: the game loop does not answer (stopping?)";
  if (next->blocked_words_file.empty()) return *applied;
  const std::string words = reload_words(next->blocked_words_file);
  if (words.starts_with("error")) return words;
  // Joined, the answer reads like "ok: settings reloaded; 12 blocked words from words.txt".
  return *applied + "; " + words;
}

}  // namespace poromina::server
