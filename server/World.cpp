/*
 * Holds players, rankings, area points, the lap and the chat in memory, and gathers what changed
 * into batches for a store. A PlayerId is an index into players_, and by_key_ and the rank orders
 * refer to players by it. Kills enter through report_kills; mark_player copies each changed record
 * into the open batch, which take_pending_changes hands out before mark_saved begins a new round.
 * Once apply_shared has set a view, standings and rankings come from it where it covers the
 * player, and from this world's own orders otherwise.
 */
#include "server/World.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace poromina::server {
namespace {

// Players marked as changed without kills (a rename, an area) send none.
bool made_kills(const PlayerKills& k) { return k.total > 0 || k.daily > 0; }

// 0 is the client's "not chosen"; a negative number names no area either.
std::int16_t area_or_none(std::int16_t number) { return number <= 0 ? kNoArea : number; }

// Returns an empty string when all is well. restore() calls this before it changes anything, so a
// refused snapshot leaves the world as it was.
std::string snapshot_problem(const WorldSnapshot& snapshot) {
  if (snapshot.counters && (snapshot.counters->lap < 1 || snapshot.counters->lap > kLapCount)) {
    return "stored lap " + std::to_string(snapshot.counters->lap) + " is outside 1.." + std::to_string(kLapCount);
  }
  std::set<std::string> keys;
  std::set<std::uint64_t> ids;
  for (const auto& p : snapshot.players) {
    if (!keys.insert(p.key).second) return "stored player " + p.key + " appears twice";
    if (p.id == 0 || !ids.insert(p.id).second) return "stored player " + p.key + " has a bad id";
  }
  return {};
}

}  // namespace

World::World(WorldRules rules, const Clock& clock) : rules_(std::move(rules)), clock_(clock) {
  // Must come before start_population, which indexes the lap table that is checked here.
  check_rules(rules_);
  counters_ = WorldCounters{1, start_population(1)};
}

bool World::restore(const WorldSnapshot& snapshot, std::string* error) {
  if (auto problem = snapshot_problem(snapshot); !problem.empty()) {
    if (error) *error = std::move(problem);
    return false;
  }
  mark_saved();  // the batch holds slots of the players about to be replaced
  daily_pending_.clear();
  players_.clear();
  by_key_.clear();
  std::vector<RankOrder::Entry> entries;
  for (const auto& record : snapshot.players) {
    // Taken before the push, so it is the index the record is about to get.
    const PlayerId id = players_.size();
    players_.push_back(PlayerState{record, std::nullopt});
    by_key_.emplace(record.key, id);
    entries.push_back(RankOrder::Entry{record.total, record.id, id});
    // New players get ids above all stored ones: with 3 and 7 stored the next is at least 8.
    next_player_id_ = std::max(next_player_id_, record.id + 1);
  }
  order_.rebuild(std::move(entries));
  // Built now, so the first report of the run does not pay for it.
  daily_order_day_ = 0;
  // The day was just set to 0, so it differs from today's key and sync_daily builds the order from
  // the records.
  sync_daily(day_key(clock_.local_now()));
  prefectures_.clear();
  countries_.clear();
  for (const auto& a : snapshot.prefectures) prefectures_[a.number] = a.points;
  for (const auto& a : snapshot.countries) countries_[a.number] = a.points;
  chat_.assign(snapshot.chat.begin(), snapshot.chat.end());
  while (chat_.size() > rules_.chat_lines) chat_.pop_front();
  // From the stored lines, not the kept ones: a seq is never used twice, even
  // when fewer lines are kept now than before.
  next_chat_seq_ = snapshot.chat.empty() ? 1 : snapshot.chat.back().seq + 1;
  // Restored players are offline until they log in again.
  online_ = 0;
  counters_ = snapshot.counters.value_or(WorldCounters{1, start_population(1)});
  // A population of 0 is never kept: it means the next lap has started.
  const bool lap_was_over = counters_.population == 0;
  // Even 0 kills end a lap that has 0 left: a stored lap 3 at 0 becomes lap 4 in full.
  if (lap_was_over) lower_population(0);
  mark_saved();
  // Has to follow mark_saved, which clears the flag. Counters that were not stored, or that just
  // moved to another lap, still need writing.
  counters_dirty_ = !snapshot.counters.has_value() || lap_was_over;
  return true;
}

