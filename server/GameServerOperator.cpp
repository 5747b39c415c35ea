// GameServer: what the operator's side asks of it (metrics, moderation,
// kicks) and the once-a-second sample of its state.

#include <time.h>

#include <vector>

#include "server/GameServer.h"
#include "server/ServerMetrics.h"

namespace poromina::server {
namespace {

constexpr std::chrono::seconds kSampleEvery{1};

// CPU time used by the calling thread alone, so the difference between two readings means
// something only when both are taken on the same thread.
std::chrono::nanoseconds thread_cpu_time() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

void GameServer::set_metrics(ServerMetrics* metrics) {
  metrics_ = metrics;
  chat_.set_metrics(metrics);
}

// Hands the decision back unchanged, so a caller can count a refusal and return it in one
// expression.
HelloDecision GameServer::refused(Refusal why, HelloDecision decision) {
  if (metrics_) metrics_->refused(why);
  return decision;
}

// Needs metrics_ to be set, since it is used here without a check. The time recorded runs from
// `started` to this call, so it includes whatever the caller did before counting.
void GameServer::count(std::span<const std::uint8_t> message, const HandleResult& result,
                       std::chrono::steady_clock::time_point started) {
  const RequestKind kind = request_kind_of(message);
  metrics_->request(kind, std::chrono::steady_clock::now() - started, result.replies.size());
  const bool answered = result.verdict == HandleResult::Verdict::Answered;
  if (kind == RequestKind::KillReport && answered) metrics_->kill_report(result.kills_accepted);
  // A chat message whose result carries no outcome is counted as refused.
  if (kind == RequestKind::Chat) metrics_->chat_line(result.chat.value_or(ChatOutcome::Refused));
}

// Replaces the whole list, then applies it to the players already online. The gathered shared_ptrs
// keep each connection alive until its close() has returned.
void GameServer::set_moderation(ModerationList list) {
  moderation_ = Moderation(std::move(list));
  // Closing takes the player out of online_, so the banned are gathered first.
  std::vector<std::shared_ptr<Connection>> banned;
  for (const auto& [key, weak] : online_) {
    auto connection = weak.lock();
    if (connection && moderation_.is_banned(key, connection->address_key())) banned.push_back(std::move(connection));
  }
  for (const auto& connection : banned) {
    connection->close("banned by the operator", ByeReason::BadHello);
    if (metrics_) metrics_->kicked();
  }
}

bool GameServer::kick(const std::string& key, const std::string& why) {
  const auto connection = online_connection(key);
  if (!connection) return false;
  connection->close(why, ByeReason::Normal);
  if (metrics_) metrics_->kicked();
  return true;
}

// Counts live connections by transport; an empty transport name means plain TCP. Entries whose
// connection has already gone are skipped, so the two counts together can be lower than
// players_online().
GameServer::Occupancy GameServer::occupancy() const {
  Occupancy out;
  for (const auto& [key, weak] : online_) {
    const auto connection = weak.lock();
    if (!connection) continue;
    ++(connection->transport().name().empty() ? out.tcp : out.websocket);
  }
  out.waiting_for_hello = waiting_.size();
  return out;
}

// Each turn measures from the previous reading, so the first share is known only after one full
// wait. 0.25 s of processor time over 1.0 s of wall time gives a share of 0.25.
asio::awaitable<void> GameServer::sample_loop() {
  auto cpu_before = thread_cpu_time();
  auto wall_before = std::chrono::steady_clock::now();
  while (!stopping_) {
    sample_timer_.expires_after(kSampleEvery);
    asio::error_code ec;
    co_await sample_timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    // The flag may have changed during the wait, and the wait's error code is not looked at, so
    // this is what ends the loop.
    if (stopping_) co_return;
    const auto cpu = thread_cpu_time();
    const auto wall = std::chrono::steady_clock::now();
    const double cpu_seconds = std::chrono::duration<double>(cpu - cpu_before).count();
    const double wall_seconds = std::chrono::duration<double>(wall - wall_before).count();
    // Divides by the time that really passed, not by kSampleEvery, because a busy thread resumes
    // late from its timer.
    busy_share_ = wall_seconds > 0 ? cpu_seconds / wall_seconds : 0;
    cpu_before = cpu;
    wall_before = wall;
    // Skipped only after busy_share_ is updated, so busy_share() works without metrics too.
    if (!metrics_) continue;
    const Occupancy now = occupancy();
    metrics_->set_online(now.tcp, now.websocket);
    metrics_->set_waiting_for_hello(now.waiting_for_hello);
    metrics_->set_game_thread_busy(busy_share_, cpu_seconds);
  }
}

}  // namespace poromina::server
