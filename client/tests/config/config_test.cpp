// Whole configuration files through the loader, each checked against the
// exact report start-up writes, or against the record it yields.
#include "ostrel/client/config/config.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "ostrel/base/backtrace.hpp"

namespace ostrel_client {
namespace {

// Gives each test its own temporary directory, so the ostrel.toml every case writes under the same
// name never meets another test's file; the directory is removed afterwards.
class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backtrace variable and its cached decision are reset because the reports are compared
    // byte for byte and must not depend on how the test run was started.
    unsetenv("OSTREL_BACKTRACE");
    ostrel::testing_hooks::reset_backtrace_decision();
    // mkdtemp fills in the X characters in place and creates the directory; a null return fails
    // the case before any file is written.
    char tmpl[] = "/tmp/ostrel-config-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Loads `text` as a configuration file; "ok" or the report start-up
  // writes for the failure.
  std::string report(const std::string& text, ClientConfig* out = nullptr) {
    const std::string path = dir_ + "/ostrel.toml";
    // The std::ofstream is a temporary, so it is closed and its text flushed at the end of this
    // statement, before load_path opens the same file.
    std::ofstream(path, std::ios::binary) << text;
    // load_path reads the given path directly, so these cases cover reading and parsing only, not
    // the choice of file.
    auto r = ClientConfig::load_path(path);
    if (r.ok()) {
      // The record is handed out only on success; on failure, *out keeps whatever the caller put
      // there.
      if (out != nullptr) *out = std::move(r).value();
      return "ok";
    }
    // The same outer context start-up adds is attached here. The text is the two-line report, for
    // example "error: Unable to load configuration" followed by "caused by: duplicate field
    // `code_log_level`".
    return error_report_text(std::move(r).error().with_context("Unable to load configuration"));
  }

  std::string dir_;
};

// One faulty file: the whole TOML text, and the exact cause line expected after "caused by: ".
struct FaultCase {
  const char* text;
  const char* cause;
};

// The fixture in parameterized form; each instantiation below supplies the faulty files for one
// part of the record.
class ConfigFaults : public ConfigFile, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ConfigFaults, ReportsUnableToLoadWithTheCause) {
  // The expected report is built from the cause alone, and the file text is printed with any
  // mismatch so the failing case can be read without counting its index.
  EXPECT_EQ(report(GetParam().text),
            std::string("error: Unable to load configuration\ncaused by: ") + GetParam().cause + "\n")
      << "file:\n"
      << GetParam().text;
}

// A valid 32-byte key holding the bytes 0 to 31, used for the repeated-key case and the
// NetworkEverything record.
constexpr const char* kKey32 =
    "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, "
    "29, 30, 31]";

// Writes the 31 elements 0 to 30 and then `tail`. An empty tail gives a key one byte short, ", 31,
// 1000" gives 33 elements, and ", 256" gives 32 elements whose last is outside u8.
std::string key_with(const std::string& tail) {
  return "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, "
         "28, 29, 30" +
         tail + "]";
}
const std::string kKey31 = "[network]\nserver_public_key = " + key_with("");
const std::string kKey33 = "[network]\nserver_public_key = " + key_with(", 31, 1000");
const std::string kKeyBadByte = "[network]\nserver_public_key = " + key_with(", 256");
// Two complete, valid keys under one header, so the repeat is the only fault.
const std::string kKeyTwice =
    std::string("[network]\nserver_public_key = ") + kKey32 + "\nserver_public_key = " + kKey32 + "\n";