// Finds the player by key or creates one, then marks them online. This has to come before
// report_kills, which asserts the allowance made here.
PlayerId World::login(const std::string& key, const std::string& nickname) {
  PlayerId id = 0;
  if (const auto found = by_key_.find(key); found != by_key_.end()) {
    id = found->second;
    rename(id, nickname);
  } else {
    id = players_.size();
    PlayerRecord record;
    // Two different numbers: the record's id is stored and lasts, while the PlayerId is only the
    // place in players_ and may change with a restore.
    record.id = next_player_id_++;
    record.key = key;
    record.name = nickname;
    players_.push_back(PlayerState{std::move(record), std::nullopt});
    by_key_.emplace(key, id);
    // The id is read back from players_ because `record` has been moved from.
    order_.add(id, 0, players_[id].record.id);
    mark_player(id);
  }
  PlayerState& p = players_[id];
  // Created only when missing and kept through logout, so logging in again does not bring a fresh
  // allowance.
  if (!p.allowance) p.allowance.emplace(rules_.kills_per_second, rules_.report_window_seconds, clock_.steady_now());
  // A second login of a player already online must not count twice.
  if (!p.online) {
    p.online = true;
    ++online_;
  }
  return id;
}

void World::logout(PlayerId player) {
  PlayerState& p = state(player);
  if (!p.online) return;
  p.online = false;
  assert(online_ > 0);
  --online_;
  // Drops both kinds of shared standing, so a later login does not show an old one; until a new
  // one arrives the player's rank comes from order_.
  looked_up_.erase(p.record.key);
  if (shared_) shared_->standings.erase(p.record.key);
}

bool World::is_online_with_standing(const std::string& key) const {
  const auto id = find(key);
  return id && state(*id).online && shared_standing(*id) != nullptr;
}

// For a standing read outside the view. shared_standing falls back on it, and apply_shared drops
// it as soon as the view has one for the same key.
void World::set_looked_up(PlayerId player, SharedStanding standing) {
  const PlayerState& p = state(player);
  looked_up_[p.record.key] = std::move(standing);
}

void World::rename(PlayerId player, const std::string& nickname) {
  PlayerState& p = state(player);
  // Every login of a known player passes here; an unchanged name must not cause a write.
  if (p.record.name == nickname) return;
  p.record.name = nickname;
  mark_player(player);
}

// Points already earned stay with the former area; only later kills go to the new one.
void World::set_area(PlayerId player, AreaKind kind, std::int16_t number) {
  PlayerState& p = state(player);
  const std::int16_t area = area_or_none(number);
  std::int16_t& field = kind == AreaKind::Prefecture ? p.record.prefecture : p.record.country;
  if (field != area) {
    field = area;
    mark_player(player);
  }
  // A chosen area shows in its ranking from the start, with 0 points.
  if (area != kNoArea && areas(kind).emplace(area, 0).second) add_to_area(kind, area, 0);
}

