/*
 * Exercises the client's settings loader from end to end: built-in defaults, a TOML file, --set
 * overrides and the --status-url option, plus the argument parser that collects these sources.
 * Most tests fill a SettingsSources, call load_settings and compare either the whole Settings with
 * an expected one or the whole error text with an expected message. Tests that need files build on
 * a fixture holding a temporary directory, and table-driven cases supply the file text, overrides
 * or environment. The environment is passed in as a lookup function, so the process's own
 * variables are never set.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/settings/SettingKeys.h"
#include "platform/settings/Settings.h"
#include "platform/settings/SettingsArgs.h"
#include "platform/settings/SettingsFile.h"
#include "platform/settings/SettingsLoader.h"
#include "platform/settings/StatusUrlRule.h"

namespace poromina::platform {

// GoogleTest finds this by argument-dependent lookup when an EXPECT_EQ on Settings fails, so it
// has to stay in the namespace of Settings and outside the unnamed one below. Without it a
// mismatch would be reported as raw bytes or not readably at all.
void PrintTo(const Settings& s, std::ostream* out) {
  *out << "{status_url=" << s.status_url << " store_url=" << s.store_url << " developer_url=" << s.developer_url
       << " share_link=" << s.share_link << " ad_unit_id=" << s.ad_unit_id << " ad_test_devices=[";
  // The separator follows each device instead of standing between them, so a list holding one
  // empty string prints as [;] and can be told from an empty list, which prints as [].
  for (const std::string& device : s.ad_test_devices) *out << device << ";";
  *out << "] ca_file=" << s.ca_file << " http_timeout_seconds=" << s.http_timeout_seconds << "}";
}

namespace {

namespace fs = std::filesystem;

// The constraint lets one printer serve the case structs below, since each has a name member.
// GoogleTest then shows that name for a failed parameter instead of dumping the bytes of the
// struct, pointers included.
template <class Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Passed as the last argument of INSTANTIATE_TEST_SUITE_P, so a case runs as, for example,
// Cases/BadFileTest.NamesFileLineAndKey/timeout_zero. GoogleTest needs these names to be unique
// within one instantiation and free of spaces and punctuation such as dashes.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& case_info) const {
    return case_info.param.name;
  }
};

// Builds a stand-alone variable lookup over a fixed map. The map is moved into the lambda, so the
// returned function owns its data and may outlive the caller's map. A variable set to "" comes
// back as an empty string and an absent one as nullopt; the empty_xdg_ignored case depends on that
// difference.
EnvironmentLookup environment_of(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    // The map compares with plain std::less<std::string>, which cannot look up a string_view,
    // hence the temporary string.
    const auto found = variables.find(std::string(name));
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

// Replaces every occurrence of the placeholder. The search resumes behind the inserted text, so a
// replacement that itself contains the placeholder is not expanded again and the loop ends. The
// placeholder must not be empty, because an empty string is found at every position.
std::string replaced(std::string text, const std::string& placeholder, const std::string& with) {
  for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + with.size())) {
    text.replace(at, placeholder.size(), with);
  }
  return text;
}

// A fresh directory per test for config files; nothing outside it is read.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place with a unique suffix, so it needs a
    // writable buffer and the pattern has to end in them. root_ is taken from the buffer only
    // afterwards; if the call fails it stays empty and TearDown has nothing to remove.
    std::string pattern = (fs::temp_directory_path() / "poromina-settings-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // The error_code overload does not throw on a file system error, so a failed cleanup cannot
    // turn a passing test into a failing one.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Creates a file below the test directory with any parent directories it needs and returns its
  // full path, ready to be used as a config file or to be compared with an error message.
  fs::path write(const fs::path& relative, const std::string& text) const {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    // Binary mode keeps the text byte for byte. The stream is a temporary, destroyed at the end of
    // this statement, so the file is flushed and closed before a loader opens it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Loads `text` as an explicit --config file.
  std::optional<Settings> load_text(const std::string& text, std::string* error, fs::path* path = nullptr) const {
    // Environment, overrides and status URL are left unset, so the outcome depends on the text
    // alone. The optional path result lets a caller build the message it expects, as the directory
    // name differs from run to run.
    SettingsSources sources;
    sources.config_file = write("config.toml", text);
    if (path != nullptr) *path = *sources.config_file;
    return load_settings(sources, error);
  }

  // Absolute path of this test's own directory, set in SetUp and removed with its contents in
  // TearDown.
  fs::path root_{};
};

// Having no source at all is a valid setup, not an error. Comparing with a default-constructed
// Settings also catches a loader that changes a field without being asked to.
TEST_F(SettingsTest, NoFileAndNoEnvironmentGivesTheDefaults) {
  std::string error;
  const std::optional<Settings> loaded = load_settings(SettingsSources{}, &error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(*loaded, Settings{});
}

// A default that its own key would refuse could never be written back in a file.
TEST(SettingKeysTest, EveryDefaultPassesItsKeysCheck) {
  const Settings defaults;
  for (const SettingKey& key : setting_keys()) {
    Settings target;
    std::string problem;
    // key.field is a variant of pointers to members of different types. The generic lambda reads
    // the default through whichever pointer it holds and wraps it as a SettingValue, so the
    // default takes the same route through store_setting as a value that was read in. A key added
    // to setting_keys() is covered without touching this test.
    const SettingValue value = std::visit([&](auto member) { return SettingValue{defaults.*member}; }, key.field);
    EXPECT_TRUE(store_setting(key, value, &target, &problem)) << key.name << ": " << problem;
  }
}

TEST_F(SettingsTest, GoodFileSetsEveryKey) {
  const std::string text = R"(# Poromina client settings
status_url = "https://status.example.test/v1"
store_url = "https://store.example.test/app"
developer_url = "http://dev.example.test/"
share_link = "https://s.example.test/x"
ad_unit_id = "ca-app-pub-1/2"
ad_test_devices = ["DEV1", "DEV2"]
ca_file = "/etc/poromina/ca.pem"
http_timeout_seconds = 3   # a whole number is fine for seconds
)";
  // Starts from the defaults, so a key the file does not mention, such as max_gauge, must come
  // through unchanged for the comparison to hold.
  Settings expected;
  expected.status_url = "https://status.example.test/v1";
  expected.store_url = "https://store.example.test/app";
  expected.developer_url = "http://dev.example.test/";
  expected.share_link = "https://s.example.test/x";
  expected.ad_unit_id = "ca-app-pub-1/2";
  expected.ad_test_devices = {"DEV1", "DEV2"};
  expected.ca_file = "/etc/poromina/ca.pem";
  expected.http_timeout_seconds = 3.0;

  std::string error;
  const std::optional<Settings> loaded = load_text(text, &error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(*loaded, expected);
}

// An empty string is a legal status_url and must survive loading as it is, not be refused as a
// malformed URL or replaced by the default. The 0.5 can be compared exactly because binary
// floating point represents it without rounding.
TEST_F(SettingsTest, EmptyStatusUrlMeansTheEmbeddedServer) {
  std::string error;
  const std::optional<Settings> loaded = load_text("status_url = \"\"\nhttp_timeout_seconds = 0.5\n", &error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(loaded->status_url, "");
  EXPECT_EQ(loaded->http_timeout_seconds, 0.5);
}

struct BadFileCase {
  const char* name;
  const char* text;
  const char* error;  // "{file}" stands for the path
  bool whole_text;    // false: parse errors, where only the location prefix is ours
};

class BadFileTest : public SettingsTest, public ::testing::WithParamInterface<BadFileCase> {};

// The message contains the random directory, so the expected text carries a placeholder that is
// filled in once load_text has reported where it wrote the file.
TEST_P(BadFileTest, NamesFileLineAndKey) {
  fs::path path;
  std::string error;
  EXPECT_FALSE(load_text(GetParam().text, &error, &path));
  const std::string expected = replaced(GetParam().error, "{file}", path.string());
  if (GetParam().whole_text) {
    EXPECT_EQ(error, expected);
  } else {
    // Only as many characters as the expected prefix has are compared, because the words after the
    // location come from the TOML parser. An error shorter than the prefix still fails: substr
    // returns what there is and the comparison is unequal.
    EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadFileTest,
    ::testing::Values(
        BadFileCase{"string_wanted", "# comment\n\nstatus_url = 3\n", "{file}:3: status_url: expected a string",
                    true},
        BadFileCase{"number_wanted", "http_timeout_seconds = \"10\"\n",
                    "{file}:1: http_timeout_seconds: expected a number", true},
        BadFileCase{"array_wanted", "ad_test_devices = \"DEV1\"\n",
                    "{file}:1: ad_test_devices: expected an array of strings", true},
        BadFileCase{"array_element_not_string", "ad_test_devices = [\n  \"DEV1\",\n  7,\n]\n",
                    "{file}:3: ad_test_devices: expected an array of strings", true},
        BadFileCase{"unknown_key", "ad_unit_id = \"x\"\nstatsu_url = \"http://a/\"\n",
                    "{file}:2: statsu_url: unknown setting", true},
        BadFileCase{"unknown_table", "[ads]\nunit = \"x\"\n", "{file}:1: ads: unknown setting", true},
        BadFileCase{"url_other_scheme", "store_url = \"ftp://store.example.test/\"\n",
                    "{file}:1: store_url: expected an http or https URL, or \"\"", true},
        BadFileCase{"url_without_scheme", "developer_url = \"poromina.jp\"\n",
                    "{file}:1: developer_url: expected an http or https URL, or \"\"", true},
        BadFileCase{"url_empty_where_required", "share_link = \"\"\n",
                    "{file}:1: share_link: expected an http or https URL", true},
        BadFileCase{"status_url_other_scheme", "status_url = \"ws://h/\"\n",
                    "{file}:1: status_url: expected an http or https URL, or \"\"", true},
        BadFileCase{"timeout_zero", "http_timeout_seconds = 0\n",
                    "{file}:1: http_timeout_seconds: expected seconds above 0 and at most 3600", true},
        BadFileCase{"timeout_infinite", "http_timeout_seconds = inf\n",
                    "{file}:1: http_timeout_seconds: expected seconds above 0 and at most 3600", true},
        BadFileCase{"timeout_too_long", "http_timeout_seconds = 7200.0\n",
                    "{file}:1: http_timeout_seconds: expected seconds above 0 and at most 3600", true},
        BadFileCase{"all_problems_in_file_order", "store_url = \"x\"\nad_unit_id = 1\n",
                    "{file}:1: store_url: expected an http or https URL, or \"\"\n"
                    "{file}:2: ad_unit_id: expected a string",
                    true},
        BadFileCase{"parse_error", "ad_unit_id = \"x\"\nstatus_url = \"unterminated\n", "{file}:2: ", false},
        BadFileCase{"duplicate_key", "ad_unit_id = \"a\"\nad_unit_id = \"b\"\n", "{file}:2: ", false}),
    CaseName());

// One set of command-line choices laid over kOverriddenFile. status_url distinguishes an option
// that was not given (nullopt) from one given as an empty string, which does replace the file's
// URL.
struct OverrideCase {
  const char* name;
  std::vector<std::string> sets;
  std::optional<std::string> status_url;
  std::function<void(Settings&)> expect;  // applied to what the file gives
};

class OverrideTest : public SettingsTest, public ::testing::WithParamInterface<OverrideCase> {};

// Sets one string and one array, so the cases can show a value being replaced as well as a file
// value surviving when another key is overridden.
const char* const kOverriddenFile = R"(status_url = "https://file.example.test/"
ad_test_devices = ["FILE"]
)";

// The expected settings are built in the loader's order of precedence: defaults, then the file's
// two values, then the case's own edit. Comparing the whole struct proves that an override changes
// its key and leaves the others alone.
TEST_P(OverrideTest, WinsOverTheFile) {
  SettingsSources sources;
  sources.config_file = write("config.toml", kOverriddenFile);
  sources.overrides = GetParam().sets;
  sources.status_url = GetParam().status_url;
  Settings expected;
  expected.status_url = "https://file.example.test/";
  expected.ad_test_devices = {"FILE"};
  GetParam().expect(expected);

  std::string error;
  const std::optional<Settings> loaded = load_settings(sources, &error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(*loaded, expected);
}

// The cases fix the precedence: --status-url beats --set, --set beats the file, and of two --set
// entries for one key the later wins, so 1 followed by 4 gives 4. Only the first '=' separates key
// from value, which keeps ?id=a=b intact. An array override replaces the file's list instead of
// adding to it, drops the space after a comma ("A1, B2" gives A1 and B2), and with no text gives
// an empty list.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverrideTest,
    ::testing::Values(
        OverrideCase{"status_url_option",
                     {},
                     "http://127.0.0.1:8080/",
                     [](Settings& s) { s.status_url = "http://127.0.0.1:8080/"; }},
        OverrideCase{"status_url_option_empty", {}, "", [](Settings& s) { s.status_url = ""; }},
        OverrideCase{"status_url_option_beats_set",
                     {"status_url=https://set.example.test/"},
                     "https://option.example.test/",
                     [](Settings& s) { s.status_url = "https://option.example.test/"; }},
        OverrideCase{"set_string",
                     {"ad_unit_id=ca-app-pub-9/9"},
                     std::nullopt,
                     [](Settings& s) { s.ad_unit_id = "ca-app-pub-9/9"; }},
        OverrideCase{"set_value_with_equals",
                     {"store_url=https://s.example.test/?id=a=b"},
                     std::nullopt,
                     [](Settings& s) { s.store_url = "https://s.example.test/?id=a=b"; }},
        OverrideCase{
            "set_float", {"http_timeout_seconds=2.5"}, std::nullopt, [](Settings& s) { s.http_timeout_seconds = 2.5; }},
        OverrideCase{"set_array",
                     {"ad_test_devices=A1, B2"},
                     std::nullopt,
                     [](Settings& s) {
                       s.ad_test_devices = {"A1", "B2"};
                     }},
        OverrideCase{
            "set_array_empty", {"ad_test_devices="}, std::nullopt, [](Settings& s) { s.ad_test_devices = {}; }},
        OverrideCase{"store_url_unset", {"store_url="}, std::nullopt, [](Settings& s) { s.store_url = ""; }},
        OverrideCase{"advert_load_at_once",
                     {"ad_simulated_load_seconds=0", "ad_simulated_fill_rate=0.25"},
                     std::nullopt,
                     [](Settings& s) {
                       s.ad_simulated_load_seconds = 0.0;
                       s.ad_simulated_fill_rate = 0.25;
                     }},
        OverrideCase{"max_gauge", {"max_gauge=10"}, std::nullopt, [](Settings& s) { s.max_gauge = 10.0; }},
        OverrideCase{"later_set_wins",
                     {"http_timeout_seconds=1", "http_timeout_seconds=4"},
                     std::nullopt,
                     [](Settings& s) { s.http_timeout_seconds = 4.0; }}),
    CaseName());

struct BadOverrideCase {
  const char* name;
  std::vector<std::string> sets;
  std::optional<std::string> status_url;
  const char* error;
};

// Needs no directory, so it derives from TestWithParam directly and not from SettingsTest.
class BadOverrideTest : public ::testing::TestWithParam<BadOverrideCase> {};

// With no file and no environment in the sources, the error can come only from the overrides or
// the status URL. The message is compared in full, since it has to repeat the option as the user
// typed it.
TEST_P(BadOverrideTest, NamesOptionAndKey) {
  SettingsSources sources;
  sources.overrides = GetParam().sets;
  sources.status_url = GetParam().status_url;
  std::string error;
  EXPECT_FALSE(load_settings(sources, &error));
  EXPECT_EQ(error, GetParam().error);
}

// Messages begin with the option and its raw text, then the key and the rule it broke. A number
// must use up the whole value, so 2s is refused and not read as 2. Unlike a file, overrides stop
// at the first bad one: with share_link=x before colour=red, only share_link is reported.
// max_gauge must be whole and at least 5, so both 10.5 and 4 fail with the same message. The last
// case is a well-formed URL that is refused only because it is plain http to a host that is not
// loopback.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadOverrideTest,
    ::testing::Values(
        BadOverrideCase{"no_equals", {"ad_unit_id"}, std::nullopt, "--set ad_unit_id: expected KEY=VALUE"},
        BadOverrideCase{"no_key", {"=x"}, std::nullopt, "--set =x: expected KEY=VALUE"},
        BadOverrideCase{"unknown_key", {"colour=red"}, std::nullopt, "--set colour=red: colour: unknown setting"},
        BadOverrideCase{"not_a_number",
                        {"http_timeout_seconds=fast"},
                        std::nullopt,
                        "--set http_timeout_seconds=fast: http_timeout_seconds: expected a number"},
        BadOverrideCase{"number_with_unit",
                        {"http_timeout_seconds=2s"},
                        std::nullopt,
                        "--set http_timeout_seconds=2s: http_timeout_seconds: expected a number"},
        BadOverrideCase{
            "number_out_of_range",
            {"http_timeout_seconds=-1"},
            std::nullopt,
            "--set http_timeout_seconds=-1: http_timeout_seconds: expected seconds above 0 and at most 3600"},
        BadOverrideCase{
            "array_empty_item",
            {"ad_test_devices=A,,B"},
            std::nullopt,
            "--set ad_test_devices=A,,B: ad_test_devices: expected comma-separated non-empty strings"},
        BadOverrideCase{"bad_url",
                        {"store_url=play.google.com"},
                        std::nullopt,
                        "--set store_url=play.google.com: store_url: expected an http or https URL, or \"\""},
        BadOverrideCase{"share_above_one",
                        {"ad_simulated_show_failure_rate=1.5"},
                        std::nullopt,
                        "--set ad_simulated_show_failure_rate=1.5: ad_simulated_show_failure_rate: expected a "
                        "number from 0 to 1"},
        BadOverrideCase{"negative_delay",
                        {"ad_simulated_load_seconds=-0.5"},
                        std::nullopt,
                        "--set ad_simulated_load_seconds=-0.5: ad_simulated_load_seconds: expected seconds "
                        "from 0 to 3600"},
        BadOverrideCase{"max_gauge_not_whole",
                        {"max_gauge=10.5"},
                        std::nullopt,
                        "--set max_gauge=10.5: max_gauge: expected a whole number from 5 to 1000000"},
        BadOverrideCase{"max_gauge_too_small",
                        {"max_gauge=4"},
                        std::nullopt,
                        "--set max_gauge=4: max_gauge: expected a whole number from 5 to 1000000"},
        BadOverrideCase{"first_bad_set_reported",
                        {"ad_unit_id=ok", "share_link=x", "colour=red"},
                        std::nullopt,
                        "--set share_link=x: share_link: expected an http or https URL"},
        BadOverrideCase{"status_url_option_bad",
                        {},
                        "ftp://h/",
                        "--status-url ftp://h/: status_url: expected an http or https URL, or \"\""},
        BadOverrideCase{"status_url_plain_http_elsewhere",
                        {},
                        "http://status.example.test/m.txt",
                        "--status-url http://status.example.test/m.txt: status_url: plain http is refused except to "
                        "a loopback host: the status file says which server players join, so it must come over "
                        "https"}),
    CaseName());

// The example a player or packager starts from loads as it is, says the
// defaults, and explains every key there is.
TEST(ExampleSettings, EveryKeyWithItsDefault) {
  // POROMINA_SOURCE_DIR comes from the build as a string literal, so the example is found whatever
  // the working directory of the test run.
  const std::filesystem::path example = std::filesystem::path(POROMINA_SOURCE_DIR) / "examples" / "client.toml";
  Settings loaded;
  std::string error;
  ASSERT_TRUE(apply_settings_file(example, &loaded, &error)) << error;
  // Shows that no value in the example differs from its default, but a key left out would pass as
  // well. The search through the text below is what catches an omission.
  EXPECT_EQ(loaded, Settings{});
  std::ifstream in(example);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const SettingKey& key : setting_keys()) {
    // The leading newline ties the match to the start of a line, so a key that is commented out or
    // only mentioned in prose does not count.
    const std::string line = "\n" + std::string(key.name) + " = ";
    const std::size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << key.name << " is missing from the example";
    // at is the newline just before the key, so the right side finds the newline that begins the
    // previous line and the left side the nearest line beginning with '#'. They agree only if the
    // previous line is a comment. In "\n# a\nk = " both give 0; with a blank line before k they
    // give 0 and 4, and the check fails.
    EXPECT_EQ(text.rfind("\n#", at), text.rfind('\n', at - 1)) << key.name << " has no comment above it";
  }
}

TEST(StatusUrlRule, PlainHttpOnlyToThisMachine) {
  const struct {
    const char* url;
    bool safe;
  } cases[] = {
      {"https://status.example.test/m.txt", true},
      {"http://127.0.0.1:8080/m.txt", true},
      {"HTTP://127.1.2.3/", true},
      {"http://[::1]:8080/m.txt", true},
      {"http://localhost/m.txt", true},
      {"http://status.example.test/m.txt", false},
      {"http://127.0.0.1.example.test/", false},    // a name that only starts like loopback
      {"http://127.0.0.1@evil.example.test/", false},  // userinfo, then the real host
      {"http://evil.example.test/?h=127.0.0.1", false},
      {"http://[::1].example.test/", false},
      {"http://128.0.0.1/", false},
      {"http://127.0.0.256/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_safe_status_url(c.url), c.safe) << c.url;
}

// Where the file was put, relative to the test directory, and which variables point there.
struct LocationCase {
  const char* name;
  const char* file;                                // nullptr: no file anywhere
  std::map<std::string, std::string> environment;  // "{root}" stands for the test directory
  // False means the load still succeeds but ad_unit_id keeps its default, either because no file
  // exists or because the lookup went elsewhere.
  bool file_is_read;
};

class LocationTest : public SettingsTest, public ::testing::WithParamInterface<LocationCase> {};

// The file sets ad_unit_id to a marker, so the loaded value tells whether this file was read. No
// case expects an error: a default file that is missing counts the same as one that was never
// written.
TEST_P(LocationTest, FindsTheDefaultFile) {
  const LocationCase& c = GetParam();
  if (c.file != nullptr) write(c.file, "ad_unit_id = \"from-file\"\n");
  std::map<std::string, std::string> variables;
  // The directory is known only at run time, so the table's paths are completed here. Values
  // without the placeholder, such as "" and relative/xdg, pass through unchanged.
  for (const auto& [name, value] : c.environment) variables[name] = replaced(value, "{root}", root_.string());
  SettingsSources sources;
  sources.environment = environment_of(variables);

  std::string error;
  const std::optional<Settings> loaded = load_settings(sources, &error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(loaded->ad_unit_id, c.file_is_read ? "from-file" : Settings{}.ad_unit_id);
}

// An absolute XDG_CONFIG_HOME settles the location alone: if no file is there, the one under HOME
// is not tried. An empty or relative value is treated as unset, and the lookup falls back to
// .config under HOME.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocationTest,
    ::testing::Values(LocationCase{"xdg_config_home",
                                   "xdg/poromina/config.toml",
                                   {{"XDG_CONFIG_HOME", "{root}/xdg"}, {"HOME", "{root}/home"}},
                                   true},
                      LocationCase{
                          "home_fallback", "home/.config/poromina/config.toml", {{"HOME", "{root}/home"}}, true},
                      LocationCase{"xdg_wins_even_without_its_file",
                                   "home/.config/poromina/config.toml",
                                   {{"XDG_CONFIG_HOME", "{root}/xdg"}, {"HOME", "{root}/home"}},
                                   false},
                      LocationCase{"empty_xdg_ignored",
                                   "home/.config/poromina/config.toml",
                                   {{"XDG_CONFIG_HOME", ""}, {"HOME", "{root}/home"}},
                                   true},
                      LocationCase{"relative_xdg_ignored",
                                   "home/.config/poromina/config.toml",
                                   {{"XDG_CONFIG_HOME", "relative/xdg"}, {"HOME", "{root}/home"}},
                                   true},
                      LocationCase{"missing_default_file_is_fine", nullptr, {{"HOME", "{root}/home"}}, false},
                      LocationCase{"no_environment", nullptr, {}, false}),
    CaseName());

// A default file may be absent, but once it exists its mistakes stop the load just as those of an
// explicit file do. The path in the message matters here, as the user never named this file.
TEST_F(SettingsTest, BadDefaultFileIsAnErrorNamingIt) {
  const fs::path path = write("xdg/poromina/config.toml", "status_url = 1\n");
  SettingsSources sources;
  sources.environment = environment_of({{"XDG_CONFIG_HOME", (root_ / "xdg").string()}});
  std::string error;
  EXPECT_FALSE(load_settings(sources, &error));
  EXPECT_EQ(error, path.string() + ":1: status_url: expected a string");
}

TEST_F(SettingsTest, ExplicitFileReplacesTheDefaultLocation) {
  // This text is not valid TOML, so merely parsing the default file would make the load fail.
  // Success therefore proves that an explicit file replaces the default location and is not merged
  // over it.
  write("xdg/poromina/config.toml", "this is not toml\n");
  SettingsSources sources;
  sources.environment = environment_of({{"XDG_CONFIG_HOME", (root_ / "xdg").string()}});
  sources.config_file = write("chosen.toml", "ad_unit_id = \"chosen\"\n");
  std::string error;
  const std::optional<Settings> loaded = load_settings(sources, &error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(loaded->ad_unit_id, "chosen");
}

// A file the user asked for by name must exist, in contrast to the default one, whose absence is
// silently accepted. The message has no line number because nothing was read.
TEST_F(SettingsTest, MissingExplicitFileIsAnError) {
  SettingsSources sources;
  sources.config_file = root_ / "absent.toml";
  std::string error;
  EXPECT_FALSE(load_settings(sources, &error));
  EXPECT_EQ(error, (root_ / "absent.toml").string() + ": file not found");
}

// The path exists but cannot be read as a file, so it gets a different message from a missing one.
TEST_F(SettingsTest, DirectoryAsConfigIsAnError) {
  SettingsSources sources;
  sources.config_file = root_;
  std::string error;
  EXPECT_FALSE(load_settings(sources, &error));
  EXPECT_EQ(error, root_.string() + ": cannot read the file");
}

TEST(SettingsArgsTest, TakesOurOptionsAndLeavesTheRest) {
  const std::vector<const char*> args = {
      "--config",         "my.toml", "--fullscreen", "--set", "ad_unit_id=a", "--status-url=http://h/",
      "--set=ca_file=/c", "extra"};
  std::string error;
  const std::optional<SettingsCommandLine> parsed = parse_settings_args(args, &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->sources.config_file, fs::path("my.toml"));
  EXPECT_EQ(parsed->sources.status_url, "http://h/");
  EXPECT_EQ(parsed->sources.overrides, (std::vector<std::string>{"ad_unit_id=a", "ca_file=/c"}));
  EXPECT_EQ(parsed->remaining, (std::vector<std::string>{"--fullscreen", "extra"}));
}

// Each flag stands last, so there is no following argument to take as its value. The parser has to
// report that instead of passing the flag on with the remaining arguments.
TEST(SettingsArgsTest, OptionWithoutValueIsAnError) {
  for (const char* flag : {"--config", "--status-url", "--set"}) {
    const std::vector<const char*> args = {"--fullscreen", flag};
    std::string error;
    EXPECT_FALSE(parse_settings_args(args, &error)) << flag;
    EXPECT_EQ(error, std::string(flag) + " needs a value");
  }
}

}  // namespace
}  // namespace poromina::platform