INSTANTIATE_TEST_SUITE_P(
    TopLevel, ConfigFaults,
    ::testing::Values(
        FaultCase{"code_log_level = 'info'\ncode_log_level = 'warn'\n", "duplicate field `code_log_level`"},
        FaultCase{"window = { width = 1 }\n[window]\nheight = 2\n", "duplicate field `window`"},
        FaultCase{"code_log_level = 3\n", "expected string for key `code_log_level`"},
        FaultCase{"code_log_level = 'verbose'\n",
                  "unknown variant `verbose`, expected one of `error`, `warn`, `info`, `debug`, `trace` for key "
                  "`code_log_level`"},
        FaultCase{"code_log_fileline = 1\n", "invalid type: integer `1`, expected a boolean for key `code_log_fileline`"},
        FaultCase{"code_log_fileline = 1.0\n",
                  "invalid type: floating point `1`, expected a boolean for key `code_log_fileline`"},
        FaultCase{"code_log_fileline = -2.5e-3\n",
                  "invalid type: floating point `-0.0025`, expected a boolean for key `code_log_fileline`"},
        FaultCase{"code_log_fileline = \"yes\"\n",
                  "invalid type: string \"yes\", expected a boolean for key `code_log_fileline`"},
        FaultCase{"code_log_detailed_errors = \"a\\\"b'c\\\\d\\te\\u0007\\u00e9\"\n",
                  "invalid type: string \"a\\\"b\\'c\\\\d\\te\\u{7}\xC3\xA9\", expected a boolean for key "
                  "`code_log_detailed_errors`"},
        FaultCase{"code_log_detailed_errors = 'true'\n",
                  "invalid type: string \"true\", expected a boolean for key `code_log_detailed_errors`"},
        FaultCase{"[graphics.renderer]\nfps_cap = true\n",
                  "invalid type: boolean `true`, expected u32 for key `graphics.renderer.fps_cap`"},
        FaultCase{"window = []\n", "invalid length 0, expected tuple of 4 elements for key `window`"},
        FaultCase{"a = 1\nb = 2\nc =\n", "expected a value, found a newline at line 3"},
        FaultCase{"[extra]\nmixed = [1, 'a']\n", "mixed types in an array at line 2"},
        // The text is parsed whole before any key is read.
        FaultCase{"code_log_level = 3\nextra = [1, 'a']\n", "mixed types in an array at line 2"},
        FaultCase{"[code_log_level]\n", "invalid type: map, expected enum CodeLogLevel for key `code_log_level`"},
        FaultCase{"[[code_log_fileline]]\n", "invalid type: sequence, expected a boolean for key `code_log_fileline`"},
        FaultCase{"[extra]\n[extra]\n", "redefinition of table `extra` at line 2"},
        FaultCase{"[extra.a]\nx = 1\n[extra.a]\n", "redefinition of table `extra.a` for key `extra` at line 3"},
        FaultCase{"[extra]\n[[extra]]\n", "table redefined as array at line 2"},
        // A wrong value before a faulty header is reported first.
        FaultCase{"code_log_fileline = 1\n[window]\n[window]\n",
                  "invalid type: integer `1`, expected a boolean for key `code_log_fileline`"}));

// Window faults. u32 stops at 4294967295, so 4294967296 is one past it. Errors inside an inline
// table name only the outer key `window`. In the array form the fields are read in order: the
// first element must be the boolean fullscreen and the second a u32. `[[window]]` is an array
// holding one table, so its first element is a map where that boolean is expected. A header such
// as [window.width] turns the field itself into a table.
INSTANTIATE_TEST_SUITE_P(
    Window, ConfigFaults,
    ::testing::Values(
        FaultCase{"[window]\nwidth = -1\n", "invalid value: integer `-1`, expected u32 for key `window.width`"},
        FaultCase{"window = { width = -1 }\n", "invalid value: integer `-1`, expected u32 for key `window`"},
        FaultCase{"[window]\nwidth = 4294967296\n",
                  "invalid value: integer `4294967296`, expected u32 for key `window.width`"},
        FaultCase{"[window]\nscreen_number = -1\n",
                  "invalid value: integer `-1`, expected usize for key `window.screen_number`"},
        FaultCase{"[window]\nfullscreen = 1\n",
                  "invalid type: integer `1`, expected a boolean for key `window.fullscreen`"},
        FaultCase{"window = { width = 800, width = 900 }\n", "duplicate field `width` for key `window`"},
        FaultCase{"[window]\nwidth = 800\nwidth = 900\n", "duplicate field `width` for key `window`"},
        FaultCase{"window = [true]\n", "invalid length 1, expected tuple of 4 elements for key `window`"},
        FaultCase{"window = [1, 2, 3, 4]\n", "invalid type: integer `1`, expected a boolean for key `window`"},
        FaultCase{"window = [true, false]\n", "invalid type: boolean `false`, expected u32 for key `window`"},
        FaultCase{"window = 5\n", "invalid type: integer `5`, expected struct WindowConfig for key `window`"},
        FaultCase{"window = 'big'\n", "invalid type: string \"big\", expected struct WindowConfig for key `window`"},
        FaultCase{"[[window]]\n", "invalid type: map, expected a boolean for key `window`"},
        FaultCase{"[window.width]\n", "invalid type: map, expected u32 for key `window.width`"},
        FaultCase{"[window]\n[window]\n", "redefinition of table `window` at line 2"},
        FaultCase{"[window]\nwidth = 1\n\n[[window]]\n", "table redefined as array at line 4"}));

