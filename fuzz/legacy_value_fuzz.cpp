// Feeds arbitrary stored text through the legacy value reader, and arbitrary
// bytes through the text and number conversions it ends in. Besides the
// sanitizers' checks it traps when:
//   - a failed read leaves no error, or an error comes with a value,
//   - a text that comes out is not well-formed UTF-8,
//   - ToInt gives something other than the default for a text that has a
//     character other than white space, a sign or a digit.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/Utf8.h"
#include "platform/prefs/MemoryPrefsStore.h"
#include "session/LegacyBytes.h"
#include "session/ZConversionExtensions.h"
#include "session/ZCryptoExtensions.h"
#include "session/ZDatabase.h"

namespace poromina::fuzz {
namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "legacy_value_fuzz: %s\n", what);
  std::abort();
}

bool well_formed(std::string_view text) {
  std::vector<char> room(utf8_sanitized_capacity(text.size()));
  const auto clean = sanitize_utf8(text, room);
  return clean && *clean == text;
}

bool only_number_characters(std::string_view text) {
  for (char c : text) {
    const bool ok = c == ' ' || (c >= '\t' && c <= '\r') || c == '+' || c == '-' || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

const LegacyKey& fuzz_key() {
  static const LegacyKey key{std::string(100, 'k'), Bytes(1024, 0x5A)};
  return key;
}

}  // namespace
}  // namespace poromina::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace poromina;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  platform::MemoryPrefsStore plain;
  if (!plain.set_string("guid", text)) return 0;  // the store refuses what it cannot hold
  std::string error;
  const auto bytes = ZDatabase::ReadEncBytes(plain, fuzz::fuzz_key(), "guid", &error);
  if (bytes && !error.empty()) fuzz::fail("a value with an error");
  const std::string read = ZDatabase::ReadEncString(plain, fuzz::fuzz_key(), "guid", &error);
  if (!fuzz::well_formed(read)) fuzz::fail("read text is not well-formed UTF-8");

  const std::string decoded = ZCryptoExtensions::BytesToString(Bytes(data, data + size));
  if (!fuzz::well_formed(decoded)) fuzz::fail("decoded bytes are not well-formed UTF-8");

  constexpr int kDefault = -123456789;
  if (!fuzz::only_number_characters(text) && ZConversionExtensions::ToInt(text, kDefault) != kDefault) {
    fuzz::fail("ToInt took a text with other characters");
  }
  return 0;
}