KillOutcome World::report_kills(PlayerId player, std::uint32_t kills, std::int16_t prefecture, std::int16_t country) {
  PlayerState& p = state(player);
  assert(p.allowance);
  KillOutcome outcome;
  outcome.requested = kills;
  // May grant fewer than asked; the rest is not kept for later. The outcome holds both numbers.
  outcome.accepted = p.allowance->take(kills, clock_.steady_now());
  // Before the early return, so that a report with no accepted kills can still change the areas,
  // and before the points are added, so that these go to the area just named.
  set_area(player, AreaKind::Prefecture, prefecture);
  set_area(player, AreaKind::Country, country);
  if (outcome.accepted == 0) return outcome;

  const std::int32_t today = day_key(clock_.local_now());
  // The first accepted kills of a new day start the daily count again from 0.
  if (p.record.daily_day != today) {
    p.record.daily_day = today;
    p.record.daily = 0;
  }
  p.record.daily += outcome.accepted;
  p.record.total += outcome.accepted;
  order_.raise(player, p.record.total);
  add_daily(player, today);
  // After the record has its new totals, because the record is copied, and before batch_slot is
  // read, because only this call gives the player a slot in the current round.
  mark_player(player);
  PlayerKills& unsaved = batch_.player_kills[p.batch_slot];
  // A batch carries one day per player. With 5 kills before midnight and 3 after, it ends with
  // total 8, daily 3 and the new day.
  if (unsaved.day != today) {
    unsaved.day = today;
    unsaved.daily = 0;
  }
  unsaved.daily += outcome.accepted;
  unsaved.total += outcome.accepted;
  if (p.record.prefecture != kNoArea) add_to_area(AreaKind::Prefecture, p.record.prefecture, outcome.accepted);
  if (p.record.country != kNoArea) add_to_area(AreaKind::Country, p.record.country, outcome.accepted);
  // Kept apart from the population itself, so that apply_shared can subtract these kills again
  // from the shared number.
  unsaved_population_kills_ += outcome.accepted;
  outcome.laps_started = lower_population(outcome.accepted);
  return outcome;
}

// Kills beyond what is left of the lap carry into the next one. Lap 9 is the
// last: clients take no lap above 9 and none below the one they hold, so
// once it is over it starts again in full as lap 9.
int World::lower_population(std::uint64_t kills) {
  int laps = 0;
  // Set even for 0 kills; apply_shared puts the old value back for that reason.
  counters_dirty_ = true;
  for (;;) {
    // Strictly less: kills equal to what is left end the lap. With 100 left, 250 kills and 1000 in
    // the next lap, 150 carry over, 850 remain and the result is 1.
    if (kills < counters_.population) {
      counters_.population -= kills;
      return laps;
    }
    kills -= counters_.population;
    if (counters_.lap < kLapCount) ++counters_.lap;
    counters_.population = start_population(counters_.lap);
    ++laps;
  }
}

// Keeps the running total and, separately, what was added since the last batch; 0 kills still mark
// the area for writing.
void World::add_to_area(AreaKind kind, std::int16_t number, std::uint64_t kills) {
  areas(kind)[number] += kills;
  (kind == AreaKind::Prefecture ? dirty_prefectures_ : dirty_countries_)[number] += kills;
}

PlayerStanding World::standing(PlayerId player) const {
  const PlayerState& p = state(player);
  if (const SharedStanding* s = shared_standing(player)) {
    // The shared total knows nothing of the open batch, so its kills are added: 100 shared and 7
    // unsaved show as 107. The rank stays as shared.
    return PlayerStanding{counters_.population, s->total + unsaved_kills(p), s->rank, counters_.lap};
  }
  return PlayerStanding{counters_.population, p.record.total, order_.rank_of(player), counters_.lap};
}

PlayerRanking World::ranking_from(PlayerId player, std::int16_t type, std::size_t first_rank,
                                  std::size_t rows) const {
  PlayerRanking out;
  out.head = PlayerRankingHead{type, order_.rank_of(player), order_.size()};
  // Past the last player there is a head but no rows; the subtraction below relies on this.
  if (first_rank > order_.size()) return out;
  // With 10 players, first_rank 8 and 20 rows asked, 10 - 8 + 1 = 3 rows are reserved.
  out.rows.reserve(std::min(rows, order_.size() - first_rank + 1));
  for (std::size_t id = order_.at_rank(first_rank).player; id != RankOrder::kNone && out.rows.size() < rows;
       id = order_.next(id)) {
    const PlayerRecord& r = players_[id].record;
    out.rows.push_back(NamedRow{r.name, r.total});
  }
  return out;
}