// Graphics faults, which show the positional order renderer, star_pixelation, force_exposure.
// `graphics = [[]]` fails on the inner empty tuple, which needs the renderer's 23 fields. One
// [[graphics]] table is a one-element tuple of the three. Two such tables read the first as the
// renderer and then fail on the second, a map where StarPixelation is expected. A bad fps_cap in
// the first table is reported as `graphics.fps_cap`.
INSTANTIATE_TEST_SUITE_P(
    Graphics, ConfigFaults,
    ::testing::Values(
        FaultCase{"[graphics]\nrenderer = { fps_cap = 1 }\n[graphics.renderer]\n",
                  "duplicate field `renderer` for key `graphics`"},
        FaultCase{"[graphics]\nstar_pixelation = 'SubPixel'\nstar_pixelation = 'SubPixel'\n",
                  "duplicate field `star_pixelation` for key `graphics`"},
        FaultCase{"[graphics]\nstar_pixelation = 1\n", "expected string for key `graphics.star_pixelation`"},
        FaultCase{"[graphics.force_exposure]\n",
                  "invalid type: map, expected enum ForceExposure for key `graphics.force_exposure`"},
        FaultCase{"[[graphics.star_pixelation]]\n",
                  "invalid type: sequence, expected enum StarPixelation for key `graphics.star_pixelation`"},
        FaultCase{"graphics = []\n", "invalid length 0, expected tuple of 3 elements for key `graphics`"},
        FaultCase{"graphics = [[]]\n", "invalid length 0, expected tuple of 23 elements for key `graphics`"},
        FaultCase{"[[graphics]]\n", "invalid length 1, expected tuple of 3 elements for key `graphics`"},
        FaultCase{"[[graphics]]\n[[graphics]]\n", "invalid type: map, expected enum StarPixelation for key `graphics`"},
        FaultCase{"[[graphics]]\nfps_cap = 'x'\n[[graphics]]\n",
                  "invalid type: string \"x\", expected u32 for key `graphics.fps_cap`"},
        FaultCase{"graphics = 5\n", "invalid type: integer `5`, expected struct GraphicsConfig for key `graphics`"},
        FaultCase{"graphics = { star_pixelation = 'x' }\n",
                  "unknown variant `x`, expected `SinglePixel` or `SubPixel` for key `graphics`"},
        FaultCase{"graphics = { renderer = { fps_cap = -1 } }\n",
                  "invalid value: integer `-1`, expected u32 for key `graphics`"},
        FaultCase{"[graphics]\nrenderer = { fps_cap = -1 }\n",
                  "invalid value: integer `-1`, expected u32 for key `graphics.renderer`"},
        FaultCase{"[graphics]\nforce_exposure = 'day'\n",
                  "unknown variant `day`, expected one of `None`, `Night`, `Day` for key `graphics.force_exposure`"}));

// Network faults. The address must be an IP literal with a port: a host name, a missing port, a
// port above 65535, a leading space, an IPv6 address without brackets or an escaped NUL all give
// the same message. A short key (31 or 0 elements) and a long one (33) give differently worded
// length errors. `[[network]]` fails as a map where the 32-byte array is expected, since the
// public key is the first of the four positional fields.
INSTANTIATE_TEST_SUITE_P(
    Network, ConfigFaults,
    ::testing::Values(
        FaultCase{"[network]\nserver_socket_addr = 'example.com:5555'\n",
                  "invalid IP address syntax for key `network.server_socket_addr`"},
        FaultCase{"[network]\nserver_socket_addr = '10.0.0.1'\n",
                  "invalid IP address syntax for key `network.server_socket_addr`"},
        FaultCase{"[network]\nserver_socket_addr = '10.0.0.1:70000'\n",
                  "invalid IP address syntax for key `network.server_socket_addr`"},
        FaultCase{"[network]\nserver_socket_addr = ' 10.0.0.1:5555'\n",
                  "invalid IP address syntax for key `network.server_socket_addr`"},
        FaultCase{"[network]\nserver_socket_addr = '::1:5555'\n",
                  "invalid IP address syntax for key `network.server_socket_addr`"},
        FaultCase{"[network]\nserver_socket_addr = 5555\n",
                  "invalid type: integer `5555`, expected a string for key `network.server_socket_addr`"},
        FaultCase{"network = { server_socket_addr = 'x' }\n", "invalid IP address syntax for key `network`"},
        FaultCase{"[network]\nserver_socket_addr = \"127.0.0.1\\u0000.evil:5555\"\n",
                  "invalid IP address syntax for key `network.server_socket_addr`"},
        FaultCase{"[network.server_socket_addr]\n",
                  "invalid type: map, expected a string for key `network.server_socket_addr`"},
        FaultCase{kKeyBadByte.c_str(), "invalid value: integer `256`, expected u8 for key `network.server_public_key`"},
        FaultCase{"[network]\nserver_public_key = [-1]\n",
                  "invalid value: integer `-1`, expected u8 for key `network.server_public_key`"},
        FaultCase{"[network]\nserver_public_key = [1.5, 2.5]\n",
                  "invalid type: floating point `1.5`, expected u8 for key `network.server_public_key`"},
        FaultCase{kKey31.c_str(),
                  "invalid length 31, expected an array of length 32 for key `network.server_public_key`"},
        FaultCase{kKey33.c_str(),
                  "invalid length 33, expected 32 elements in sequence for key `network.server_public_key`"},
        FaultCase{"[network]\nserver_public_key = []\n",
                  "invalid length 0, expected an array of length 32 for key `network.server_public_key`"},
        FaultCase{"[network]\nserver_public_key = true\n",
                  "invalid type: boolean `true`, expected an array of length 32 for key `network.server_public_key`"},
        FaultCase{"[network]\nserver_public_key = 'abc'\n",
                  "invalid type: string \"abc\", expected an array of length 32 for key `network.server_public_key`"},
        FaultCase{"[[network.server_public_key]]\n",
                  "invalid type: map, expected u8 for key `network.server_public_key`"},
        FaultCase{"[network]\npacket_message_buffer_size = -1\n",
                  "invalid value: integer `-1`, expected usize for key `network.packet_message_buffer_size`"},
        FaultCase{"[network]\npacket_message_buffer_size = '16'\n",
                  "invalid type: string \"16\", expected usize for key `network.packet_message_buffer_size`"},
        FaultCase{"[network]\nconnect_on_startup = 1\n",
                  "invalid type: integer `1`, expected a boolean for key `network.connect_on_startup`"},
        FaultCase{"[[network.connect_on_startup]]\n",
                  "invalid type: sequence, expected a boolean for key `network.connect_on_startup`"},
        FaultCase{kKeyTwice.c_str(), "duplicate field `server_public_key` for key `network`"},
        FaultCase{"network = []\n", "invalid length 0, expected tuple of 4 elements for key `network`"},
        FaultCase{"network = 'x'\n", "invalid type: string \"x\", expected struct NetworkConfig for key `network`"},
        FaultCase{"network = 5\n", "invalid type: integer `5`, expected struct NetworkConfig for key `network`"},
        FaultCase{"[[network]]\n", "invalid type: map, expected an array of length 32 for key `network`"}));

