/*
 * Gives the prefs tests real files to work on and ways to look at them from outside the stores: a
 * temporary folder, a raw SQLite connection, and readers for bytes, modes and hex. Most failures
 * in here are reported by non-fatal EXPECT checks, so the calling test carries on. A ScratchDir
 * has to outlive whatever is opened inside it, since its destructor deletes the whole tree.
 */
#include "PrefsTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace poromina::platform::testing {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::path(::testing::TempDir()) / "prefs-test-XXXXXX").string();
  // mkdtemp replaces the X's in the buffer itself, so pattern holds the real path afterwards.
  const char* made = ::mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr) << "mkdtemp " << pattern;
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::size_t LogRecorder::count_containing(std::string_view text) const {
  std::size_t count = 0;
  for (const std::string& message : messages) count += message.find(text) != std::string::npos ? 1 : 0;
  return count;
}

RawDb::RawDb(const std::filesystem::path& file) {
  // Without the CREATE flag a missing file is a failure and not a new, empty database.
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK) << file;
  sqlite3_busy_timeout(db_, 2000);
}

RawDb::~RawDb() { sqlite3_close(db_); }

void RawDb::exec(std::string_view sql) {
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << sql << ": " << (error != nullptr ? error : "");
  sqlite3_free(error);
}

RawDb::Bytes RawDb::query(std::string_view sql, const std::vector<Bytes>& blobs) {
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr), SQLITE_OK)
      << sql << ": " << sqlite3_errmsg(db_);
  for (std::size_t i = 0; i < blobs.size(); ++i) {
    // Parameters count from 1. The null destructor tells SQLite not to copy the bytes, so blobs
    // must stay alive until the statement is finalized below.
    sqlite3_bind_blob(statement, static_cast<int>(i + 1), blobs[i].data(), static_cast<int>(blobs[i].size()), nullptr);
  }
  Bytes bytes;
  const int result = sqlite3_step(statement);
  if (result == SQLITE_ROW) {
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(statement, 0));
    // SQLite gives a null pointer for NULL and for a zero-length blob; both come back as empty
    // bytes.
    if (data != nullptr) bytes.assign(data, data + sqlite3_column_bytes(statement, 0));
  } else {
    EXPECT_EQ(result, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db_);
  }
  sqlite3_finalize(statement);
  return bytes;
}

std::string read_folder_bytes(const std::filesystem::path& folder) {
  std::string bytes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    bytes += entry.path().string();  // a file appearing or vanishing counts as a change
    std::ifstream in(entry.path(), std::ios::binary);
    bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return bytes;
}

unsigned file_mode(const std::filesystem::path& path) {
  struct stat info {};
  // lstat looks at a symbolic link itself, not at its target.
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777U;
}

std::vector<unsigned char> from_hex(std::string_view hex) {
  std::vector<unsigned char> bytes;
  // Takes digits in pairs and drops an odd last one: "abc" gives the single byte AB.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

}  // namespace poromina::platform::testing