PlayerRanking World::total_ranking(PlayerId player) const {
  if (const SharedStanding* s = shared_standing(player)) {
    return PlayerRanking{PlayerRankingHead{1, s->rank, shared_->players}, shared_->top_total};
  }
  return ranking_from(player, static_cast<std::int16_t>(1), 1, rules_.ranking_rows);
}

PlayerRanking World::peripheral_ranking(PlayerId player) const {
  // A shared standing without neighbours is not enough here; the rows then come from this world's
  // own order.
  if (const SharedStanding* s = shared_standing(player); s && !s->peripheral.empty()) {
    return PlayerRanking{PlayerRankingHead{2, s->rank, shared_->players}, s->peripheral};
  }
  const std::size_t rank = order_.rank_of(player);
  // The ranks are unsigned, so the comparison keeps the subtraction from wrapping. Were
  // kPeripheralAbove 5, rank 8 would start at 3 and rank 4 at 1.
  const std::size_t first = rank > kPeripheralAbove ? rank - kPeripheralAbove : 1;
  return ranking_from(player, static_cast<std::int16_t>(2), first, rules_.peripheral_rows);
}

PlayerRanking World::daily_ranking(PlayerId player) const {
  if (const SharedStanding* s = shared_standing(player)) {
    return PlayerRanking{PlayerRankingHead{0, s->daily_rank, shared_->daily_players}, shared_->top_daily};
  }
  // Must run before the pending players are applied: on a new day it rebuilds the order and
  // empties the list, which belonged to the old one.
  sync_daily(day_key(clock_.local_now()));
  apply_daily_pending();
  PlayerRanking out;
  // Rank 0 stands for a player without kills today.
  const std::size_t my_rank = daily_order_.contains(player) ? daily_order_.rank_of(player) : 0;
  out.head = PlayerRankingHead{0, my_rank, daily_order_.size()};
  if (daily_order_.size() == 0) return out;
  out.rows.reserve(std::min(rules_.ranking_rows, daily_order_.size()));
  for (std::size_t id = daily_order_.at_rank(1).player; id != RankOrder::kNone && out.rows.size() < rules_.ranking_rows;
       id = daily_order_.next(id)) {
    const PlayerRecord& r = players_[id].record;
    out.rows.push_back(NamedRow{r.name, r.daily});
  }
  return out;
}

// Only queues the player; the order is brought up to date when a daily ranking is read, so many
// reports in between cost one update.
void World::add_daily(PlayerId player, std::int32_t today) {
  // Before queueing, since a rebuild empties the queue and clears the flags.
  sync_daily(today);
  PlayerState& p = players_[player];
  if (p.daily_pending) return;
  p.daily_pending = true;
  daily_pending_.push_back(player);
}

void World::apply_daily_pending() const {
  for (const PlayerId id : daily_pending_) {
    const PlayerState& p = players_[id];
    p.daily_pending = false;
    if (daily_order_.contains(id)) {
      daily_order_.raise(id, p.record.daily);
    } else {
      daily_order_.add(id, p.record.daily, p.record.id);
    }
  }
  daily_pending_.clear();
}

// Once per local day (and after a restore): the players with kills today.
void World::sync_daily(std::int32_t today) const {
  // On every other call of the day this comparison is all the work.
  if (daily_order_day_ == today) return;
  std::vector<RankOrder::Entry> entries;
  for (PlayerId id = 0; id < players_.size(); ++id) {
    const PlayerRecord& r = players_[id].record;
    // A count from an earlier day stays in the record until the next kill, so the day has to be
    // checked with it.
    if (r.daily_day == today && r.daily > 0) entries.push_back(RankOrder::Entry{r.daily, r.id, id});
  }
  daily_order_.rebuild(std::move(entries));
  daily_order_day_ = today;
  // The records are what the order was built from: nothing is pending now.
  for (const PlayerId id : daily_pending_) players_[id].daily_pending = false;
  daily_pending_.clear();
}

