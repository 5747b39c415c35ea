/*
 * Decrypts a stored value and decodes it to text. DecryptWithAES checks the length, has
 * BuildAESKeys load a fresh OpenSSL context with the derived key and IV, and runs the ciphertext
 * through that context in chunks; BytesToString is the separate last step. A failure gives none
 * plus an error text, never a partial result.
 */
#include "session/ZCryptoExtensions.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <memory>

#include "common/BomText.h"

namespace poromina {
namespace {

constexpr std::size_t kBlockSize = 16;

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// Each call starts PBKDF2 anew, so the same inputs give the same leading bytes whatever the length
// of `out`. One 48-byte derivation split into key and IV would give another IV, and the first
// block of each stored value would decrypt wrongly.
bool derive(std::string_view keyStr, std::span<const std::uint8_t> salt, std::span<std::uint8_t> out) {
  return PKCS5_PBKDF2_HMAC_SHA1(keyStr.data(), static_cast<int>(keyStr.size()), salt.data(),
                                static_cast<int>(salt.size()), ZCryptoExtensions::kIterations,
                                static_cast<int>(out.size()), out.data()) == 1;
}

// Feeds the ciphertext through in chunks and appends what comes out, as a
// stream reader over the decrypting stream would.
bool decrypt_stream(EVP_CIPHER_CTX* cipher, std::span<const std::uint8_t> source, Bytes& out) {
  // One block larger than the input chunk, because an update can also release a block held back by
  // the one before. For 1024 bytes the first update writes 496, the second 512, and the final call
  // the last 0 to 15.
  std::array<std::uint8_t, ZCryptoExtensions::kChunkSize + kBlockSize> chunk{};
  for (std::size_t at = 0; at < source.size(); at += ZCryptoExtensions::kChunkSize) {
    const std::size_t n = std::min(ZCryptoExtensions::kChunkSize, source.size() - at);
    int written = 0;
    if (EVP_DecryptUpdate(cipher, chunk.data(), &written, source.data() + at, static_cast<int>(n)) != 1) return false;
    out.insert(out.end(), chunk.begin(), chunk.begin() + written);
  }
  int written = 0;
  // The held-back last block comes out here without its padding; wrong padding makes this call
  // fail.
  if (EVP_DecryptFinal_ex(cipher, chunk.data(), &written) != 1) return false;
  out.insert(out.end(), chunk.begin(), chunk.begin() + written);
  return true;
}

}  // namespace

std::optional<Bytes> ZCryptoExtensions::DecryptWithAES(const std::optional<Bytes>& source, const LegacyKey& key,
                                                       std::string* error) {
  return DecryptWithAES(source, key.pass_phrase, key.salt, error);
}

// `error` must not be null: the failure paths write through it unchecked.
std::optional<Bytes> ZCryptoExtensions::DecryptWithAES(const std::optional<Bytes>& source, std::string_view keyStr,
                                                       std::span<const std::uint8_t> key, std::string* error) {
  if (!source || source->empty()) return std::nullopt;
  // PKCS #7 pads even an empty text to a full block, so 20 bytes, for example, cannot be a whole
  // ciphertext.
  if (source->size() % kBlockSize != 0) {
    *error = "ciphertext of a wrong length";
    return std::nullopt;
  }
  const CipherPtr cipher(EVP_CIPHER_CTX_new());
  if (!cipher || !BuildAESKeys(cipher.get(), keyStr, key)) {
    *error = "the cipher could not be set up";
    return std::nullopt;
  }
  Bytes out;
  if (!decrypt_stream(cipher.get(), *source, out)) {
    // Earlier chunks are already in `out` when the padding check fails, so they are overwritten,
    // not returned.
    OPENSSL_cleanse(out.data(), out.size());
    *error = "bad padding";
    return std::nullopt;
  }
  return out;
}

bool ZCryptoExtensions::BuildAESKeys(EVP_CIPHER_CTX* cipher, std::string_view keyStr,
                                     std::span<const std::uint8_t> key) {
  // AES-256-CBC: the largest key size and the one block size AES has.
  std::array<std::uint8_t, kKeySize> aes_key{};
  std::array<std::uint8_t, kIvSize> iv{};
  const bool ok = derive(keyStr, key, aes_key) && derive(keyStr, key, iv) &&
                  EVP_DecryptInit_ex(cipher, EVP_aes_256_cbc(), nullptr, aes_key.data(), iv.data()) == 1;
  // The context holds its own copy of key and IV after the init call, so these buffers are wiped
  // on success and failure alike.
  OPENSSL_cleanse(aes_key.data(), aes_key.size());
  OPENSSL_cleanse(iv.data(), iv.size());
  return ok;
}

std::string ZCryptoExtensions::BytesToString(const std::optional<Bytes>& source) {
  if (!source || source->empty()) return {};
  return decode_text_with_bom(*source);
}

}  // namespace poromina
