// Reading the view script's answer into a SharedView.
#include "server/RedisWorldStore.h"

namespace poromina::server {
namespace {

// Gives nullptr for a reply that is not an array or is too short, so the readers built on it fall
// back to 0 or an empty text.
const redisReply* element(const redisReply& r, std::size_t i) {
  return r.type == REDIS_REPLY_ARRAY && i < r.elements ? r.element[i] : nullptr;
}

std::uint64_t integer_at(const redisReply& r, std::size_t i) {
  const redisReply* e = element(r, i);
  return e && e->type == REDIS_REPLY_INTEGER && e->integer > 0 ? static_cast<std::uint64_t>(e->integer) : 0;
}

std::string string_at(const redisReply& r, std::size_t i) {
  const redisReply* e = element(r, i);
  return e && e->type == REDIS_REPLY_STRING ? std::string(e->str, e->len) : std::string();
}

std::vector<NamedRow> named_rows(const redisReply* r) {
  std::vector<NamedRow> out;
  if (!r) return out;
  // Names and numbers alternate, so [a, 9, b, 4] gives two rows; the bound of i + 1 drops a name
  // without its number.
  for (std::size_t i = 0; i + 1 < r->elements; i += 2) out.push_back(NamedRow{string_at(*r, i), integer_at(*r, i + 1)});
  return out;
}

std::vector<AreaRow> area_rows(const redisReply* r) {
  std::vector<AreaRow> out;
  if (!r) return out;
  for (std::size_t i = 0; i + 1 < r->elements; i += 2) {
    out.push_back(AreaRow{static_cast<std::int16_t>(integer_at(*r, i)), integer_at(*r, i + 1)});
  }
  return out;
}

// Splits what apply_calls() joined: "12 host:port" gives 12 online at host:port. Without a space
// the address stays empty.
LiveServer live_server(const std::string& presence) {
  LiveServer out;
  const auto space = presence.find(' ');
  out.online = std::strtoull(presence.c_str(), nullptr, 10);
  if (space != std::string::npos) out.address = presence.substr(space + 1);
  return out;
}

}  // namespace

SharedView RedisWorldStore::parse_view(const redisReply& reply) const {
  SharedView v;
  // An absent or odd lap reads as 0 and so fails the range check below.
  const auto lap = static_cast<std::int16_t>(integer_at(reply, 0));
  // A world no server has written yet starts at the first lap.
  v.counters = lap >= 1 && lap <= kLapCount ? WorldCounters{lap, integer_at(reply, 1)}
                                            : WorldCounters{1, settings_.rules.lap_population.front()};
  v.online = integer_at(reply, 2);
  if (const redisReply* servers = element(reply, 3)) {
    for (std::size_t i = 0; i < servers->elements; ++i) {
      LiveServer s = live_server(string_at(*servers, i));
      // A server that has not been given its public address yet is left out of the list, though
      // its presence is stored.
      if (!s.address.empty()) v.servers.push_back(std::move(s));
    }
  }
  v.players = integer_at(reply, 4);
  v.top_total = named_rows(element(reply, 5));
  v.daily_players = integer_at(reply, 6);
  v.top_daily = named_rows(element(reply, 7));
  v.prefectures = area_rows(element(reply, 8));
  v.countries = area_rows(element(reply, 9));
  add_standings(reply, v);
  return v;
}

// Shared by the writer's slices and the reader's requests, so it touches only the standings and
// adds to those already there. If a key comes twice, emplace keeps the first. An error reply has
// no element 10 and adds nothing.
void RedisWorldStore::add_standings(const redisReply& reply, SharedView& view) {
  const redisReply* here = element(reply, 10);
  for (std::size_t i = 0; here && i < here->elements; ++i) {
    const redisReply& p = *here->element[i];
    SharedStanding s{integer_at(p, 1), integer_at(p, 2), integer_at(p, 3), named_rows(element(p, 4))};
    view.standings.emplace(string_at(p, 0), std::move(s));
  }
}

}  // namespace poromina::server