// Renderer faults. gpu_memory_required is read as u64 and the counts and sizes as u32, and a TOML
// date reaching a u32 field is reported as a map. The array form starts with the string app_name
// and then the u32 major_version, so ['name', 'x'] fails on its second element. Repeating the
// [graphics.renderer] header is a redefinition reported with the context `graphics`.
INSTANTIATE_TEST_SUITE_P(
    Renderer, ConfigFaults,
    ::testing::Values(
        FaultCase{"[graphics.renderer]\nmajor_version = -1\n",
                  "invalid value: integer `-1`, expected u32 for key `graphics.renderer.major_version`"},
        FaultCase{"[graphics.renderer]\nheight = 4294967296\n",
                  "invalid value: integer `4294967296`, expected u32 for key `graphics.renderer.height`"},
        FaultCase{"[graphics.renderer]\ngpu_memory_required = -5\n",
                  "invalid value: integer `-5`, expected u64 for key `graphics.renderer.gpu_memory_required`"},
        FaultCase{"[graphics.renderer]\nfps_cap = 1\nfps_cap = 2\n",
                  "duplicate field `fps_cap` for key `graphics.renderer`"},
        FaultCase{"[graphics.renderer]\nvulkan_layers = 'x'\n",
                  "invalid type: string \"x\", expected a sequence for key `graphics.renderer.vulkan_layers`"},
        FaultCase{"[graphics.renderer]\nvulkan_layers = [1]\n",
                  "invalid type: integer `1`, expected a string for key `graphics.renderer.vulkan_layers`"},
        FaultCase{"[graphics.renderer]\nasset_path = 5\n",
                  "invalid type: integer `5`, expected path string for key `graphics.renderer.asset_path`"},
        FaultCase{"[graphics.renderer]\napp_name = false\n",
                  "invalid type: boolean `false`, expected a string for key `graphics.renderer.app_name`"},
        FaultCase{"[graphics.renderer]\ntiming_setup = 0\n",
                  "invalid type: integer `0`, expected a boolean for key `graphics.renderer.timing_setup`"},
        FaultCase{"[graphics.renderer]\nmax_samplers = 1979-05-27\n",
                  "invalid type: map, expected u32 for key `graphics.renderer.max_samplers`"},
        FaultCase{"[graphics]\nrenderer = []\n",
                  "invalid length 0, expected tuple of 23 elements for key `graphics.renderer`"},
        FaultCase{"[graphics]\nrenderer = ['name']\n",
                  "invalid length 1, expected tuple of 23 elements for key `graphics.renderer`"},
        FaultCase{"[graphics]\nrenderer = ['name', 'x']\n",
                  "invalid type: string \"x\", expected u32 for key `graphics.renderer`"},
        FaultCase{"[graphics]\nrenderer = 5\n",
                  "invalid type: integer `5`, expected struct Config for key `graphics.renderer`"},
        FaultCase{"[[graphics.renderer]]\n", "invalid type: map, expected a string for key `graphics.renderer`"},
        FaultCase{"[graphics.renderer.fps_cap]\n",
                  "invalid type: map, expected u32 for key `graphics.renderer.fps_cap`"},
        FaultCase{"[[graphics.renderer.fps_cap]]\n",
                  "invalid type: sequence, expected u32 for key `graphics.renderer.fps_cap`"},
        FaultCase{"[[graphics.renderer.vulkan_layers]]\n",
                  "invalid type: map, expected a string for key `graphics.renderer.vulkan_layers`"},
        // A quoted key is the same key as the bare one.
        FaultCase{"[graphics.'renderer']\n\"fps_cap\" = 1\nfps_cap = 2\n",
                  "duplicate field `fps_cap` for key `graphics.renderer`"},
        FaultCase{"[graphics.renderer]\n[graphics.renderer]\n",
                  "redefinition of table `graphics.renderer` for key `graphics` at line 2"}));

