#pragma once
// The operator's rules for players: who is muted, which guids and address
// ranges are banned, and the words that keep a chat line from everyone.
// Kept in the world store, so every server of a shared world applies the
// same; the game thread asks `Moderation` at HELLO and for each chat line.

#include <asio/ip/address.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace poromina::server {

// What the store keeps. Players by their key (the guid's digest), ranges
// as "ADDRESS/BITS" in their canonical form, words as given.
struct ModerationList {
  std::set<std::string> muted;
  std::set<std::string> banned;
  std::set<std::string> banned_ranges;
  std::vector<std::string> words;

  bool operator==(const ModerationList&) const = default;
};

// An address range: "203.0.113.0/24", "2001:db8::/32", or one IPv4 address.
// An IPv6 range is at most a /64, as IPv6 peers are known by their /64.
struct AddressRange {
  asio::ip::address base;
  unsigned bits = 0;

  bool contains(const asio::ip::address& address) const;
  std::string text() const;  // canonical: the base with the host bits cleared
};
std::optional<AddressRange> parse_address_range(std::string_view text, std::string* error);

// The address in a connection's address key: an IPv4 address, or an IPv6
// /64 written "PREFIX::/64".
std::optional<asio::ip::address> address_of_key(std::string_view key);

// A word list file: one word or phrase a line, blank lines and lines
// starting with '#' skipped, spaces around trimmed. Every line must be
// UTF-8 without control characters; nullopt with the line's number otherwise.
inline constexpr std::size_t kMaxBlockedWords = 10'000;
inline constexpr std::size_t kMaxBlockedWordBytes = 200;
std::optional<std::vector<std::string>> read_word_list(const std::filesystem::path& file, std::string* error);

// What the game thread asks; built from a list whenever the list changes.
class Moderation {
 public:
  Moderation() = default;
  explicit Moderation(ModerationList list);

  const ModerationList& list() const { return list_; }
  bool is_muted(const std::string& key) const { return list_.muted.contains(key); }
  // The player's key is banned, or the address is in a banned range.
  bool is_banned(const std::string& key, const std::string& address_key) const;
  // A line holding any blocked word: letters A to Z match either case, the
  // rest byte for byte, anywhere in the line (scripts without spaces
  // between words are matched too).
  bool blocks(std::string_view text) const;

 private:
  ModerationList list_;
  std::vector<AddressRange> ranges_;
  std::vector<std::string> folded_words_;
};

}  // namespace poromina::server
