#pragma once
// The link has no logger of the client to call into, so problems go to
// stderr. A hostile or broken server can make the same problem happen
// thousands of times a second, so repeats are counted, not written: the
// first line of a kind, then one count per few seconds.

#include <string>
#include <string_view>

namespace linkwell {

void log_problem(int slot, std::string_view what);

// Writes the counts still held back (the link's end).
void flush_problems();

// The kind a problem is counted under: its text with every run of digits as
// one '#', so "DATA of 1512 bytes dropped" and "DATA of 9 bytes dropped" are
// one kind.
std::string problem_kind(int slot, std::string_view what);

}  // namespace linkwell