// Variant names must match exactly. code_log_level takes only lower case, and vulkan_log_level
// takes snake_case, not its display name. tonemapper and star_pixelation take their mixed-case
// spellings, with 'Falsecolor' rather than 'FalseColor'. An empty or space-prefixed word is an
// unknown variant too. For force_exposure, any value that is not a string (integer, boolean,
// array, table or date) gives the same short message.
INSTANTIATE_TEST_SUITE_P(
    Enumerations, ConfigFaults,
    ::testing::Values(
        FaultCase{"code_log_level = 'Warn'\n",
                  "unknown variant `Warn`, expected one of `error`, `warn`, `info`, `debug`, `trace` for key "
                  "`code_log_level`"},
        FaultCase{"code_log_level = ''\n",
                  "unknown variant ``, expected one of `error`, `warn`, `info`, `debug`, `trace` for key "
                  "`code_log_level`"},
        FaultCase{"code_log_level = ' warn'\n",
                  "unknown variant ` warn`, expected one of `error`, `warn`, `info`, `debug`, `trace` for key "
                  "`code_log_level`"},
        FaultCase{"[graphics.renderer]\nvulkan_log_level = 'PerformanceWarning'\n",
                  "unknown variant `PerformanceWarning`, expected one of `error`, `warning`, `performance_warning`, "
                  "`information`, `debug` for key `graphics.renderer.vulkan_log_level`"},
        FaultCase{"[graphics.renderer]\nvulkan_log_level = 'Warning'\n",
                  "unknown variant `Warning`, expected one of `error`, `warning`, `performance_warning`, "
                  "`information`, `debug` for key `graphics.renderer.vulkan_log_level`"},
        FaultCase{"[graphics.renderer]\ntonemapper = 'FalseColor'\n",
                  "unknown variant `FalseColor`, expected one of `Clamp`, `Reinhard`, `Exposure`, `HybridLogGamma`, "
                  "`Falsecolor` for key `graphics.renderer.tonemapper`"},
        FaultCase{"[graphics.renderer]\ntonemapper = 'reinhard'\n",
                  "unknown variant `reinhard`, expected one of `Clamp`, `Reinhard`, `Exposure`, `HybridLogGamma`, "
                  "`Falsecolor` for key `graphics.renderer.tonemapper`"},
        FaultCase{"[graphics]\nstar_pixelation = 'subpixel'\n",
                  "unknown variant `subpixel`, expected `SinglePixel` or `SubPixel` for key `graphics.star_pixelation`"},
        FaultCase{"[graphics]\nforce_exposure = 1\n", "expected string for key `graphics.force_exposure`"},
        FaultCase{"[graphics]\nforce_exposure = true\n", "expected string for key `graphics.force_exposure`"},
        FaultCase{"[graphics]\nforce_exposure = ['Day']\n", "expected string for key `graphics.force_exposure`"},
        FaultCase{"[graphics]\nforce_exposure = { a = 'Day' }\n", "expected string for key `graphics.force_exposure`"},
        FaultCase{"[graphics]\nforce_exposure = 1979-05-27\n", "expected string for key `graphics.force_exposure`"}));

// A file that must load, and `expect`, which edits a default record into the record the file
// should give.
struct GoodCase {
  const char* name;
  std::string text;
  std::function<void(ClientConfig&)> expect;
};

// Makes gtest print the case by its name rather than by its bytes.
void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }

class ConfigRecords : public ConfigFile, public ::testing::WithParamInterface<GoodCase> {};

TEST_P(ConfigRecords, YieldTheRecord) {
  // The expected record starts from ClientConfig's defaults, so each case states only the fields
  // its file changes, and every other field must keep its default.
  ClientConfig got;
  // ASSERT ends the case when loading fails, so a record that was never filled in is not compared.
  ASSERT_EQ(report(GetParam().text, &got), "ok");
  ClientConfig expected;
  GetParam().expect(expected);
  EXPECT_TRUE(got == expected) << "file:\n" << GetParam().text;
}

// Edits nothing: the file must yield the default record.
const auto kDefaults = [](ClientConfig&) {};

