// Every request the client sends: built in send_data by its layout, copied
// into the library-facing memory and handed to the link as one message.

#include <cassert>
#include <cstring>

#include "common/Constants.h"
#include "common/PacketHeaders.h"
#include "common/Utf8.h"
#include "platform/engine/Engine.h"
#include "serverlink/GameServerScript.h"
#include "session/SingletonScript.h"

namespace poromina {
namespace {

// Does not check the range: offset + N must stay within the 1448 bytes. The callers pass small
// fixed offsets.
template <std::size_t N>
void put(std::array<std::uint8_t, GameServerScript::kBufferSize>& buffer, std::size_t offset,
         const std::array<std::uint8_t, N>& bytes) {
  std::memcpy(buffer.data() + offset, bytes.data(), N);
}

// Every message starts with its code as two little-endian bytes, so the fields begin at offset 2.
std::array<std::uint8_t, 2> code_bytes(PACK_SEND_HEADER code) {
  return GameServerScript::EndianGetBytesInt16(static_cast<std::int16_t>(code));
}

}  // namespace

// Sends the first length bytes of send_data. What earlier, longer requests left behind them stays
// unsent, so a request need not clear the buffer but must write every byte below its length. All
// requests share send_data without a lock, so one must be built and sent before the next begins.
int GameServerScript::send_message(int length) {
  // start() allocates this memory and on_destroy() frees it.
  assert(send_data_pointer != nullptr && "requests need the link started");
  // Two bytes is a request that is only a code.
  assert(length >= 2 && length <= kBufferSize);
  std::memcpy(send_data_pointer.get(), send_data.data(), static_cast<std::size_t>(length));
  if (engine().trace().enabled()) {
    engine().trace().emit("send", {{"hex", engine::Trace::hex({send_data.data(), static_cast<std::size_t>(length)})}});
  }
  return SingletonScript::network_send(SERVER_ID, send_data_pointer.get(), length);
}

int GameServerScript::information_request() {
  if (cstatus != CONNECTION_STATUS::AUTHENTICATED) return -1;
  put(send_data, 0, code_bytes(PACK_SEND_HEADER::CS_INFORMATION));
  return send_message(2);
}

// Four bytes: the code at 0 and the session's prefecture at 2. on_authenticated() sends it, then
// the country, as separate messages.
int GameServerScript::prefecture_setting() {
  if (cstatus != CONNECTION_STATUS::AUTHENTICATED) return -1;
  assert(instance != nullptr);
  put(send_data, 0, code_bytes(PACK_SEND_HEADER::CS_PREFECTURE_SET));
  put(send_data, 2, EndianGetBytesInt16(instance->prefecture));
  return send_message(4);
}

int GameServerScript::country_setting() {
  if (cstatus != CONNECTION_STATUS::AUTHENTICATED) return -1;
  assert(instance != nullptr);
  put(send_data, 0, code_bytes(PACK_SEND_HEADER::CS_COUNTRY_SET));
  put(send_data, 2, EndianGetBytesInt16(instance->country));
  return send_message(4);
}

int GameServerScript::population_request() {
  if (cstatus != CONNECTION_STATUS::AUTHENTICATED) return -1;
  put(send_data, 0, code_bytes(PACK_SEND_HEADER::CS_POPULATION));
  return send_message(2);
}

// Eight bytes: the code at 0, the count at 2, the prefecture at 4 and the country at 6. The
// regions come from the caller, not from the session object as in the two setting requests.
int GameServerScript::send_extermination(std::int16_t extermination, std::int16_t prefecture, std::int16_t country) {
  if (cstatus != CONNECTION_STATUS::AUTHENTICATED) return -1;
  put(send_data, 0, code_bytes(PACK_SEND_HEADER::CS_EXTERMINATION));
  put(send_data, 2, EndianGetBytesInt16(extermination));
  put(send_data, 4, EndianGetBytesInt16(prefecture));
  put(send_data, 6, EndianGetBytesInt16(country));
  return send_message(8);
}

// The type goes at offset 2. The analysis accepts a ranking message only while the game scene is
// active and its panel is open, so an answer that comes after the panel closes is dropped.
int GameServerScript::ranking_request(std::int16_t ranking_type) {
  if (cstatus != CONNECTION_STATUS::AUTHENTICATED) return -1;
  put(send_data, 0, code_bytes(PACK_SEND_HEADER::CS_RANKING));
  put(send_data, 2, EndianGetBytesInt16(ranking_type));
  return send_message(4);
}

// Laid out like ranking_request(), but the analysis reads no type from a region ranking message,
// so the panel cannot learn from it which type was asked for.
int GameServerScript::prefecture_ranking_request(std::int16_t ranking_type) {
  if (cstatus != CONNECTION_STATUS::AUTHENTICATED) return -1;
  put(send_data, 0, code_bytes(PACK_SEND_HEADER::CS_PREFECTURE_RANKING));
  put(send_data, 2, EndianGetBytesInt16(ranking_type));
  return send_message(4);
}

int GameServerScript::country_ranking_request(std::int16_t ranking_type) {
  if (cstatus != CONNECTION_STATUS::AUTHENTICATED) return -1;
  put(send_data, 0, code_bytes(PACK_SEND_HEADER::CS_COUNTRY_RANKING));
  put(send_data, 2, EndianGetBytesInt16(ranking_type));
  return send_message(4);
}

// Two refusals to tell apart: -1 means not authenticated, nullopt means the text is too long.
std::optional<int> GameServerScript::send_chat(std::string_view message) {
  if (cstatus != CONNECTION_STATUS::AUTHENTICATED) return -1;
  // The limit holds for the bytes that go out: invalid input grows when it
  // becomes U+FFFD. The text is sanitised straight into its place; a refused
  // text leaves only bytes that no message sends.
  const std::optional<std::string_view> text =
      sanitize_utf8(message, std::span<char>(reinterpret_cast<char*>(send_data.data() + 4),
                                             static_cast<std::size_t>(kMaxChatBytes)));
  // The limit is 1448 - 4 = 1444 bytes after sanitising. A text of 1443 ASCII bytes and one stray
  // FF byte is 1444 bytes long, but U+FFFD takes three, so it becomes 1446 and is refused.
  if (!text) return std::nullopt;
  // The header fills bytes 0 to 3, just before the text that already stands at 4.
  put(send_data, 0, EndianGetBytesUInt16(static_cast<std::uint16_t>(PACK_SEND_HEADER::CS_SEND_CHAT)));
  // The length counts sanitised bytes, not characters or input bytes, and at 1444 or less it fits
  // 16 bits.
  put(send_data, 2, EndianGetBytesUInt16(static_cast<std::uint16_t>(text->size())));
  // For "hi" this is 4 + 2 = 6 bytes; the longest text gives 1448, exactly the buffer and the most
  // send_message() accepts.
  return send_message(4 + static_cast<int>(text->size()));
}

int GameServerScript::login_num_request() {
  if (cstatus != CONNECTION_STATUS::AUTHENTICATED) return -1;
  put(send_data, 0, code_bytes(PACK_SEND_HEADER::CS_LOGIN_NUM));
  return send_message(2);
}

// The unsigned conversion yields the same two bytes as code_bytes() would.
int GameServerScript::request_chat() {
  if (cstatus != CONNECTION_STATUS::AUTHENTICATED) return -1;
  put(send_data, 0, EndianGetBytesUInt16(static_cast<std::uint16_t>(PACK_SEND_HEADER::CS_REQUEST_CHAT)));
  return send_message(2);
}

}  // namespace poromina
