#pragma once
// Reading a world file without serving it: what `poromina-server check`
// prints and what each backup is checked with before older ones go. The file
// is opened read-only and nothing beside it is changed (SQLite may make its
// `-shm` index).

#include <cstdint>
#include <filesystem>
#include <string>

namespace poromina::server {

struct WorldFileReport {
  bool whole = false;
  std::string problem;  // why not, when not whole
  std::int64_t schema_version = 0;
  std::size_t players = 0;
  std::size_t chat_lines = 0;
  std::int64_t lap = 0;  // 0: never saved
  std::uint64_t population = 0;
  std::uint64_t journal_saves = 0;  // committed saves in a journal left by a crash
  bool in_use = false;  // a running server holds it: its live journal is not read
};

WorldFileReport check_world_file(const std::filesystem::path& file);
// One line: "whole: FILE: ..." or "damaged: FILE: ...".
std::string describe(const std::filesystem::path& file, const WorldFileReport& report);

}  // namespace poromina::server
