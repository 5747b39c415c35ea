// poromina-prefs: reads and writes a player's preference stores, for support
// and for tests. Exit status: 0 done, 1 key absent or store failed, 2 usage;
// check: 0 whole, 1 damaged but recoverable, 2 not recoverable.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Version.h"
#include "platform/prefs/PrefsDatabase.h"
#include "platform/prefs/PrefsValidation.h"
#include "platform/prefs/RecoveryCopy.h"
#include "platform/prefs/StoreCheck.h"

namespace {

using poromina::platform::PrefsDatabase;
using poromina::platform::PrefsEntry;
using poromina::platform::PrefsStore;
using poromina::platform::PrefsType;
using poromina::platform::PrefsValue;

// These numbers become the process's exit status. The check command has its own set because the
// same number means something else there: 1 is a failure here but a recoverable store under check.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// check's exit status.
constexpr int kWhole = 0;
// Also returned for a locked store or copy, so a script cannot take 1 alone as proof of damage;
// the verdict line tells the two apart.
constexpr int kRecoverable = 1;
constexpr int kNotRecoverable = 2;

// Goes to stdout with status 0 when asked for, and to stderr with status 2 after a usage problem.
// The text is kept by hand, so a change in parse_arguments or usage_problem has to be repeated
// here.
constexpr std::string_view kHelp =
    "usage: poromina-prefs --data-dir DIR get KEY [--masked] [--type int|float|string]\n"
    "       poromina-prefs --data-dir DIR set KEY VALUE [--masked] [--type int|float|string]\n"
    "       poromina-prefs --data-dir DIR list [--masked]\n"
    "       poromina-prefs --data-dir DIR check\n"
    "\n"
    "Reads and writes the preferences in DIR/prefs.sqlite3; get and list only read\n"
    "(DIR must exist), set makes the folder and file when missing.\n"
    "  get      print the value of KEY; nothing and exit 1 when absent or of another type\n"
    "  set      store VALUE under KEY\n"
    "  list     print KEY<TAB>TYPE<TAB>VALUE lines (control bytes escaped)\n"
    "  check    say whether the store and its recovery copy are whole, what the\n"
    "           next start does with them, and which values are readable;\n"
    "           exit 0 whole, 1 damaged but recoverable, 2 not recoverable\n"
    "  --masked use the masked store; its entries are listed by key hash\n"
    "  --type   the value type for get and set (default int)\n"
    "  --       end of options (for a VALUE that starts with --)\n"
    "  --version the version\n"
    "Exit status: 0 done, 1 absent or failed, 2 usage error.\n";

struct Options {
  std::optional<std::filesystem::path> data_dir;
  // Stays empty unless --type was given: usage_problem needs that to refuse the option for list
  // and check, while run() falls back to int32.
  std::optional<PrefsType> type;
  bool masked = false;
  bool help = false;
  bool version = false;
  // The command comes first, then its KEY and VALUE. Options may stand before, between or after
  // them.
  std::vector<std::string> positional;
};

// When error is set, options holds only what was read before the bad argument and must not be
// acted on.
struct Parse {
  Options options;
  std::string error;  // empty when parsing succeeded
};

// Takes the value of "--name VALUE" or "--name=VALUE"; false when it is missing.
bool option_value(std::string_view arg, std::string_view name, int& index, int argc, char** argv,
                  std::string& value) {
  // For "--type=int" and the name "--type", the sizes are 10 and 6 and arg[6] is '=', so the value
  // is "int". The size test comes first to keep arg[name.size()] in range. "--type=" yields an
  // empty value and still returns true; callers judge emptiness themselves.
  if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
    value = std::string(arg.substr(name.size() + 1));
    return true;
  }
  if (index + 1 >= argc) return false;
  // Moves the caller's loop index on, so the value is not read again as an argument: with "--type"
  // at 1 and "string" at 2, index becomes 2 and the loop goes on at 3.
  value = argv[++index];
  return true;
}

// Must be asked before option_value, which does not itself check that a bare argument is the named
// option. A longer word such as "--types" does not match and ends up as an unknown option.
bool is_option(std::string_view arg, std::string_view name) {
  return arg == name || (arg.size() > name.size() && arg.substr(0, name.size() + 1) == std::string(name) + "=");
}