AreaRanking World::area_ranking(PlayerId player, AreaKind kind) const {
  const PlayerRecord& me = state(player).record;
  const std::int16_t own = kind == AreaKind::Prefecture ? me.prefecture : me.country;
  AreaRanking out;
  if (shared_) {
    out.rows = kind == AreaKind::Prefecture ? shared_->prefectures : shared_->countries;
  } else {
    for (const auto& [number, points] : areas(kind)) out.rows.push_back(AreaRow{number, points});
  }
  // Most points first; equal points go by the lower area number, which keeps the order the same
  // from call to call.
  std::stable_sort(out.rows.begin(), out.rows.end(), [](const AreaRow& a, const AreaRow& b) {
    return a.points != b.points ? a.points > b.points : a.number < b.number;
  });
  for (std::size_t i = 0; i < out.rows.size(); ++i) {
    if (out.rows[i].number == own) {
      out.own_rank = i + 1;
      out.own_points = out.rows[i].points;
    }
  }
  return out;
}

// A copy, not a reference into the kept lines: with `chat_lines = 0` none
// is kept, yet the line still goes to everyone online.
ChatLine World::add_chat(PlayerId player, const std::string& text) {
  const PlayerState& p = state(player);
  const SharedStanding* shared = shared_standing(player);
  // The sequence number is used up even if no line is kept. The shared rank is preferred, as in
  // standing().
  ChatLine line{next_chat_seq_++, p.record.name, shared ? shared->rank : order_.rank_of(player), text,
                chat_stamp(clock_.local_now())};
  chat_.push_back(line);
  while (chat_.size() > rules_.chat_lines) chat_.pop_front();
  return line;
}

ChatLine World::chat_echo(PlayerId player, const std::string& text) const {
  const PlayerState& p = state(player);
  const SharedStanding* shared = shared_standing(player);
  // Takes no sequence number and is not added to chat_, so it is never stored.
  return ChatLine{0, p.record.name, shared ? shared->rank : order_.rank_of(player), text, chat_stamp(clock_.local_now())};
}

std::size_t World::online_count() const { return shared_ ? shared_->online : online_; }

void World::apply_shared(SharedView view) {
  // A view reads only some players' standings: the others keep theirs. The
  // view's are merged into those kept (a player leaving drops theirs), so
  // this costs the players read, not every player online.
  if (shared_) {
    auto kept = std::move(shared_->standings);
    for (auto& [key, standing] : view.standings) {
      const auto id = find(key);
      // Standings for players who are not online here are dropped, or the kept map would grow with
      // every view.
      if (id && state(*id).online) kept.insert_or_assign(key, std::move(standing));
    }
    view.standings = std::move(kept);
  }
  shared_ = std::move(view);
  counters_ = shared_->counters;
  // The view's own standing takes the place of one looked up earlier.
  std::erase_if(looked_up_, [&](const auto& entry) { return shared_->standings.contains(entry.first); });
  // Kills taken since the batch the view follows still count here, those
  // handed to the store in later batches included. A view that names no
  // batch follows all of them.
  const std::uint64_t through = shared_->through_batch;
  // With batches 4, 5 and 6 handed out and a view through 5, only 6 remains; its kills and the
  // unsaved ones then come off the view's population.
  std::erase_if(handed_kills_, [&](const HandedKills& h) { return through == 0 || h.batch <= through; });
  std::uint64_t later = unsaved_population_kills_;
  for (const HandedKills& h : handed_kills_) later += h.kills;
  // Applying a view is no change to store, yet lower_population sets the flag, so it is saved here
  // and put back.
  const bool dirty = counters_dirty_;
  lower_population(later);
  counters_dirty_ = dirty;
}

