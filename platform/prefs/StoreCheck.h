#pragma once
// Whether a prefs file (the store or its recovery copy) is whole: SQLite's
// own check, the layout this build writes, the masked secret, and every
// entry readable. It only reads: the file, its write-ahead log and its
// neighbours are left as they are.
#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/prefs/PrefsValue.h"

namespace poromina::platform {

class SqliteConnection;

// Every stored key: plain keys as they are, masked ones as hex key hashes.
struct StoredKeys {
  std::set<std::string> plain{};
  std::set<std::string> masked{};
  // Keys are never deleted, so a key the copy has and the store lacks is a loss.
  bool covers(const StoredKeys& older) const;
  bool operator==(const StoredKeys&) const = default;
};

struct StoreCheck {
  enum class State : std::uint8_t {
    missing,  // no file
    empty,    // a file of 0 bytes
    whole,
    damaged,
    newer,  // written by a newer version: not ours to judge or mend
    busy,   // another program holds a lock on it: not judged, never damage
  };
  State state = State::missing;
  std::string reason{};               // damaged or newer: why
  std::int64_t schema = 0;            // the schema number it claims (PRAGMA user_version)
  std::vector<PrefsEntry> plain{};    // the readable plain entries
  std::size_t masked_readable = 0;    // masked entries that verify
  std::size_t masked_unreadable = 0;  // masked entries that do not
  std::size_t plain_unreadable = 0;   // plain entries that do not fit their type
  StoredKeys keys{};

  bool is_whole() const { return state == State::whole; }
};

StoreCheck check_store(const std::filesystem::path& file);

// One line for a person: "whole (3 plain, 4 masked entries)", "damaged: why", ...
std::string describe(const StoreCheck& check);

// The store of a data folder and its recovery copy, and what a start does with them.
struct FolderCheck {
  enum class Verdict : std::uint8_t {
    whole,          // the store is used as it is (also: nothing stored yet)
    copy_damaged,   // the store is used; the copy is set aside and made anew
    restore,        // the store is set aside and the copy put in its place
    unrecoverable,  // neither can be read: both are kept, no player is made
    newer,          // the store belongs to a newer version
    busy,           // the store or the copy is locked by another program: nothing is done
  };
  StoreCheck store{};
  StoreCheck copy{};
  Verdict verdict = Verdict::whole;
  std::string store_damage{};  // what is wrong with the store, when it is not used
};

FolderCheck check_folder(const std::filesystem::path& data_dir);

// The keys of an open store; empty with *error set when they cannot be read.
StoredKeys stored_keys(SqliteConnection& connection, std::string* error);

}  // namespace poromina::platform
