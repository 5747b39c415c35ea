#pragma once
// The committed legacy values (data/legacy-vectors.txt, made by
// data/make_vectors.sh with the openssl command line) and the key files
// they were made with.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "session/LegacyKeyFile.h"

namespace poromina::testing {

inline std::string legacy_data(const std::string& name) { return std::string(SESSION_TEST_DATA) + "/" + name; }

// name -> Base64 text as an earlier version stored it.
inline const std::map<std::string, std::string>& legacy_vectors() {
  static const std::map<std::string, std::string> vectors = [] {
    std::map<std::string, std::string> out;
    std::ifstream in(legacy_data("legacy-vectors.txt"));
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const std::size_t tab = line.find('\t');
      out.emplace(line.substr(0, tab), line.substr(tab + 1));
    }
    return out;
  }();
  return vectors;
}

inline std::string legacy_vector(const std::string& name) {
  const auto found = legacy_vectors().find(name);
  EXPECT_NE(found, legacy_vectors().end()) << "no vector " << name;
  return found == legacy_vectors().end() ? std::string() : found->second;
}

inline LegacyKey test_legacy_key() {
  std::string why;
  std::optional<LegacyKey> key = read_legacy_key_file(legacy_data("test-legacy.key"), &why);
  EXPECT_TRUE(key.has_value()) << why;
  return key.value_or(LegacyKey{});
}

}  // namespace poromina::testing
