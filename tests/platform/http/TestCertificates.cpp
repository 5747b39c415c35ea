/*
 * Makes a throw-away certificate authority and a server certificate in memory with OpenSSL.
 * make_test_pki creates both keys first, then the self-signed authority, then the server
 * certificate, because each step needs the results before it. A failure stops the sequence and
 * leaves the later pointers empty, so a filled server_certificate, the last to be set, means that
 * the whole set is there. write_pem then puts a certificate into a file for code that loads it by
 * path.
 */
#include "tests/platform/http/TestCertificates.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <utility>
#include <vector>

namespace poromina::platform::testing {
namespace {

struct Extension {
  int nid;
  std::string value;
};

KeyPtr new_key() { return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free); }

bool add_extensions(X509* certificate, X509* issuer, const std::vector<Extension>& extensions) {
  X509V3_CTX context{};
  // The context is where "hash" finds the subject's public key and "keyid" finds the issuer's key
  // identifier. The key must therefore be set before extensions are added, and the issuer must
  // already carry its own identifier.
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  for (const Extension& extension : extensions) {
    X509_EXTENSION* made = X509V3_EXT_conf_nid(nullptr, &context, extension.nid, extension.value.c_str());
    const bool added = made != nullptr && X509_add_ext(certificate, made, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed whether or not it was added; freeing null
    // does nothing.
    X509_EXTENSION_free(made);
    if (!added) return false;
  }
  return true;
}

// Signs with `issuer_key`; a null `issuer` makes the certificate self-signed.
X509Ptr make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, long serial,
                         const std::vector<Extension>& extensions) {
  X509Ptr certificate(X509_new(), X509_free);
  if (!certificate) return certificate;
  X509* raw = certificate.get();
  X509_NAME* subject = X509_get_subject_name(raw);
  const auto* name = reinterpret_cast<const unsigned char*>(common_name);
  // The chain stops at the first failure. The common name goes in before the issuer name, since a
  // self-signed certificate copies its own subject, and signing comes last because the signature
  // covers all that was set before. Validity starts an hour back to tolerate small clock
  // differences.
  const bool ok =
      X509_set_version(raw, X509_VERSION_3) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(raw), serial) == 1 &&
      X509_gmtime_adj(X509_getm_notBefore(raw), -3600) != nullptr &&
      X509_gmtime_adj(X509_getm_notAfter(raw), 24 * 3600) != nullptr && X509_set_pubkey(raw, key) == 1 &&
      X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, name, -1, -1, 0) == 1 &&
      X509_set_issuer_name(raw, issuer != nullptr ? X509_get_subject_name(issuer) : subject) == 1 &&
      add_extensions(raw, issuer != nullptr ? issuer : raw, extensions) && X509_sign(raw, issuer_key, EVP_sha256()) > 0;
  if (!ok) certificate.reset();
  return certificate;
}

}  // namespace

TestPki make_test_pki(const std::string& server_names) {
  TestPki pki;
  pki.ca_key = new_key();
  pki.server_key = new_key();
  if (!pki.ca_key || !pki.server_key) return pki;
  pki.ca_certificate = make_certificate(pki.ca_key.get(), "Poromina Test CA", nullptr, pki.ca_key.get(), 1,
                                        {{NID_basic_constraints, "critical,CA:TRUE"},
                                         {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                         {NID_subject_key_identifier, "hash"}});
  if (!pki.ca_certificate) return pki;
  pki.server_certificate =
      make_certificate(pki.server_key.get(), "Poromina Test Server", pki.ca_certificate.get(), pki.ca_key.get(), 2,
                       {{NID_basic_constraints, "CA:FALSE"},
                        {NID_key_usage, "critical,digitalSignature"},
                        {NID_ext_key_usage, "serverAuth"},
                        {NID_subject_alt_name, server_names},
                        {NID_authority_key_identifier, "keyid"}});
  return pki;
}

bool write_pem(const X509& certificate, const std::filesystem::path& path) {
  std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(path.c_str(), "w"), BIO_free);
  return file && PEM_write_bio_X509(file.get(), &certificate) == 1;
}

}  // namespace poromina::platform::testing
