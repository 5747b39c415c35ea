// poromina-server: the reference game server.

#include <asio.hpp>

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/Version.h"
#include "server/AdminClient.h"
#include "server/CommandLine.h"
#include "server/ConfigFile.h"
#include "server/Logger.h"
#include "server/OpenFileLimit.h"
#include "server/RedisCredentials.h"
#include "server/RedisModeration.h"
#include "server/ServerRuntime.h"
#include "server/SqliteModeration.h"
#include "server/SqliteWorldStore.h"
#include "server/WorldFileCheck.h"
#include "server/WorldMigration.h"

namespace {

using namespace poromina::server;

// Bad options and bad settings, the same status as the client's.
constexpr int kBadConfiguration = 2;

// Defaults, then the file, then the command line.
bool build_config(const CommandLine& line, ServerConfig& config, std::string* error) {
  // Built aside and moved over only on success, so a file that fails to load leaves the caller's
  // settings untouched. The command line is applied last and therefore wins over the file.
  ServerConfig built;
  if (line.config_file && !load_config_file(*line.config_file, built, error)) return false;
  apply_command_line(line, built);
  config = std::move(built);
  return true;
}

// One async_wait serves one signal, so each branch that keeps the server running must call this
// function again. The handler holds references to all four arguments; they have to outlive the
// event loop, as main()'s locals do.
void watch_signals(asio::signal_set& signals, ServerRuntime& runtime, const CommandLine& line, Logger& log) {
  signals.async_wait([&signals, &runtime, &line, &log](const asio::error_code& ec, int number) {
    // The wait was cancelled, for example because the signal set is going away, so nothing is
    // re-armed.
    if (ec) return;
    if (number == SIGUSR1) {
      log.log("signal SIGUSR1: backing up the world");
      runtime.request_backup();
      watch_signals(signals, runtime, line, log);
      return;
    }
    if (number != SIGHUP) {
      log.log(std::string("signal ") + (number == SIGINT ? "SIGINT" : "SIGTERM") + ": stopping");
      runtime.request_stop();
      return;  // not re-armed, so the loop can run dry
    }
    ServerConfig next;
    std::string error;
    if (!line.config_file) {
      log.log("SIGHUP: no --config file to reload");
    } else if (build_config(line, next, &error)) {
      runtime.reload(next);
    } else {
      log.warn("SIGHUP: keeping the current settings: " + error);
    }
    watch_signals(signals, runtime, line, log);
  });
}

// A stop signal that comes while the server is starting must not kill it
// unsaved: the signals wait, blocked, until their handlers stand. Threads
// started meanwhile (the HTTP pool) keep them blocked, so they all reach the
// game thread.
class HeldStopSignals {
 public:
  HeldStopSignals() {
    sigemptyset(&set_);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&set_, number);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  }
  // A signal that arrived while blocked is pending and is delivered now, so the handlers must
  // already be installed.
  void release() { pthread_sigmask(SIG_UNBLOCK, &set_, nullptr); }

 private:
  sigset_t set_{};
};