// One pass that stops at the first error. A repeated option overwrites the earlier value. Whether
// the command and its arguments fit together is left to usage_problem.
Parse parse_arguments(int argc, char** argv) {
  Parse parse;
  bool options_ended = false;
  for (int index = 1; index < argc; ++index) {
    const std::string_view arg = argv[index];
    std::string value;
    // Text with a single dash is positional, so "set KEY -5" needs no "--" before the number. Only
    // the first "--" is dropped; after it everything, even "-h" or another "--", is positional.
    if (options_ended || arg.substr(0, 2) != "--" || arg == "--") {
      if (!options_ended && arg == "--") options_ended = true;
      else if (!options_ended && arg == "-h") parse.options.help = true;
      else parse.options.positional.emplace_back(arg);
    } else if (arg == "--help") {
      parse.options.help = true;
    } else if (arg == "--version") {
      parse.options.version = true;
    } else if (arg == "--masked") {
      parse.options.masked = true;
    } else if (is_option(arg, "--data-dir")) {
      // "--data-dir=" passes option_value with an empty value, so emptiness is tested here;
      // otherwise an empty path would count as a folder given.
      if (!option_value(arg, "--data-dir", index, argc, argv, value) || value.empty()) {
        parse.error = "--data-dir needs a folder";
        return parse;
      }
      parse.options.data_dir = value;
    } else if (is_option(arg, "--type")) {
      const bool has_value = option_value(arg, "--type", index, argc, argv, value);
      // A missing value and an unknown type name both become nullopt, so one test and one message
      // serve for both.
      parse.options.type = has_value ? poromina::platform::type_from_name(value) : std::nullopt;
      if (!parse.options.type.has_value()) {
        parse.error = "--type must be int, float or string";
        return parse;
      }
    } else {
      parse.error = "unknown option " + std::string(arg);
      return parse;
    }
  }
  return parse;
}

// The reason the command line cannot run, or empty.
std::string usage_problem(const Options& options) {
  if (!options.data_dir.has_value()) return "--data-dir is required";
  if (options.positional.empty()) return "missing command (get, set, list or check)";
  const std::string& command = options.positional.front();
  // Cannot wrap below zero, since an empty positional list has already returned.
  const std::size_t arguments = options.positional.size() - 1;
  if (command == "get") return arguments == 1 ? "" : "get takes one KEY";
  if (command == "set") return arguments == 2 ? "" : "set takes KEY and VALUE";
  if (command == "list") {
    // Each listed entry shows its own type, so there is nothing for --type to select.
    if (options.type.has_value()) return "list does not take --type";
    return arguments == 0 ? "" : "list takes no KEY";
  }
  if (command == "check") {
    if (options.type.has_value() || options.masked) return "check takes no --type or --masked";
    return arguments == 0 ? "" : "check takes no KEY";
  }
  return "unknown command " + command;
}

// One line per entry, so control bytes (a newline in a string) are escaped.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Unsigned, so bytes of multi-byte UTF-8 characters count as 0x80 or more, miss the control
    // range and pass through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is doubled so that a stored backslash followed by n can be told from an
    // escaped newline.
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (byte < 0x20U || byte == 0x7FU) {
      // A carriage return, 0x0d, becomes the four characters \x0d; with the closing null that is
      // five of the eight bytes.
      char hex[8] = {};
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else out += c;
  }
  return out;
}

// An absent key is silent and a key of another type is explained on stderr, but both return 1. The
// value is printed raw, not escaped as in run_list, so a string with a newline spans several
// lines.
int run_get(const PrefsStore& store, std::string_view key, PrefsType type) {
  const auto value = store.get_value(key);
  if (!value.has_value()) return kFailed;
  if (poromina::platform::type_of(*value) != type) {
    std::cerr << "poromina-prefs: " << poromina::platform::quoted_key(key) << " is of type "
              << poromina::platform::type_name(poromina::platform::type_of(*value)) << ", not "
              << poromina::platform::type_name(type) << "\n";
    return kFailed;
  }
  std::cout << poromina::platform::format_value(*value) << "\n";
  return kDone;
}

// The text is parsed before anything is stored, so a value that does not fit the type leaves the
// entry as it was and returns 2 rather than 1.
int run_set(PrefsStore& store, std::string_view key, std::string_view text, PrefsType type) {
  auto value = poromina::platform::parse_value(type, text);
  if (!value.has_value()) {
    std::cerr << "poromina-prefs: '" << escaped(text) << "' is not a value of type "
              << poromina::platform::type_name(type) << "\n";
    return kUsage;
  }
  return store.set_value(key, std::move(*value)) ? kDone : kFailed;  // the store said why
}

// A store without entries prints nothing and still returns 0.
int run_list(const PrefsStore& store) {
  for (const PrefsEntry& entry : store.list()) {
    std::cout << escaped(entry.key) << '\t' << poromina::platform::type_name(poromina::platform::type_of(entry.value))
              << '\t' << escaped(poromina::platform::format_value(entry.value)) << '\n';
  }
  return kDone;
}

