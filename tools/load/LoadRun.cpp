/*
 * Runs the load from start to finish: the parent fixes one schedule, forks the player processes,
 * samples the server at both ends of the measured window, then collects and merges the children's
 * results. The schedule and run name are made before the first fork, so every child works to the
 * same instants. Each child runs its players on its own io_context and writes one serialized
 * record to its pipe before it exits. The parent must read a pipe to its end before waiting for
 * that child.
 */
#include "tools/load/LoadRun.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio.hpp>

#include <cerrno>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "tools/load/LoadPlayer.h"

namespace poromina::load {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::microseconds;

// Absolute steady-clock instants, except ramp, which is the length of time over which the connects
// are spread.
struct Schedule {
  Clock::time_point origin;
  std::chrono::microseconds ramp;
  Clock::time_point measure_from;
  Clock::time_point stop_at;
};

// With 4,000 players, rate 1 and no ramp given, the ramp is 2 s and the settling time 3 s, so
// measuring starts 5 s after origin. Origin itself lies 200 ms ahead to leave time for the forks.
Schedule make_schedule(const LoadOptions& o) {
  Schedule s;
  s.origin = Clock::now() + std::chrono::milliseconds(200);
  // Connects spread out: a burst of thousands would overrun the listen queue.
  s.ramp = o.ramp ? duration_cast<microseconds>(*o.ramp) : microseconds(o.players * 500LL);
  // One full period after the last connect, so every player is in its rhythm.
  const auto settle = duration_cast<microseconds>(std::chrono::duration<double>(3.0 / o.rate));
  s.measure_from = s.origin + s.ramp + settle;
  s.stop_at = s.measure_from + o.seconds;
  return s;
}

// Lifts the soft limit on open files to the hard one, which needs no privilege. It is called in
// the child, so the parent keeps its own limit; a failure is ignored.
void raise_own_file_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// Four random hex digits, shared by all children of a run, which keep nicknames of different runs
// apart in most cases; the player index separates those within a run.
std::string run_name() {
  std::random_device device;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  for (int i = 0; i < 4; ++i) name.push_back(kHex[device() % 16]);
  return name;
}

// The child's whole life: its players, then the results down the pipe.
LoadStats drive_share(const LoadOptions& o, const Schedule& s, int process, const std::string& name) {
  raise_own_file_limit();
  asio::io_context io(1);
  LoadStats stats;
  const asio::ip::tcp::endpoint server(asio::ip::make_address(o.host), o.port);
  const auto period = duration_cast<microseconds>(std::chrono::duration<double>(3.0 / o.rate));
  // A higher rate shortens the interval: 60 s at rate 2 becomes 30 s.
  const auto scaled = [&](std::chrono::seconds every) {
    return duration_cast<microseconds>(std::chrono::duration<double>(static_cast<double>(every.count()) / o.rate));
  };
  std::random_device device;
  // Bounded whatever the server does: every player has given up by then.
  asio::steady_timer deadline(io, s.stop_at + std::chrono::seconds(10));
  // Cancelling the timer also calls this handler, with an error code set; only a real expiry may
  // stop the context.
  deadline.async_wait([&io](const asio::error_code& ec) {
    if (!ec) io.stop();
  });
  std::size_t running = 0;
  std::vector<std::shared_ptr<LoadPlayer>> players;
  // Players are dealt out in strides: with 10 players and 3 processes, process 1 gets 1, 4 and 7.
  // The index stays global, so names, sources and connect times follow one sequence across all
  // children.
  for (int i = process; i < o.players; i += o.processes) {
    PlayerPlan plan;
    plan.server = server;
    if (!o.sources.empty()) plan.source = asio::ip::make_address(o.sources[static_cast<std::size_t>(i) % o.sources.size()]);
    plan.nickname = "ld" + name + "-" + std::to_string(i);
    // The index sits in the low 32 bits, so two players of a run never share a seed even if the
    // random halves are equal.
    plan.seed = (static_cast<std::uint64_t>(device()) << 32) ^ static_cast<std::uint64_t>(i);
    plan.origin = s.origin;
    // Multiplying before dividing keeps the spacing even: player 1,000 of 4,000 with a 2 s ramp
    // connects 0.5 s after origin.
    plan.connect_at = s.origin + s.ramp * i / o.players;
    plan.measure_from = s.measure_from;
    plan.stop_at = s.stop_at;
    plan.period = period;
    plan.ranking_every = scaled(o.ranking_every);
    plan.chat_every = scaled(o.chat_every);
    // Captures locals by reference, so it may only be called while io.run() below is active or
    // before it. The last player to finish cancels the deadline, which would otherwise keep
    // io.run() waiting.
    plan.done = [&running, &deadline] {
      if (--running == 0) deadline.cancel();
    };
    ++running;
    players.push_back(std::make_shared<LoadPlayer>(io, std::move(plan), stats));
  }
  // Started only once the whole share is counted, so an early finisher cannot bring the count to
  // zero too soon.
  for (auto& p : players) p->start();
  players.clear();  // they own themselves through their coroutines
  io.run();
  return stats;
}

// One write may take only part of the bytes, so it goes on from where the last one ended; an
// interrupted call is repeated.
bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Blocks until every write end of the pipe is closed. A read error ends it too, and the short
// record is then rejected by deserialize().
std::string read_all(int fd) {
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

// The parent's hold on one child: its process id and the read end of its pipe, closed once the
// record is in.
struct Child {
  pid_t pid = -1;
  int pipe = -1;
};

}  // namespace

bool run_load(const LoadOptions& o, RunResult& out, std::string* error) {
  const Schedule s = make_schedule(o);
  const std::string name = run_name();
  // Taken before the forks, so the generator's own work is not in it.
  out.load_before = machine_load();
  if (o.server_pid) out.server_before = read_process_usage(*o.server_pid);
  std::vector<Child> children;
  for (int process = 0; process < o.processes; ++process) {
    int fds[2] = {-1, -1};
    if (::pipe(fds) != 0) {
      if (error) *error = "cannot make a pipe";
      return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
      if (error) *error = "cannot start a player process";
      return false;
    }
    if (pid == 0) {
      ::close(fds[0]);
      const LoadStats stats = drive_share(o, s, process, name);
      const bool sent = write_all(fds[1], stats.serialize());
      ::close(fds[1]);
      // Leaves without running the exit handlers or flushing stdio buffers copied from the parent.
      // A nonzero status makes the parent discard the record.
      std::_Exit(sent ? 0 : 3);
    }
    ::close(fds[1]);
    // The write end is closed before the next fork; a later child holding a copy would delay the
    // end of file in read_all().
    children.push_back(Child{pid, fds[0]});
  }

  if (o.server_pid) {
    std::this_thread::sleep_until(s.measure_from);
    const auto before = read_process_usage(*o.server_pid);
    const auto threads_before = read_thread_cpu(*o.server_pid);
    std::this_thread::sleep_until(s.stop_at);
    const auto after = read_process_usage(*o.server_pid);
    const double window = std::chrono::duration<double>(s.stop_at - s.measure_from).count();
    // A thread name first seen at the end counts from zero. One going from 1.2 to 4.2 CPU seconds
    // in a 10 s window used 0.3 cores.
    for (const auto& [thread, seconds] : read_thread_cpu(*o.server_pid)) {
      const auto was = threads_before.find(thread);
      out.server_thread_cpu[thread] = (seconds - (was == threads_before.end() ? 0 : was->second)) / window;
    }
    if (before && after) {
      out.server_cpu = (after->cpu_seconds - before->cpu_seconds) /
                       std::chrono::duration<double>(s.stop_at - s.measure_from).count();
      out.server = after;
    }
  }
  out.window_seconds = std::chrono::duration<double>(s.stop_at - s.measure_from).count();
  // Reading comes before waitpid: a child whose record is larger than the pipe's buffer cannot
  // exit until the parent drains it.
  for (const Child& c : children) {
    LoadStats part;
    const bool parsed = part.deserialize(read_all(c.pipe));
    ::close(c.pipe);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    // A failed child is counted and its figures left out altogether, while the run itself still
    // returns true.
    if (!parsed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++out.failed_processes;
      continue;
    }
    out.stats.merge(std::move(part));
  }
  out.load_after = machine_load();
  // RUSAGE_CHILDREN covers only children already waited for, so this has to follow the loop.
  rusage usage{};
  if (getrusage(RUSAGE_CHILDREN, &usage) == 0) {
    out.generator_cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  return true;
}

}  // namespace poromina::load