// Files that load. Unknown keys and tables are skipped even when repeated. Key names are
// case-sensitive, so Code_Log_Level is just another unknown key. A date or time given for a whole
// record leaves that record at its defaults, unlike a date given for a u32 inside the renderer,
// which is refused. Empty tables, whether written as headers or inline, also give the defaults.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigRecords,
    ::testing::Values(
        GoodCase{"Empty", "", kDefaults},
        GoodCase{"OnlyComments", "# nothing here\n\n   # nor here\n", kDefaults},
        GoodCase{"UnknownKeysAndTables",
                 "extra = 1\nextra = 'again'\n[extra_table]\nx = 1\n[extra_table.below]\n[[extra_list]]\n[[extra_list]]\n",
                 kDefaults},
        GoodCase{"KeysAreCaseSensitive", "Code_Log_Level = 'info'\n[window]\nWidth = 5\n[graphics.renderer]\nFps_Cap = 30\n",
                 kDefaults},
        GoodCase{"DateTimeRecordsTakeDefaults", "window = 1979-05-27\ngraphics = 07:00:00\nnetwork = 1979-05-27T00:00:00Z\n",
                 kDefaults},
        GoodCase{"EmptyTables", "[window]\n[graphics]\n[network]\n[graphics.renderer]\n", kDefaults},
        GoodCase{"EmptyInlineTables", "window = {}\ngraphics = {}\nnetwork = {}\n", kDefaults},
        GoodCase{"LogLevelInfo", "code_log_level = 'info'\n",
                 [](ClientConfig& c) { c.code_log_level = CodeLogLevel::Info; }},
        GoodCase{"EscapedWord", "code_log_level = \"tr\\u0061ce\"\ncode_log_fileline = false\n",
                 [](ClientConfig& c) {
                   c.code_log_level = CodeLogLevel::Trace;
                   c.code_log_fileline = false;
                 }},
        GoodCase{"MultilineWord", "code_log_level = '''error'''\ncode_log_detailed_errors = true\n",
                 [](ClientConfig& c) {
                   // A multi-line literal string holding one word is read like any other string.
                   c.code_log_level = CodeLogLevel::Error;
                   c.code_log_detailed_errors = true;
                 }},
        GoodCase{"FullscreenOnly", "[window]\nfullscreen = true\n", [](ClientConfig& c) { c.window.fullscreen = true; }},
        GoodCase{"WindowLimits", "[window]\nwidth = 0\nheight = 4294967295\nscreen_number = 9223372036854775807\n",
                 [](ClientConfig& c) {
                   // Zero is accepted for width. The value 9223372036854775807, the largest
                   // integer TOML can write, reaches the usize screen_number.
                   c.window.width = 0;
                   c.window.height = 4294967295u;
                   c.window.screen_number = 9223372036854775807u;
                 }},
        GoodCase{"ForceExposureNight", "[graphics]\nforce_exposure = 'Night'\n",
                 [](ClientConfig& c) { c.graphics.force_exposure = ForceExposure::Night; }},
        GoodCase{"RendererOnlyHeader", "[graphics.renderer]\nfps_cap = 0\n",
                 [](ClientConfig& c) { c.graphics.renderer.fps_cap = 0; }},
        GoodCase{"RendererInline", "[graphics]\nrenderer = { fps_cap = 0 }\n",
                 [](ClientConfig& c) { c.graphics.renderer.fps_cap = 0; }},
        GoodCase{"RendererDateTime", "[graphics]\nrenderer = 1979-05-27\nstar_pixelation = 'SinglePixel'\n",
                 [](ClientConfig& c) { c.graphics.star_pixelation = StarPixelation::SinglePixel; }},
        GoodCase{"RendererAboveGraphics",
                 "[graphics.renderer]\ntonemapper = 'Reinhard'\n[graphics]\nstar_pixelation = 'SinglePixel'\n",
                 [](ClientConfig& c) {
                   c.graphics.renderer.tonemapper = ostrel_render::Tonemapper::Reinhard;
                   // The [graphics] header written after [graphics.renderer] still sets
                   // star_pixelation and leaves the renderer's tonemapper as set above it.
                   c.graphics.star_pixelation = StarPixelation::SinglePixel;
                 }},
        GoodCase{"RendererEveryKey",
                 "[graphics.renderer]\napp_name = 'demo'\nmajor_version = 4294967295\nminor_version = 2\n"
                 "patch_version = 3\nasset_path = '/srv/assets'\nvulkan_debug_output = true\n"
                 "vulkan_log_level = 'performance_warning'\nvulkan_layers = ['A', 'B']\nfps_cap = 60\n"
                 "reversed_depth_buffer = false\nwidth = 1920\nheight = 1080\ndisplay_luminance = 400\n"
                 "gpu_memory_required = 5000000000\nmax_descriptor_sets = 1\nmax_uniform_buffers = 3\n"
                 "max_uniform_texel_buffers = 4\nmax_dynamic_uniform_buffers = 5\nmax_samplers = 64\n"
                 "max_sampled_images = 7\nmax_combined_image_samplers = 8\ntiming_setup = true\n"
                 "tonemapper = 'Falsecolor'\nunknown = [1, 2]\n",
                 [](ClientConfig& c) {
                   // The file names all 23 renderer keys, the same count as the positional form.
                   // gpu_memory_required takes 5000000000, above the u32 limit, and the unknown
                   // key is skipped.
                   auto& r = c.graphics.renderer;
                   r.app_name = "demo";
                   r.major_version = 4294967295u;
                   r.minor_version = 2;
                   r.patch_version = 3;
                   r.asset_path = "/srv/assets";
                   r.vulkan_debug_output = true;
                   r.vulkan_layers = {"A", "B"};
                   r.fps_cap = 60;
                   r.reversed_depth_buffer = false;
                   r.width = 1920;
                   r.height = 1080;
                   r.display_luminance = 400;
                   r.gpu_memory_required = 5000000000ull;
                   r.max_descriptor_sets = 1;
                   r.max_uniform_buffers = 3;
                   r.max_uniform_texel_buffers = 4;
                   r.max_dynamic_uniform_buffers = 5;
                   r.max_samplers = 64;
                   r.max_sampled_images = 7;
                   r.max_combined_image_samplers = 8;
                   r.timing_setup = true;
                   r.tonemapper = ostrel_render::Tonemapper::Falsecolor;
                 }},
        GoodCase{"EmptyLayerList", "[graphics.renderer]\nvulkan_layers = []\nvulkan_log_level = 'debug'\n",
                 [](ClientConfig& c) { c.graphics.renderer.vulkan_log_level = ostrel_render::VulkanLogLevel::Debug; }},
        GoodCase{"NetworkAddressOnly", "[network]\nserver_socket_addr = '192.168.1.20:7000'\n",
                 [](ClientConfig& c) { c.network.server_socket_addr = SocketAddr::parse("192.168.1.20:7000").value(); }},
        GoodCase{"NetworkIpv6", "network = { server_socket_addr = '[2001:db8::1]:5555' }\n",
                 [](ClientConfig& c) { c.network.server_socket_addr = SocketAddr::parse("[2001:db8::1]:5555").value(); }},
        GoodCase{"NetworkEverything",
                 std::string("[network]\nserver_public_key = ") + kKey32 +
                     "\nconnect_on_startup = true\npacket_message_buffer_size = 0\nretries = 3\n[network.extra]\n",
                 [](ClientConfig& c) {
                   // The bytes 0 to 31, as written by kKey32; the unknown retries key and the
                   // [network.extra] table change nothing else.
                   for (size_t i = 0; i < 32; ++i) c.network.server_public_key[i] = static_cast<uint8_t>(i);
                   c.network.connect_on_startup = true;
                   c.network.packet_message_buffer_size = 0;
                 }}),
    [](const ::testing::TestParamInfo<GoodCase>& info) { return std::string(info.param.name); });

