#pragma once
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>

namespace poromina::platform::testing {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// A throw-away CA and one server certificate it signed, made fresh for each
// test so that nothing committed can expire.
struct TestPki {
  X509Ptr ca_certificate{nullptr, X509_free};
  KeyPtr ca_key{nullptr, EVP_PKEY_free};
  X509Ptr server_certificate{nullptr, X509_free};
  KeyPtr server_key{nullptr, EVP_PKEY_free};
};

// `server_names` is an OpenSSL subjectAltName list, e.g. "IP:127.0.0.1,DNS:localhost".
// Empty pointers on failure.
TestPki make_test_pki(const std::string& server_names);

bool write_pem(const X509& certificate, const std::filesystem::path& path);

}  // namespace poromina::platform::testing