std::string_view verdict_text(poromina::platform::FolderCheck::Verdict verdict) {
  using Verdict = poromina::platform::FolderCheck::Verdict;
  // There is no default case, so a compiler can warn when a new Verdict lacks its text; the empty
  // return below serves values outside the enum.
  switch (verdict) {
    case Verdict::whole: return "whole";
    case Verdict::copy_damaged: return "recoverable: the next start sets the copy aside and makes a new one";
    case Verdict::restore: return "recoverable: the next start sets the store aside and restores the copy";
    case Verdict::unrecoverable: return "not recoverable: the game keeps both files and makes no new player";
    case Verdict::newer: return "not checked: use the newer version's tool";
    case Verdict::busy: return "not checked: another program holds a lock on the files; try again when it has ended";
  }
  return "";
}

// Damaged and empty files are reported too, which shows what could still be read from them. Masked
// entries appear only as counts, plain ones with key, type and value.
void print_readable(std::string_view label, const poromina::platform::StoreCheck& check) {
  if (check.state == poromina::platform::StoreCheck::State::missing) return;
  std::cout << label << " readable: " << check.plain.size() << " plain entries (" << check.plain_unreadable
            << " unreadable), " << check.masked_readable << " masked entries (" << check.masked_unreadable
            << " unreadable)\n";
  for (const PrefsEntry& entry : check.plain) {
    std::cout << "  " << escaped(entry.key) << '\t'
              << poromina::platform::type_name(poromina::platform::type_of(entry.value)) << '\t'
              << escaped(poromina::platform::format_value(entry.value)) << '\n';
  }
}

// Only reads: nothing is mended here; the next start of the game does that.
int run_check(const std::filesystem::path& data_dir) {
  using Verdict = poromina::platform::FolderCheck::Verdict;
  std::error_code ec;
  // The error_code overload does not throw: a path that cannot be examined is treated like one
  // that is no folder, with status 2.
  if (!std::filesystem::is_directory(data_dir, ec)) {
    std::cerr << "poromina-prefs: no folder " << data_dir.string() << "\n";
    return kNotRecoverable;
  }
  const auto folder = poromina::platform::check_folder(data_dir);
  std::cout << "store " << PrefsDatabase::kFileName << ": " << poromina::platform::describe(folder.store) << "\n";
  std::cout << "copy " << poromina::platform::kRecoveryCopyName << ": " << poromina::platform::describe(folder.copy) << "\n";
  print_readable("store", folder.store);
  print_readable("copy", folder.copy);
  std::cout << "verdict: " << verdict_text(folder.verdict) << "\n";
  // The status follows the verdict alone, not the unreadable counts printed above. A newer store
  // leaves the switch and shares status 2 with an unrecoverable one.
  switch (folder.verdict) {
    case Verdict::whole: return kWhole;
    case Verdict::copy_damaged:
    case Verdict::restore: return kRecoverable;
    case Verdict::busy: return kRecoverable;  // nothing is known to be wrong
    case Verdict::unrecoverable:
    case Verdict::newer: break;
  }
  return kNotRecoverable;
}

// Needs options for which usage_problem returned an empty string: data_dir is dereferenced and
// positional indexed below without further tests.
int run(const Options& options) {
  std::string error;
  const auto log = [](std::string_view message) { std::cerr << "poromina-prefs: " << message << "\n"; };
  const std::string& command = options.positional.front();
  // Handled before any PrefsDatabase is opened, so a damaged store gets a report instead of an
  // open error.
  if (command == "check") return run_check(*options.data_dir);
  // Reading commands change nothing, and a mistyped folder is not made.
  const auto database = command == "set" ? PrefsDatabase::open(*options.data_dir, log, &error)
                                         : PrefsDatabase::open_for_reading(*options.data_dir, log, &error);
  if (database == nullptr) {
    std::cerr << "poromina-prefs: " << error << "\n";
    return kFailed;
  }
  // The cast gives both branches the type PrefsStore&, so one set of run functions serves both
  // stores. The reference depends on database, which lives until this function returns.
  PrefsStore& store = options.masked ? static_cast<PrefsStore&>(database->masked()) : database->prefs();
  const PrefsType type = options.type.value_or(PrefsType::int32);
  if (command == "get") return run_get(store, options.positional[1], type);
  if (command == "set") return run_set(store, options.positional[1], options.positional[2], type);
  return run_list(store);
}

}  // namespace

int main(int argc, char** argv) {
  const Parse parse = parse_arguments(argc, argv);
  // A parse error outranks --help and --version, so "--help --bogus" reports the unknown option.
  // Both are answered before usage_problem, which would otherwise demand a folder and a command.
  if (parse.options.help && parse.error.empty()) {
    std::cout << kHelp;
    return kDone;
  }
  if (parse.options.version && parse.error.empty()) {
    std::cout << "poromina-prefs " << poromina::kVersion << "\n";
    return kDone;
  }
  const std::string problem = parse.error.empty() ? usage_problem(parse.options) : parse.error;
  if (!problem.empty()) {
    std::cerr << "poromina-prefs: " << problem << "\n" << kHelp;
    return kUsage;
  }
  return run(parse.options);
}