// The view comes first, then a looked-up standing; nullptr sends the caller to this world's own
// order. The pointer leads into those maps and must not be held across apply_shared or logout.
const SharedStanding* World::shared_standing(PlayerId player) const {
  if (!shared_) return nullptr;
  const std::string& key = state(player).record.key;
  if (const auto found = shared_->standings.find(key); found != shared_->standings.end()) return &found->second;
  const auto looked_up = looked_up_.find(key);
  return looked_up == looked_up_.end() ? nullptr : &looked_up->second;
}

ChatLine World::add_remote_chat(ChatLine line) {
  line.seq = next_chat_seq_++;
  // Keeps the line out of new_chat, so this world does not store a line that came from elsewhere.
  line.remote = true;
  chat_.push_back(line);
  while (chat_.size() > rules_.chat_lines) chat_.pop_front();
  return line;
}

void World::mark_player(PlayerId player) {
  PlayerState& p = state(player);
  // The first change in this round takes the next slot; later ones only refresh the copy. The slot
  // is the same in players and player_kills, so both must grow together.
  if (p.batch_round != batch_round_) {
    p.batch_round = batch_round_;
    p.batch_slot = batch_players_++;
    // Slots beyond batch_players_ may still hold records of an earlier round; they are
    // overwritten, and their kills set back to 0.
    if (p.batch_slot < batch_.players.size()) {
      batch_.players[p.batch_slot] = p.record;  // into the strings' own memory
      PlayerKills& kills = batch_.player_kills[p.batch_slot];
      kills.key = p.record.key;
      kills.total = kills.daily = 0;
      kills.day = p.record.daily_day;
    } else {
      batch_.players.push_back(p.record);
      batch_.player_kills.push_back(PlayerKills{p.record.key, 0, 0, p.record.daily_day});
    }
    return;
  }
  // The key never changes; the name seldom does.
  PlayerRecord& copy = batch_.players[p.batch_slot];
  if (copy.name != p.record.name) copy.name = p.record.name;
  copy.prefecture = p.record.prefecture;
  copy.country = p.record.country;
  copy.total = p.record.total;
  copy.daily = p.record.daily;
  copy.daily_day = p.record.daily_day;
}

std::uint64_t World::unsaved_kills(const PlayerState& p) const {
  // A slot from an older round may belong to someone else by now, so the round is compared first.
  return p.batch_round == batch_round_ ? batch_.player_kills[p.batch_slot].total : 0;
}

const PlayerRecord& World::player(PlayerId id) const { return state(id).record; }

std::optional<PlayerId> World::find(const std::string& key) const {
  const auto found = by_key_.find(key);
  if (found == by_key_.end()) return std::nullopt;
  return found->second;
}

// A copy for looking: the batch stays open and gets no number.
WorldChanges World::pending_changes() const {
  WorldChanges out;
  out.counters = counters_;
  const auto count = static_cast<std::ptrdiff_t>(batch_players_);
  // Only the first batch_players_ entries belong to this round; any after them are spare memory.
  out.players.assign(batch_.players.begin(), batch_.players.begin() + count);
  for (auto k = batch_.player_kills.begin(); k != batch_.player_kills.begin() + count; ++k) {
    if (made_kills(*k)) out.player_kills.push_back(*k);
  }
  add_area_and_chat_changes(out);
  return out;
}

void World::forget_batch(std::uint64_t batch) {
  // The batch's kills are no longer subtracted when a view is applied.
  std::erase_if(handed_kills_, [&](const HandedKills& h) { return h.batch == batch; });
}

WorldChanges World::take_pending_changes() {
  WorldChanges out;
  out.batch_number = next_batch_number_++;
  out.counters = counters_;
  out.players = std::move(batch_.players);
  out.player_kills = std::move(batch_.player_kills);
  // Cuts off the spare entries before they leave with the batch.
  out.players.resize(batch_players_);
  out.player_kills.resize(batch_players_);
  // After this the indexes of the two lists no longer match, which is fine only because the batch
  // is on its way out.
  std::erase_if(out.player_kills, [](const PlayerKills& k) { return !made_kills(k); });
  // A moved-from vector has no guaranteed content; clearing makes it empty for the next round.
  batch_.players.clear();
  batch_.player_kills.clear();
  // Reads the dirty maps and the unsaved kills, so it must come before mark_saved clears them.
  add_area_and_chat_changes(out);
  if (expects_shared_ && out.population_kills > 0) handed_kills_.push_back({out.batch_number, out.population_kills});
  mark_saved();
  return out;
}