TEST(ConfigDefaults, EveryTableHasItsDocumentedDefaults) {
  const ClientConfig c;
  EXPECT_EQ(c.code_log_level, CodeLogLevel::Warn);
  EXPECT_TRUE(c.code_log_fileline);
  EXPECT_FALSE(c.code_log_detailed_errors);
  EXPECT_FALSE(c.window.fullscreen);
  EXPECT_EQ(c.window.width, 1280u);
  EXPECT_EQ(c.window.height, 720u);
  EXPECT_EQ(c.window.screen_number, 0u);
  // The renderer table is compared whole with ostrel_render::Config::defaults rather than field by
  // field.
  EXPECT_TRUE(c.graphics.renderer == ostrel_render::Config::defaults());
  EXPECT_EQ(c.graphics.star_pixelation, StarPixelation::SubPixel);
  EXPECT_EQ(c.graphics.force_exposure, ForceExposure::None);
  EXPECT_EQ(c.network.server_public_key, kDefaultServerPublicKey);
  EXPECT_EQ(c.network.server_socket_addr.family, SocketAddr::Family::V4);
  EXPECT_EQ(c.network.server_socket_addr.port, 5555);
  EXPECT_FALSE(c.network.connect_on_startup);
  EXPECT_EQ(c.network.packet_message_buffer_size, 16u);
}