// Copies the world first and the moderation list second, from the same SQLite file. The exit
// status is 0 only when both succeed; a failure in the second step returns 1 with the world
// already in Redis.
int migrate(const ServerConfig& config) {
  std::string error;
  auto sqlite = SqliteWorldStore::open(config.data_dir / "world.sqlite3", &error);
  const auto world = sqlite ? sqlite->load(&error) : std::nullopt;
  const auto address = shared_store_address(config, &error);
  // An empty `daily` alone is no failure, since it may simply not be configured. The separate
  // error text tells the two cases apart.
  std::string daily_error;
  const auto daily = daily_store_address(config, &daily_error);
  if (!daily_error.empty()) error = "storage.redis_daily: " + daily_error;
  MigrationResult result;
  // The order matters: short-circuiting keeps *world and *address from being read when they are
  // empty, and nothing is written to Redis until the sources and addresses are all good.
  if (!world || !address || !daily_error.empty() ||
      !copy_world_to_redis(*world, *address, daily ? &*daily : nullptr, day_key(SystemClock().local_now()), result,
                           &error)) {
    std::fprintf(stderr, "poromina-server: migration failed: %s\n", error.c_str());
    return 1;
  }
  std::printf("copied %zu players and %zu chat lines into %s\n", result.players, result.chat_lines,
              to_string(*address).c_str());
  // The operator's mutes, bans and words come along.
  Logger log;
  auto from = SqliteModeration::open(config.data_dir / "world.sqlite3", &error);
  // Opened only when the SQLite side is; the test below then needs to look at `to` alone, because
  // a null `from` makes it null too.
  auto to = from ? RedisModeration::open(*address, nullptr, log, &error) : nullptr;
  std::size_t copied = 0;
  if (!to || !copy_moderation(*from, *to, &copied, &error)) {
    std::fprintf(stderr, "poromina-server: copying the moderation list failed: %s\n", error.c_str());
    return 1;
  }
  std::printf("copied %zu moderation entries\n", copied);
  return 0;
}

// Reads a world without serving it: 0 whole, 1 damaged or missing.
int check(const CommandLine& line, const ServerConfig& config) {
  // A world file named on the command line is checked even when the configuration uses Redis; only
  // the default file is refused then.
  if (!line.world_file && !config.redis.empty()) {
    std::fprintf(stderr, "poromina-server: check reads SQLite worlds; this configuration keeps the world in Redis\n");
    return 1;
  }
  const auto file = line.world_file ? *line.world_file : config.data_dir / "world.sqlite3";
  const WorldFileReport report = check_world_file(file);
  std::printf("%s\n", describe(file, report).c_str());
  return report.whole ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The operator's console: a client of the running server, nothing more.
  if (!args.empty() && args.front() == "admin") return run_admin_command({args.begin() + 1, args.end()});
  CommandLine line;
  std::string error;
  if (!parse_command_line(args, line, &error)) {
    std::fprintf(stderr, "poromina-server: %s\n", error.c_str());
    return kBadConfiguration;
  }
  if (line.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (line.version) {
    std::printf("poromina-server %s\n", poromina::kVersion);
    return 0;
  }
  ServerConfig config;
  if (!build_config(line, config, &error)) {
    std::fprintf(stderr, "poromina-server: %s\n", error.c_str());
    return kBadConfiguration;
  }
  // Both one-shot commands run before the signals are held, so an interrupt still ends them in the
  // usual way.
  if (line.migrate) return migrate(config);
  if (line.check) return check(line, config);
  // Must come before the runtime is created: a thread inherits the signal mask of the thread that
  // starts it.
  HeldStopSignals held;
  Logger log;
  log.set_level(config.log_level);
  log.log(raise_open_file_limit());
  auto runtime = ServerRuntime::create(config, log, &error);
  if (!runtime) {
    log.error("cannot start: " + error);
    return 1;
  }
  // Builds a new configuration at each call, from the same file and command line as at start. It
  // refers to `line`, which is declared before the runtime and so outlives it.
  runtime->set_config_source([&line](std::string* why) -> std::optional<ServerConfig> {
    if (!line.config_file) {
      if (why) *why = "the server was started without --config";
      return std::nullopt;
    }
    ServerConfig next;
    if (!build_config(line, next, why)) return std::nullopt;
    return next;
  });
  // Declared after the runtime, and so destroyed before it, because the set works on the runtime's
  // io context.
  asio::signal_set signals(runtime->io(), SIGINT, SIGTERM, SIGHUP);
  signals.add(SIGUSR1);
  watch_signals(signals, *runtime, line, log);
  // Only now, with the handlers installed. A stop signal held since the start is delivered here,
  // and its handler runs once run() works the loop.
  held.release();
  return runtime->run() ? 0 : 1;
}
