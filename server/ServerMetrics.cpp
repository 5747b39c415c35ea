/*
 * Registers the server's Prometheus series, counts events on them and writes them out as text. The
 * constructor creates the families in one registry and keeps raw pointers to them or to single
 * series, and the counting methods go through those pointers. Series split by a fixed enum sit in
 * arrays indexed by the enum's value, with a name table in the same order giving the label. Series
 * split by free text, such as an HTTP status or a store name, are looked up in their family on
 * each call. text() refreshes the memory gauges and then serializes the whole registry.
 */
#include "server/ServerMetrics.h"

#include <prometheus/text_serializer.h>
#include <unistd.h>

#include <cassert>
#include <fstream>
#include <sstream>

#include "server/ClientRequest.h"
#include "server/LittleEndian.h"

namespace poromina::server {
namespace {

using prometheus::BuildCounter;
using prometheus::BuildGauge;
using prometheus::BuildHistogram;

// Indexed by RequestKind, so the order must follow the enum. A kind added there without a name
// here still compiles and leaves an empty label at the end; one inserted in the middle shifts the
// labels after it.
constexpr std::array<std::string_view, kRequestKinds> kKindNames{
    "information",        "prefecture_set",     "country_set", "population", "kill_report",
    "daily_ranking",      "total_ranking",      "peripheral_ranking",        "prefecture_ranking",
    "country_ranking",    "chat",               "login_count", "chat_history", "other"};

// Same order as Refusal, which picks the counter in refused() by position.
constexpr std::array<std::string_view, kRefusals> kRefusalNames{
    "update_required", "server_full", "bad_hello", "banned", "new_players_from_address", "stopping"};

// Indexed by the numeric value of ChatOutcome, as is chat_lines_, so those values have to stay
// within 0 to 3 and in this order.
constexpr std::array<std::string_view, 4> kChatOutcomeNames{"broadcast", "muted", "blocked", "refused"};

// From a tenth of a millisecond (an answer from memory) to seconds (a disk
// or Redis that is struggling).
prometheus::Histogram::BucketBoundaries latency_buckets() {
  // Upper bounds in seconds, in rising order as a histogram requires. An answer that took 250
  // microseconds, 0.00025, is first counted under the 0.0005 bound; one slower than 5 seconds
  // shows only in the implicit +Inf bucket.
  return {0.00001, 0.00005, 0.0001, 0.0005, 0.001, 0.005, 0.01, 0.05, 0.1, 0.5, 1, 5};
}

// Prometheus durations are in seconds, so each histogram here is fed through this: 1,500,000 ns
// becomes 0.0015.
double seconds(std::chrono::nanoseconds took) { return std::chrono::duration<double>(took).count(); }

// Resident and virtual size from /proc/self/statm, in pages.
bool process_memory(double& resident, double& virtual_size) {
  std::ifstream statm("/proc/self/statm");
  double pages_virtual = 0;
  double pages_resident = 0;
  // Total size comes first in statm and resident size second. When either cannot be read the
  // outputs are left untouched and the caller sets nothing.
  if (!(statm >> pages_virtual >> pages_resident)) return false;
  // The kernel counts in pages; with 4096-byte pages, 1000 resident pages come to 4,096,000 bytes.
  const double page = static_cast<double>(sysconf(_SC_PAGESIZE));
  resident = pages_resident * page;
  virtual_size = pages_virtual * page;
  return true;
}

}  // namespace

std::string_view request_kind_name(RequestKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// Sorts a message by its code without checking the rest of it, so a request that is later rejected
// can still be counted under its kind. Messages too short to hold a code, and codes not listed,
// come out as Other.
RequestKind request_kind_of(std::span<const std::uint8_t> message) {
  const ByteReader r(message);
  const auto code = r.i16(0);
  if (!code) return RequestKind::Other;
  switch (*code) {
    case request_code::kInformation: return RequestKind::Information;
    case request_code::kPrefectureSet: return RequestKind::PrefectureSet;
    case request_code::kCountrySet: return RequestKind::CountrySet;
    case request_code::kPopulation: return RequestKind::Population;
    case request_code::kExtermination: return RequestKind::KillReport;
    case request_code::kRanking:
      // The three player rankings share one code, and the 16-bit type right after it, at byte 2,
      // tells them apart. A message that ends before the type is read as type -1.
      switch (r.i16(2).value_or(-1)) {
        case static_cast<std::int16_t>(RankingType::Daily): return RequestKind::DailyRanking;
        case static_cast<std::int16_t>(RankingType::Total): return RequestKind::TotalRanking;
        case static_cast<std::int16_t>(RankingType::Peripheral): return RequestKind::PeripheralRanking;
        default: return RequestKind::Other;
      }
    case request_code::kPrefectureRanking: return RequestKind::PrefectureRanking;
    case request_code::kCountryRanking: return RequestKind::CountryRanking;
    case request_code::kSendChat: return RequestKind::Chat;
    case request_code::kLoginNum: return RequestKind::LoginCount;
    case request_code::kRequestChat: return RequestKind::ChatHistory;
    default: return RequestKind::Other;
  }
}

// Creates the series up front, so that counting is mostly an increment through a stored pointer.
// The registry owns the families and the families own their series; the pointers kept here stay
// valid as long as registry_ lives and are not to be deleted.
ServerMetrics::ServerMetrics() {
  auto& registry = *registry_;
  auto& online = BuildGauge().Name("poromina_players_online").Help("Players logged in on this server").Register(registry);
  online_tcp_ = &online.Add({{"transport", "tcp"}});
  online_ws_ = &online.Add({{"transport", "websocket"}});
  auto& logins = BuildCounter().Name("poromina_logins_total").Help("Players let in (WELCOME 0)").Register(registry);
  logins_tcp_ = &logins.Add({{"transport", "tcp"}});
  logins_ws_ = &logins.Add({{"transport", "websocket"}});
  auto& refusals =
      BuildCounter().Name("poromina_refusals_total").Help("HELLOs not let in, by reason").Register(registry);
  for (std::size_t i = 0; i < kRefusals; ++i) refusals_[i] = &refusals.Add({{"reason", std::string(kRefusalNames[i])}});
  auto& requests = BuildCounter().Name("poromina_requests_total").Help("Player requests by kind").Register(registry);
  auto& answers =
      BuildCounter().Name("poromina_answers_total").Help("Answer messages sent, by request kind").Register(registry);
  auto& latency = BuildHistogram()
                      .Name("poromina_request_seconds")
                      .Help("Time from a request's arrival to its answers being queued, by kind")
                      .Register(registry);
  // One pass gives each kind its counter, answer counter and histogram under the same label, so
  // the three can be set against each other in a query.
  for (std::size_t i = 0; i < kRequestKinds; ++i) {
    const prometheus::Labels labels{{"kind", std::string(kKindNames[i])}};
    requests_[i] = &requests.Add(labels);
    answers_[i] = &answers.Add(labels);
    request_seconds_[i] = &latency.Add(labels, latency_buckets());
  }
  // Add({}) makes the family's single series, without labels.
  kill_reports_ = &BuildCounter().Name("poromina_kill_reports_total").Help("Kill reports received").Register(registry).Add({});
  kills_ = &BuildCounter().Name("poromina_kills_total").Help("Kills accepted from the reports").Register(registry).Add({});
  auto& lines = BuildCounter()
                    .Name("poromina_chat_lines_total")
                    .Help("Chat lines players sent here, by what became of them")
                    .Register(registry);
  for (std::size_t i = 0; i < kChatOutcomeNames.size(); ++i) {
    chat_lines_[i] = &lines.Add({{"outcome", std::string(kChatOutcomeNames[i])}});
  }
  chat_remote_ = &BuildCounter()
                      .Name("poromina_chat_remote_lines_total")
                      .Help("Chat lines said on other servers of a shared world and broadcast here")
                      .Register(registry)
                      .Add({});
  chat_deliveries_ = &BuildCounter()
                          .Name("poromina_chat_deliveries_total")
                          .Help("Chat lines handed to players' connections (lines times recipients)")
                          .Register(registry)
                          .Add({});
  chat_rounds_lines_ = &BuildCounter()
                            .Name("poromina_chat_round_lines_total")
                            .Help("Chat lines taken up by the broadcast writers' sweeps (each writer counts a line once)")
                            .Register(registry)
                            .Add({});
  chat_round_seconds_ = &BuildHistogram()
                             .Name("poromina_chat_round_seconds")
                             .Help("Time one broadcast writer's sweep over its share of the players took")
                             .Register(registry)
                             .Add({}, latency_buckets());
  waiting_ = &BuildGauge()
                  .Name("poromina_connections_waiting_for_hello")
                  .Help("Connections accepted that have not said HELLO yet")
                  .Register(registry)
                  .Add({});
  // Only the family is kept, since statuses are added as they occur; status_request() finds the
  // series by its label.
  status_requests_ =
      &BuildCounter().Name("poromina_status_requests_total").Help("Status port requests by HTTP status").Register(registry);
  moderation_ =
      &BuildCounter().Name("poromina_moderation_actions_total").Help("Operator actions by kind").Register(registry);
  kicked_ = &BuildCounter().Name("poromina_players_kicked_total").Help("Players closed by the operator or a ban").Register(registry).Add({});
  // No series yet: the store's name is the label, and it arrives with expect_store() or the first
  // saved().
  save_seconds_ = &BuildHistogram()
                       .Name("poromina_store_save_seconds")
                       .Help("Time to write one batch of the world's changes to its store")
                       .Register(registry);
  save_failures_ =
      &BuildCounter().Name("poromina_store_save_failures_total").Help("Batches the store failed to write").Register(registry);
  redis_round_trips_ =
      &BuildCounter().Name("poromina_redis_round_trips_total").Help("Round trips to Redis").Register(registry).Add({});
  redis_errors_ = &BuildCounter()
                       .Name("poromina_redis_errors_total")
                       .Help("Round trips to Redis that failed or returned an error")
                       .Register(registry)
                       .Add({});
  busy_share_ = &BuildGauge()
                     .Name("poromina_game_thread_busy_ratio")
                     .Help("Share of the last second the game thread spent on the processor")
                     .Register(registry)
                     .Add({});
  busy_seconds_ = &BuildCounter()
                       .Name("poromina_game_thread_cpu_seconds_total")
                       .Help("Processor time the game thread has used")
                       .Register(registry)
                       .Add({});
  // Series that exist before their first event, so that rates and alerts
  // over them start with the server.
  for (const int status : {200, 404}) status_requests_->Add({{"status", std::to_string(status)}});
  // These strings have to match what moderation_action() is called with. Another spelling would
  // start a second series and leave the one made here at zero.
  for (const char* action :
       {"muted", "unmuted", "banned", "unbanned", "kicked", "say", "maintenance_on", "maintenance_off"}) {
    moderation_->Add({{"action", action}});
  }
  auto& memory = BuildGauge().Name("poromina_process_memory_bytes").Help("The server process's memory").Register(registry);
  resident_bytes_ = &memory.Add({{"kind", "resident"}});
  virtual_bytes_ = &memory.Add({{"kind", "virtual"}});
}

std::string ServerMetrics::text() {
  double resident = 0;
  double virtual_size = 0;
  // Sampled before Collect so that the output carries current figures. If the read fails, the
  // gauges keep their last values, zero at first.
  if (process_memory(resident, virtual_size)) {
    resident_bytes_->Set(resident);
    virtual_bytes_->Set(virtual_size);
  }
  std::ostringstream out;
  prometheus::TextSerializer().Serialize(out, registry_->Collect());
  return out.str();
}

void ServerMetrics::request(RequestKind kind, std::chrono::nanoseconds took, std::size_t answers) {
  const auto i = static_cast<std::size_t>(kind);
  requests_[i]->Increment();
  // One request may yield several answers or none, so answers are added by number while the
  // request itself counts once.
  if (answers > 0) answers_[i]->Increment(static_cast<double>(answers));
  request_seconds_[i]->Observe(seconds(took));
}

void ServerMetrics::chat_line(ChatOutcome outcome) { chat_lines_[static_cast<std::size_t>(outcome)]->Increment(); }

// Called for one writer's sweep, not for a whole round: when several writers each sweep the same
// line, it is counted once per writer. Deliveries are lines times recipients, so 3 lines to 200
// players add 600.
void ServerMetrics::chat_round(std::size_t lines, std::size_t deliveries, std::chrono::nanoseconds took) {
  chat_rounds_lines_->Increment(static_cast<double>(lines));
  chat_deliveries_->Increment(static_cast<double>(deliveries));
  chat_round_seconds_->Observe(seconds(took));
}

// Add returns the existing series when the labels are already known, so repeated calls count on
// the same one; a status seen for the first time starts a new series.
void ServerMetrics::status_request(int status) { status_requests_->Add({{"status", std::to_string(status)}}).Increment(); }

void ServerMetrics::moderation_action(std::string_view action) {
  moderation_->Add({{"action", std::string(action)}}).Increment();
}

void ServerMetrics::set_online(std::size_t tcp, std::size_t websocket) {
  online_tcp_->Set(static_cast<double>(tcp));
  online_ws_->Set(static_cast<double>(websocket));
}

void ServerMetrics::saved(std::string_view store, std::chrono::nanoseconds took, bool ok) {
  const prometheus::Labels labels{{"store", std::string(store)}};
  // The buckets matter only when this call creates the series. They are the same as in
  // expect_store(), so it makes no difference which of the two comes first.
  save_seconds_->Add(labels, latency_buckets()).Observe(seconds(took));
  // Looked up even after a successful save, so that the store's failure series exists at zero
  // before anything fails.
  auto& failures = save_failures_->Add(labels);
  if (!ok) failures.Increment();
}

// Add alone creates both series without recording a save. The name must equal the one later passed
// to saved(), or the zero series stays apart from the one that counts.
void ServerMetrics::expect_store(std::string_view store) {
  const prometheus::Labels labels{{"store", std::string(store)}};
  save_seconds_->Add(labels, latency_buckets());
  save_failures_->Add(labels);
}

// A failed trip counts in both, so errors divided by round trips gives the failure rate.
void ServerMetrics::round_trip(bool ok) {
  redis_round_trips_->Increment();
  if (!ok) redis_errors_->Increment();
}

}  // namespace poromina::server
