#pragma once
// A certificate made for a test of the status file over HTTPS.

#include <filesystem>

namespace poromina::server::test {

// A self-signed certificate for 127.0.0.1, valid for an hour, and its key, as PEM.
bool write_test_certificate(const std::filesystem::path& cert_file, const std::filesystem::path& key_file);

}  // namespace poromina::server::test
