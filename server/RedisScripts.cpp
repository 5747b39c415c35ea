#include "server/RedisScripts.h"

namespace poromina::server::redis_script {

// ARGV: server id, batch number, presence "ONLINE ADDRESS", presence ttl ms,
// population kills, nine lap populations, then counted groups: players whose
// record is written (key name prefecture country kills day daily_kills),
// players whose kills only are added (key member kills day daily_kills),
// prefecture kills (number kills), country kills (number kills), addresses
// (address new_players kills chat_lines, each spent on this server since its
// last batch). A batch is sent as numbered parts in order; a part whose
// number is not above the last one applied for that server changes nothing,
// so a write whose answer was lost may be sent again whole.
//
// Rankings are sorted sets whose score is the exact total (integers up to
// 2^53 are exact in a double). The member is the registration number counted
// down from 10^12 in 12 digits, so among equal scores the reverse byte order
// that ZREVRANGE uses puts the earlier registration first. Areas use 32767
// minus their number in 5 digits the same way, so lower numbers win ties.
// A player's daily kills are their score in the day's sorted set; with the
// daily rankings on a Redis of their own the writer sends 0 daily kills
// here and adds them there.
//
// A player's member never changes once given: a server that knows it sends
// only the kills, three commands a player instead of a dozen.
//
// An address's spending is summed over every server in a hash that expires
// an hour after it was last added to: the bounds' windows are shorter.
//
// Returns {laps started, lap, population, {address, new_players, kills,
// chat_lines (the sums)...}, {key, member...} of the players written whole}.
const char* const kApply = R"LUA(
local sid, seq = ARGV[1], ARGV[2]
redis.call('SET', '{pm}:srv:' .. sid, ARGV[3], 'PX', ARGV[4])
redis.call('SADD', '{pm}:servers', sid)
local w = redis.call('HMGET', '{pm}:world', 'lap', 'population')
local applied = '{pm}:applied:' .. sid
if tonumber(seq) <= tonumber(redis.call('GET', applied) or '0') then
  return {0, tonumber(w[1] or 1), tonumber(w[2] or 0)}
end
local laps = {}
for i = 1, 9 do laps[i] = tonumber(ARGV[5 + i]) end
local lap, pop = tonumber(w[1]), tonumber(w[2])
local fresh = not lap
if fresh then lap, pop = 1, laps[1] end
local kills = tonumber(ARGV[5])
local started = 0
while kills >= pop do
  kills = kills - pop
  if lap < 9 then lap = lap + 1 end
  pop = laps[lap]
  started = started + 1
end
pop = pop - kills
if fresh or started > 0 or tonumber(ARGV[5]) > 0 then redis.call('HSET', '{pm}:world', 'lap', lap, 'population', pop) end
local days = {}
local function add_kills(pk, member, added, day, daily)
  if added > 0 then
    redis.call('HINCRBY', pk, 'total', added)
    redis.call('ZINCRBY', '{pm}:total', added, member)
  end
  if daily > 0 then
    local dk = '{pm}:daily:' .. day
    redis.call('ZINCRBY', dk, daily, member)
    days[dk] = true
  end
end
local n = 15
local members = {}
local whole = tonumber(ARGV[n]); n = n + 1
for _ = 1, whole do
  local key, name, pref, country = ARGV[n], ARGV[n + 1], ARGV[n + 2], ARGV[n + 3]
  local pk = '{pm}:p:' .. key
  local member = redis.call('HGET', pk, 'm')
  if not member then
    local id = redis.call('INCR', '{pm}:next_id')
    member = string.format('%012d', 999999999999 - id)
    redis.call('HSET', pk, 'm', member, 'id', id, 'total', 0)
    redis.call('ZADD', '{pm}:total', 0, member)
  end
  -- A server that has not seen the player's areas yet sends 0: that keeps the stored ones.
  local fields = {pk, 'name', name}
  if pref ~= '0' then fields[#fields + 1] = 'prefecture'; fields[#fields + 1] = pref end
  if country ~= '0' then fields[#fields + 1] = 'country'; fields[#fields + 1] = country end
  redis.call('HSET', unpack(fields))
  redis.call('HSET', '{pm}:names', member, name)
  add_kills(pk, member, tonumber(ARGV[n + 4]), ARGV[n + 5], tonumber(ARGV[n + 6]))
  members[#members + 1] = key
  members[#members + 1] = member
  n = n + 7
end
local known = tonumber(ARGV[n]); n = n + 1
for _ = 1, known do
  add_kills('{pm}:p:' .. ARGV[n], ARGV[n + 1], tonumber(ARGV[n + 2]), ARGV[n + 3], tonumber(ARGV[n + 4]))
  n = n + 5
end
for dk in pairs(days) do redis.call('EXPIRE', dk, 172800) end
for _, zkey in ipairs({'{pm}:prefectures', '{pm}:countries'}) do
  local areas = tonumber(ARGV[n]); n = n + 1
  for _ = 1, areas do
    redis.call('ZINCRBY', zkey, ARGV[n + 1], string.format('%05d', 32767 - tonumber(ARGV[n])))
    n = n + 2
  end
end
local spent = {}
local addresses = tonumber(ARGV[n] or '0'); n = n + 1
for _ = 1, addresses do
  local ak = '{pm}:addr:' .. ARGV[n]
  spent[#spent + 1] = ARGV[n]
  spent[#spent + 1] = redis.call('HINCRBY', ak, 'new', ARGV[n + 1])
  spent[#spent + 1] = redis.call('HINCRBY', ak, 'kills', ARGV[n + 2])
  spent[#spent + 1] = redis.call('HINCRBY', ak, 'chat', ARGV[n + 3])
  redis.call('PEXPIRE', ak, 3600000)
  n = n + 4
end
redis.call('SET', applied, seq, 'EX', 86400)
return {started, lap, pop, spent, members}
)LUA";

// ARGV: server id, lines kept, then (number, packed line) for each line, in
// the order said. The lines go onto the recent chat and out on the feed at
// once, not with the next batch. Numbers grow per server; a line whose
// number is not above the last one taken from that server is skipped, so a
// call whose answer was lost may be sent again.
// Returns the last number taken.
const char* const kChat = R"LUA(
local sent = '{pm}:chat-sent:' .. ARGV[1]
local last = tonumber(redis.call('GET', sent) or '0')
local top = last
for i = 3, #ARGV, 2 do
  local number = tonumber(ARGV[i])
  if number > top then
    redis.call('LPUSH', '{pm}:chat', ARGV[i + 1])
    redis.call('PUBLISH', '{pm}:chat-feed', ARGV[i + 1])
    top = number
  end
end
if top > last then
  redis.call('LTRIM', '{pm}:chat', 0, tonumber(ARGV[2]) - 1)
  redis.call('SET', sent, top, 'EX', 86400)
end
return top
)LUA";

// ARGV: ranking rows, rows above the player in the peripheral list, rows in
// it, today's day key ("" when the daily rankings have a Redis of their own:
// they are read there, and are 0 and empty here), then (key, member) of the
// players online on the caller; an empty member is looked up.
// Peripheral rows come from kPeripheral when a player asks; here they are
// read only when `around` is above 0. With 0 ranking rows only the players'
// standings are read: the later slices of one view need no second copy of
// the rankings.
// Returns {lap, population, online, {"ONLINE ADDRESS"...}, players,
// {name, points...}, daily players, {name, points...}, {prefecture, points...},
// {country, points...}, {{key, total, rank, daily rank, {name, points...}, member}...}}.
const char* const kView = R"LUA(
local rows, above, around, day = tonumber(ARGV[1]), tonumber(ARGV[2]), tonumber(ARGV[3]), ARGV[4]
-- The rows' names in one HMGET: a call from the script costs more than a field.
local function named(zkey, first, last)
  local r = redis.call('ZREVRANGE', zkey, first, last, 'WITHSCORES')
  if #r == 0 then return {} end
  local members = {}
  for i = 1, #r, 2 do members[#members + 1] = r[i] end
  local names = redis.call('HMGET', '{pm}:names', unpack(members))
  local out = {}
  for i = 1, #members do
    out[#out + 1] = names[i] or ''
    out[#out + 1] = tonumber(r[2 * i])
  end
  return out
end
local function areas(zkey)
  local r = redis.call('ZREVRANGE', zkey, 0, -1, 'WITHSCORES')
  local out = {}
  for i = 1, #r, 2 do
    out[#out + 1] = 32767 - tonumber(r[i])
    out[#out + 1] = tonumber(r[i + 1])
  end
  return out
end
local w = redis.call('HMGET', '{pm}:world', 'lap', 'population')
local servers, online = {}, 0
for _, id in ipairs(redis.call('SMEMBERS', '{pm}:servers')) do
  local v = redis.call('GET', '{pm}:srv:' .. id)
  if v then
    servers[#servers + 1] = v
    online = online + tonumber(string.match(v, '^(%d+)'))
  else
    redis.call('SREM', '{pm}:servers', id)
  end
end
local dk = day ~= '' and ('{pm}:daily:' .. day) or nil
local here = {}
for i = 5, #ARGV - 1, 2 do
  local member = ARGV[i + 1]
  if member == '' then member = redis.call('HGET', '{pm}:p:' .. ARGV[i], 'm') end
  local rank = member and redis.call('ZREVRANK', '{pm}:total', member)
  if rank then
    local drank = dk and redis.call('ZREVRANK', dk, member)
    local first = math.max(0, rank - above)
    here[#here + 1] = {ARGV[i], tonumber(redis.call('ZSCORE', '{pm}:total', member)), rank + 1,
                       drank and (drank + 1) or 0, around > 0 and named('{pm}:total', first, first + around - 1) or {},
                       member}
  end
end
if rows == 0 then return {0, 0, 0, {}, 0, {}, 0, {}, {}, {}, here} end
return {tonumber(w[1] or 0), tonumber(w[2] or 0), online, servers, redis.call('ZCARD', '{pm}:total'),
        named('{pm}:total', 0, rows - 1), dk and redis.call('ZCARD', dk) or 0, dk and named(dk, 0, rows - 1) or {},
        areas('{pm}:prefectures'), areas('{pm}:countries'), here}
)LUA";

// ARGV: rows above the player, rows in the list, then player keys.
// Returns {players, {key, rank, {name, points...}}...}; a key not in Redis yet is left out.
const char* const kPeripheral = R"LUA(
local above, around = tonumber(ARGV[1]), tonumber(ARGV[2])
local out = {}
for i = 3, #ARGV do
  local member = redis.call('HGET', '{pm}:p:' .. ARGV[i], 'm')
  if member then
    local rank = redis.call('ZREVRANK', '{pm}:total', member)
    local first = math.max(0, rank - above)
    local r = redis.call('ZREVRANGE', '{pm}:total', first, first + around - 1, 'WITHSCORES')
    local rows = {}
    if #r > 0 then
      local members = {}
      for j = 1, #r, 2 do members[#members + 1] = r[j] end
      local names = redis.call('HMGET', '{pm}:names', unpack(members))
      for j = 1, #members do
        rows[#rows + 1] = names[j] or ''
        rows[#rows + 1] = tonumber(r[2 * j])
      end
    end
    out[#out + 1] = {ARGV[i], rank + 1, rows}
  end
end
return {redis.call('ZCARD', '{pm}:total'), out}
)LUA";

}  // namespace poromina::server::redis_script