void World::recycle(WorldChanges written) {
  // Never over a batch already begun, whose slots point into these vectors, and only when it
  // brings more room than is there.
  if (batch_players_ > 0 || written.players.size() <= batch_.players.size()) return;
  batch_.players = std::move(written.players);
  batch_.player_kills = std::move(written.player_kills);
  // Kills lists leave shorter than the records (players without kills).
  batch_.player_kills.resize(batch_.players.size());
}

void World::add_area_and_chat_changes(WorldChanges& out) const {
  for (const auto& [number, added] : dirty_prefectures_) {
    // The list of totals holds the area's points as they now stand; the kills list holds only what
    // this batch added.
    out.prefectures.push_back(AreaTotal{number, prefectures_.at(number)});
    out.prefecture_kills.push_back(AreaTotal{number, added});
  }
  for (const auto& [number, added] : dirty_countries_) {
    out.countries.push_back(AreaTotal{number, countries_.at(number)});
    out.country_kills.push_back(AreaTotal{number, added});
  }
  out.population_kills = unsaved_population_kills_;
  for (const auto& line : chat_) {
    if (line.seq >= first_unsaved_chat_seq_ && !line.remote) out.new_chat.push_back(line);
  }
  // With no line kept this is the next number, above every one used so far.
  out.oldest_kept_chat_seq = chat_.empty() ? next_chat_seq_ : chat_.front().seq;
}

bool World::has_pending_changes() const {
  return counters_dirty_ || batch_players_ > 0 || !dirty_prefectures_.empty() || !dirty_countries_.empty() ||
         first_unsaved_chat_seq_ < next_chat_seq_;
}

// A new round: every player's copies in the old batch are forgotten at once.
void World::mark_saved() {
  counters_dirty_ = false;
  ++batch_round_;
  batch_players_ = 0;  // the records stay, for their memory
  unsaved_population_kills_ = 0;
  dirty_prefectures_.clear();
  dirty_countries_.clear();
  first_unsaved_chat_seq_ = next_chat_seq_;
}

void World::check_rules(const WorldRules& rules) {
  // An empty lap would make lower_population() spin.
  assert(rules.lap_population.size() == static_cast<std::size_t>(kLapCount));
  assert(std::all_of(rules.lap_population.begin(), rules.lap_population.end(), [](auto v) { return v > 0; }));
  (void)rules;
}

void World::set_rules(const WorldRules& rules) {
  check_rules(rules);
  // The lap in progress keeps its count; a new lap size applies when the next lap starts.
  rules_ = rules;
  while (chat_.size() > rules_.chat_lines) chat_.pop_front();
}

World::PlayerState& World::state(PlayerId player) {
  assert(player < players_.size());
  return players_[player];
}

const World::PlayerState& World::state(PlayerId player) const {
  assert(player < players_.size());
  return players_[player];
}

std::uint64_t World::start_population(std::int16_t lap) const {
  assert(lap >= 1 && lap <= kLapCount);
  // Laps count from 1, the table from 0.
  return rules_.lap_population[static_cast<std::size_t>(lap - 1)];
}

std::map<std::int16_t, std::uint64_t>& World::areas(AreaKind kind) {
  return kind == AreaKind::Prefecture ? prefectures_ : countries_;
}

const std::map<std::int16_t, std::uint64_t>& World::areas(AreaKind kind) const {
  return kind == AreaKind::Prefecture ? prefectures_ : countries_;
}

}  // namespace poromina::server
