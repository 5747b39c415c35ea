#pragma once
// The server's own figures as Prometheus metrics: counters and gauges kept
// by the code where things happen, read out in the text format on request.
// Every update is an atomic add on a metric found once at construction, so
// any thread may count; the gauges that describe the game thread's state are
// set by that thread once a second (GameServer's sample loop).

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "server/ChatOutcome.h"
#include "server/StoreObserver.h"

namespace poromina::server {

// The kinds of requests a player sends, as the metrics name them.
enum class RequestKind : std::uint8_t {
  Information,
  PrefectureSet,
  CountrySet,
  Population,
  KillReport,
  DailyRanking,
  TotalRanking,
  PeripheralRanking,
  PrefectureRanking,
  CountryRanking,
  Chat,
  LoginCount,
  ChatHistory,
  Other,
};
inline constexpr std::size_t kRequestKinds = static_cast<std::size_t>(RequestKind::Other) + 1;
std::string_view request_kind_name(RequestKind kind);
// From the message's first bytes (its code, and a ranking's type).
RequestKind request_kind_of(std::span<const std::uint8_t> message);

// Why a connection was not let in as a player.
enum class Refusal : std::uint8_t { UpdateRequired, ServerFull, BadHello, Banned, NewPlayersFromAddress, Stopping };
inline constexpr std::size_t kRefusals = static_cast<std::size_t>(Refusal::Stopping) + 1;


class ServerMetrics final : public StoreObserver {
 public:
  ServerMetrics();
  ServerMetrics(const ServerMetrics&) = delete;
  ServerMetrics& operator=(const ServerMetrics&) = delete;

  // The text format (version 0.0.4), process memory read just before.
  std::string text();

  void login(bool websocket) { (websocket ? logins_ws_ : logins_tcp_)->Increment(); }
  void refused(Refusal why) { refusals_[static_cast<std::size_t>(why)]->Increment(); }
  void request(RequestKind kind, std::chrono::nanoseconds took, std::size_t answers);
  void kill_report(std::uint32_t accepted) {
    kill_reports_->Increment();
    kills_->Increment(static_cast<double>(accepted));
  }
  void chat_line(ChatOutcome outcome);
  void remote_chat_line() { chat_remote_->Increment(); }
  void chat_round(std::size_t lines, std::size_t deliveries, std::chrono::nanoseconds took);
  void status_request(int status);
  void moderation_action(std::string_view action);
  void kicked() { kicked_->Increment(); }

  // Set once a second by the game thread.
  void set_online(std::size_t tcp, std::size_t websocket);
  void set_waiting_for_hello(std::size_t waiting) { waiting_->Set(static_cast<double>(waiting)); }
  void set_game_thread_busy(double share, double cpu_seconds) {
    busy_share_->Set(share);
    busy_seconds_->Increment(cpu_seconds);
  }

  // StoreObserver: any of the store's threads.
  void saved(std::string_view store, std::chrono::nanoseconds took, bool ok) override;
  // The store in use ("sqlite" or "redis"): its series are shown from the
  // start, at zero, so rates over them begin with the server.
  void expect_store(std::string_view store);
  void round_trip(bool ok) override;

 private:
  std::shared_ptr<prometheus::Registry> registry_ = std::make_shared<prometheus::Registry>();
  prometheus::Gauge* online_tcp_ = nullptr;
  prometheus::Gauge* online_ws_ = nullptr;
  prometheus::Counter* logins_tcp_ = nullptr;
  prometheus::Counter* logins_ws_ = nullptr;
  std::array<prometheus::Counter*, kRefusals> refusals_{};
  std::array<prometheus::Counter*, kRequestKinds> requests_{};
  std::array<prometheus::Counter*, kRequestKinds> answers_{};
  std::array<prometheus::Histogram*, kRequestKinds> request_seconds_{};
  prometheus::Counter* kill_reports_ = nullptr;
  prometheus::Counter* kills_ = nullptr;
  std::array<prometheus::Counter*, 4> chat_lines_{};
  prometheus::Counter* chat_remote_ = nullptr;
  prometheus::Counter* chat_deliveries_ = nullptr;
  prometheus::Counter* chat_rounds_lines_ = nullptr;
  prometheus::Histogram* chat_round_seconds_ = nullptr;
  prometheus::Gauge* waiting_ = nullptr;
  prometheus::Family<prometheus::Counter>* status_requests_ = nullptr;
  prometheus::Family<prometheus::Counter>* moderation_ = nullptr;
  prometheus::Counter* kicked_ = nullptr;
  prometheus::Family<prometheus::Histogram>* save_seconds_ = nullptr;
  prometheus::Family<prometheus::Counter>* save_failures_ = nullptr;
  prometheus::Counter* redis_round_trips_ = nullptr;
  prometheus::Counter* redis_errors_ = nullptr;
  prometheus::Gauge* busy_share_ = nullptr;
  prometheus::Counter* busy_seconds_ = nullptr;
  prometheus::Gauge* resident_bytes_ = nullptr;
  prometheus::Gauge* virtual_bytes_ = nullptr;
};

}  // namespace poromina::server