TEST(ConfigEnumerations, NumbersAndDisplayNames) {
  // The enumerations have fixed numbers: CodeLogLevel runs from Error at 0 to Trace at 4,
  // StarPixelation::SubPixel is 1 and ForceExposure::Day is 2. The display names are the
  // capitalised variant names that the dump prints.
  EXPECT_EQ(static_cast<int>(CodeLogLevel::Error), 0);
  EXPECT_EQ(static_cast<int>(CodeLogLevel::Trace), 4);
  EXPECT_EQ(display_name(CodeLogLevel::Error), "Error");
  EXPECT_EQ(display_name(CodeLogLevel::Warn), "Warn");
  EXPECT_EQ(display_name(CodeLogLevel::Info), "Info");
  EXPECT_EQ(display_name(CodeLogLevel::Debug), "Debug");
  EXPECT_EQ(display_name(CodeLogLevel::Trace), "Trace");
  EXPECT_EQ(static_cast<int>(StarPixelation::SubPixel), 1);
  EXPECT_EQ(display_name(StarPixelation::SinglePixel), "SinglePixel");
  EXPECT_EQ(display_name(StarPixelation::SubPixel), "SubPixel");
  EXPECT_EQ(static_cast<int>(ForceExposure::Day), 2);
  EXPECT_EQ(display_name(ForceExposure::None), "None");
  EXPECT_EQ(display_name(ForceExposure::Night), "Night");
  EXPECT_EQ(display_name(ForceExposure::Day), "Day");
}

// One address text, and the text SocketAddr::to_string must give back for it.
struct AddrCase {
  const char* text;
  const char* shown;  // null: refused
};

class SocketAddrText : public ::testing::TestWithParam<AddrCase> {};

TEST_P(SocketAddrText, ParsesAndShows) {
  auto r = SocketAddr::parse(GetParam().text);
  // A null `shown` marks text that must be refused.
  if (GetParam().shown == nullptr) {
    ASSERT_FALSE(r.ok());
    // Every refused text gives this same message, with no detail on which part was wrong.
    EXPECT_EQ(r.error().display(), "invalid IP address syntax");
  } else {
    ASSERT_TRUE(r.ok());
    // Accepted text comes back in canonical form, which can differ from the input.
    EXPECT_EQ(r.value().to_string(), GetParam().shown);
  }
}

// IPv6 addresses are shown in lower case, with the longest run of zero groups replaced by ::. Of
// two equal runs the first is replaced, so 1:0:0:2:0:0:3:4 becomes 1::2:0:0:3:4, and a single
// trailing zero group stays written out. An IPv4-mapped address keeps its dotted tail. Refused:
// host names, a missing or empty port, ports outside 0 to 65535, three-part IPv4, trailing space,
// IPv6 without brackets or with an unclosed bracket, and empty text.
INSTANTIATE_TEST_SUITE_P(
    Forms, SocketAddrText,
    ::testing::Values(AddrCase{"127.0.0.1:5555", "127.0.0.1:5555"}, AddrCase{"0.0.0.0:0", "0.0.0.0:0"},
                      AddrCase{"255.255.255.255:65535", "255.255.255.255:65535"},
                      AddrCase{"[::1]:80", "[::1]:80"}, AddrCase{"[2001:DB8:0:0:0:0:0:1]:1", "[2001:db8::1]:1"},
                      AddrCase{"[1:0:0:2:0:0:0:3]:9", "[1:0:0:2::3]:9"}, AddrCase{"[1:0:0:2:0:0:3:4]:9", "[1::2:0:0:3:4]:9"},
                      AddrCase{"[::ffff:10.1.2.3]:7", "[::ffff:10.1.2.3]:7"}, AddrCase{"[1:2:3:4:5:6:7:8]:2", "[1:2:3:4:5:6:7:8]:2"},
                      AddrCase{"[1:2:3:4:5:6:7:0]:2", "[1:2:3:4:5:6:7:0]:2"},
                      AddrCase{"localhost:5555", nullptr}, AddrCase{"1.2.3.4", nullptr}, AddrCase{"1.2.3.4:", nullptr},
                      AddrCase{"1.2.3.4:65536", nullptr}, AddrCase{"1.2.3.4:-1", nullptr},
                      AddrCase{"1.2.3:80", nullptr}, AddrCase{"1.2.3.4:80 ", nullptr}, AddrCase{"[::1]", nullptr},
                      AddrCase{"::1:80", nullptr}, AddrCase{"[::1:80", nullptr}, AddrCase{"", nullptr}));

TEST(SocketAddrText, NulInsideTheTextIsRefused) {
  using namespace std::string_literals;
  // The s-suffixed literals keep their embedded NUL, so each string runs past it; parse must
  // refuse the whole text rather than read only the part before the NUL.
  for (const std::string& text : {"127.0.0.1\0junk:5555"s, "127.0.0.1:55\0"s, "[::1\0zz]:80"s, "\0"s}) {
    auto r = SocketAddr::parse(text);
    // If a text is wrongly accepted, the failure message shows what it parsed to.
    ASSERT_FALSE(r.ok()) << r.value().to_string();
    EXPECT_EQ(r.error().display(), "invalid IP address syntax");
  }
}

}  // namespace
}  // namespace ostrel_client
