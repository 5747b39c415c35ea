/*
 * Decodes in two steps over a whitespace-free copy: the shape of the text is checked first, then
 * libcrypto converts it and the bytes that only stand for padding are cut off. That cut relies on
 * the padding count from the check.
 */
#include "session/Base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace poromina {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool in_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The number of "=" at the end, or -1 when the text is not Base64.
int padding_of(const std::string& text) {
  if (text.size() % 4 != 0) return -1;
  // Stops at two, so in "A===" the third "=" stays in the body and fails the alphabet test.
  int padding = 0;
  while (padding < 2 && padding < static_cast<int>(text.size()) && text[text.size() - 1 - padding] == '=') ++padding;
  const auto body_end = text.end() - padding;
  return std::all_of(text.begin(), body_end, in_alphabet) ? padding : -1;
}

}  // namespace

std::optional<Bytes> decode_base64(std::string_view text, std::string* error) {
  std::string compact;
  compact.reserve(text.size());
  std::copy_if(text.begin(), text.end(), std::back_inserter(compact), [](char c) { return !is_space(c); });
  const int padding = padding_of(compact);
  if (padding < 0) {
    *error = "not Base64";
    return std::nullopt;
  }
  // Four characters give three bytes: "TQ==" gets a 3-byte buffer, and its padding of 2 cuts the
  // result to 1.
  Bytes out(compact.size() / 4 * 3);
  if (compact.empty()) return out;
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(compact.data()),
                                static_cast<int>(compact.size()));
  if (n < 0) {
    *error = "not Base64";
    return std::nullopt;
  }
  // EVP_DecodeBlock counts the padding as zero bytes.
  out.resize(static_cast<std::size_t>(n) - static_cast<std::size_t>(padding));
  return out;
}

}  // namespace poromina
