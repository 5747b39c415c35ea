/*
 * Turns a HELLO into a verdict by testing version, guid and free slots in that order, stopping at
 * the first test that fails. Only an accepted player has the nickname cleaned, so a refusal
 * carries an empty name.
 */
#include "server/HelloCheck.h"

#include "server/NicknameCleaning.h"
#include "server/TextRules.h"

namespace poromina::server {

HelloDecision check_hello(const linkwell::wire::Hello& hello, const AdmissionRules& rules, std::size_t players_online,
                          bool guid_online) {
  using V = HelloDecision::Verdict;
  if (hello.version < rules.min_version) {
    return {V::UpdateRequired,
            "version " + std::to_string(hello.version) + " below " + std::to_string(rules.min_version), {}};
  }
  if (!is_valid_guid(hello.guid)) return {V::BadGuid, "guid is not 8-4-4-4-12 lower-case hex", {}};
  // With a limit of 100 and 100 online, a new guid is refused while one already online passes.
  if (!guid_online && players_online >= rules.max_players) {
    return {V::ServerFull, std::to_string(players_online) + " players online, limit " + std::to_string(rules.max_players),
            {}};
  }
  CleanedNickname cleaned = clean_nickname(hello.nickname, rules.max_nickname_bytes);
  return {V::Accept, std::move(cleaned.problem), std::move(cleaned.name)};
}

}  // namespace poromina::server
