/*
 * Decides who is banned and which text is blocked, from an operator's list. Address ranges are
 * parsed into a masked base and a prefix length, and words are folded to lower case, once when a
 * Moderation is built, so each later check only compares. The parsing functions report bad input
 * through an optional error string and return nullopt.
 */
#include "server/Moderation.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>

#include "server/TextRules.h"

namespace poromina::server {
namespace {

// Folds ASCII letters only. Bytes of multi-byte UTF-8 characters lie outside A to Z and pass
// through unchanged, so accented capitals stay distinct from their small forms.
std::string fold_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

template <std::size_t N>
void clear_host_bits(std::array<unsigned char, N>& bytes, unsigned bits) {
  for (std::size_t i = 0; i < N; ++i) {
    const unsigned first_bit = static_cast<unsigned>(i) * 8;
    if (first_bit >= bits) {
      bytes[i] = 0;
    } else if (bits - first_bit < 8) {
      bytes[i] = static_cast<unsigned char>(bytes[i] & (0xFF << (8 - (bits - first_bit))));
    }
  }
}

asio::ip::address masked(const asio::ip::address& address, unsigned bits) {
  if (address.is_v4()) {
    auto bytes = address.to_v4().to_bytes();
    clear_host_bits(bytes, bits);
    return asio::ip::address_v4(bytes);
  }
  auto bytes = address.to_v6().to_bytes();
  clear_host_bits(bytes, bits);
  return asio::ip::address_v6(bytes);
}

}  // namespace

// Relies on `base` having its host bits cleared already, as parse_address_range() does; with any
// left set, nothing would match. The families are compared first, so an IPv4 address is never
// inside an IPv6 range.
bool AddressRange::contains(const asio::ip::address& address) const {
  if (address.is_v4() != base.is_v4()) return false;
  return masked(address, bits) == base;
}

std::string AddressRange::text() const { return base.to_string() + "/" + std::to_string(bits); }

// Without a slash the prefix is the full length: 32 for IPv4, a single address. A bare IPv6
// address gets 128 and so fails the /64 limit below; it has to be written with a prefix.
std::optional<AddressRange> parse_address_range(std::string_view text, std::string* error) {
  const auto fail = [&](const std::string& why) -> std::optional<AddressRange> {
    if (error) *error = "\"" + std::string(text) + "\": " + why;
    return std::nullopt;
  };
  const auto slash = text.find('/');
  asio::error_code ec;
  const auto address = asio::ip::make_address(std::string(text.substr(0, slash)), ec);
  if (ec) return fail("not an IPv4 or IPv6 address");
  const unsigned most = address.is_v4() ? 32 : 128;
  unsigned bits = most;
  if (slash != std::string_view::npos) {
    const auto digits = text.substr(slash + 1);
    const auto [end, rc] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
    // The number must use up all the digits, so "8x" is refused and not read as 8.
    if (rc != std::errc() || end != digits.data() + digits.size() || digits.empty() || bits > most) {
      return fail("the prefix length must be 0 to " + std::to_string(most));
    }
  }
  // Such a range would be kept as IPv6 and could never contain an address in IPv4 form.
  if (address.is_v6() && address.to_v6().is_v4_mapped()) return fail("write an IPv4-mapped address as IPv4");
  // The server knows an IPv6 peer by its /64 (AddressLimits::key).
  if (address.is_v6() && bits > 64) return fail("an IPv6 range may be at most a /64: players are told apart by their /64");
  return AddressRange{masked(address, bits), bits};
}

// An IPv6 key carries its "/64", which make_address() does not accept, so it is cut off first.
// Nullopt when the rest is no address.
std::optional<asio::ip::address> address_of_key(std::string_view key) {
  if (key.ends_with("/64")) key.remove_suffix(3);
  asio::error_code ec;
  const auto address = asio::ip::make_address(std::string(key), ec);
  if (ec) return std::nullopt;
  return address;
}

// All or nothing: one bad line rejects the whole file, and the error names that line. Blank lines
// and those starting with # are skipped but still counted, so the number matches the one an editor
// shows.
std::optional<std::vector<std::string>> read_word_list(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = file.string() + ": cannot be read";
    return std::nullopt;
  }
  std::vector<std::string> words;
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    const std::string_view word = trim(line);
    if (word.empty() || word.front() == '#') continue;
    const auto fail = [&](const std::string& why) -> std::optional<std::vector<std::string>> {
      if (error) *error = file.string() + ":" + std::to_string(number) + ": " + why;
      return std::nullopt;
    };
    if (!is_valid_utf8(word) || has_control_characters(word)) return fail("not UTF-8 text without control characters");
    if (word.size() > kMaxBlockedWordBytes) {
      return fail("longer than " + std::to_string(kMaxBlockedWordBytes) + " bytes");
    }
    // Checked before adding, so a list of exactly kMaxBlockedWords is still accepted.
    if (words.size() == kMaxBlockedWords) return fail("more than " + std::to_string(kMaxBlockedWords) + " words");
    words.emplace_back(word);
  }
  // getline() ends the loop on a read error just as it does at the end of the file; only bad()
  // tells them apart, and without it a partly read list would pass as complete.
  if (in.bad()) {
    if (error) *error = file.string() + ": read failed";
    return std::nullopt;
  }
  return words;
}

Moderation::Moderation(ModerationList list) : list_(std::move(list)) {
  for (const auto& text : list_.banned_ranges) {
    // The store holds only ranges that were checked when they were added.
    if (auto range = parse_address_range(text, nullptr)) ranges_.push_back(*range);
  }
  for (const auto& word : list_.words) {
    // An empty word would be found in every text and block all of it.
    if (!word.empty()) folded_words_.push_back(fold_case(word));
  }
}

// The player key is looked up first and needs no parsing. An address key that cannot be parsed
// matches no range.
bool Moderation::is_banned(const std::string& key, const std::string& address_key) const {
  if (list_.banned.contains(key)) return true;
  if (ranges_.empty()) return false;
  const auto address = address_of_key(address_key);
  return address && std::any_of(ranges_.begin(), ranges_.end(),
                                [&](const AddressRange& range) { return range.contains(*address); });
}

// Matches anywhere in the text, inside longer words too: "cat" blocks "Concatenate".
bool Moderation::blocks(std::string_view text) const {
  if (folded_words_.empty()) return false;
  const std::string folded = fold_case(text);
  return std::any_of(folded_words_.begin(), folded_words_.end(),
                     [&](const std::string& word) { return folded.find(word) != std::string::npos; });
}

}  // namespace poromina::server
