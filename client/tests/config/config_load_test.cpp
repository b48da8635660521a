// Where the configuration file is found, and which files give the defaults
// silently and which end start-up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ostrel/base/backtrace.hpp"
#include "ostrel/client/config/config.hpp"

namespace ostrel_client {
namespace {

// One path-choice case: its name becomes the test name, `args` are the words after the program
// name, and `path` is the path choose_path must return.
struct PathCase {
  const char* name;
  std::vector<std::string> args;
  const char* env;  // null: unset
  const char* path;
};

// Makes gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class ConfigPathChoice : public ::testing::TestWithParam<PathCase> {};

TEST_P(ConfigPathChoice, ArgumentThenVariableThenWorkingDirectory) {
  EXPECT_EQ(ClientConfig::choose_path(GetParam().args, GetParam().env), GetParam().path);
}

// An empty variable gives an empty path, not a fallback. A variable that is not valid UTF-8 falls
// back to ./ostrel.toml as if it were unset. Only the first argument counts, and an empty argument
// is used as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigPathChoice,
    ::testing::Values(PathCase{"Nothing", {}, nullptr, "./ostrel.toml"},
                      PathCase{"Variable", {}, "/etc/ostrel.toml", "/etc/ostrel.toml"},
                      PathCase{"EmptyVariable", {}, "", ""},
                      PathCase{"VariableNotUnicode", {}, "/tmp/\xff\xfe.toml", "./ostrel.toml"},
                      PathCase{"ArgumentOverVariable", {"a.toml"}, "/etc/ostrel.toml", "a.toml"},
                      PathCase{"SecondArgumentIgnored", {"a.toml", "b.toml"}, nullptr, "a.toml"},
                      PathCase{"EmptyArgument", {""}, "/etc/ostrel.toml", ""}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

class ConfigLoad : public ::testing::Test {
 protected:
  // Clears the backtrace variable and resets the cached decision, so each test's error reports do
  // not depend on how the test run was started.
  void SetUp() override {
    unsetenv("OSTREL_BACKTRACE");
    ostrel::testing_hooks::reset_backtrace_decision();
    // mkdtemp replaces the six X characters in place and creates the directory with owner-only
    // access, so the template must be a writable array.
    char tmpl[] = "/tmp/ostrel-load-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload makes this a no-op when no test created locked.toml; permissions are
    // put back before the directory is removed.
    std::filesystem::permissions(dir_ + "/locked.toml", std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_);
  }

  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // "defaults", "info" (the test files set that level) or the report.
  static std::string outcome(const std::string& path) {
    // Loads the exact path with no argument or environment lookup. The result maps to "defaults",
    // a log level name, or the full two-line error report.
    auto r = ClientConfig::load_path(path);
    if (!r.ok()) return error_report_text(std::move(r).error().with_context("Unable to load configuration"));
    if (r.value() == ClientConfig{}) return "defaults";
    return std::string(display_name(r.value().code_log_level));
  }

  std::string dir_;
};

// A missing file, a directory, a dangling symlink, the empty path and the character device
// /dev/null all give the defaults. None of them print anything on stdout or stderr.
TEST_F(ConfigLoad, NoRegularFileMeansDefaultsSilently) {
  std::filesystem::create_directory(dir_ + "/a_directory");
  std::filesystem::create_symlink(dir_ + "/nowhere.toml", dir_ + "/dangling.toml");
  for (const std::string& path : {dir_ + "/missing.toml", dir_ + "/a_directory", dir_ + "/dangling.toml",
                                  std::string(), std::string("/dev/null")}) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(outcome(path), "defaults") << path;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

// A symlink to a regular file is followed, and an empty file gives the defaults.
TEST_F(ConfigLoad, RegularFilesAndLinksToThemAreRead) {
  std::string file = write("real.toml", "code_log_level = 'info'\n");
  std::filesystem::create_symlink(file, dir_ + "/link.toml");
  EXPECT_EQ(outcome(file), "Info");
  EXPECT_EQ(outcome(dir_ + "/link.toml"), "Info");
  EXPECT_EQ(outcome(write("empty.toml", "")), "defaults");
}

TEST_F(ConfigLoad, TextThatIsNotUtf8) {
  // The byte 0xE9 sits inside a comment, yet the whole file is refused, so the UTF-8 check covers
  // every byte and not only values.
  EXPECT_EQ(outcome(write("latin1.toml", "# caf\xe9\ncode_log_level = 'info'\n")),
            "error: Unable to load configuration\ncaused by: stream did not contain valid UTF-8\n");
}

TEST_F(ConfigLoad, ReadFailure) {
  // A regular file of the kernel whose reading fails at offset 0.
  EXPECT_EQ(outcome("/proc/self/mem"),
            "error: Unable to load configuration\ncaused by: Input/output error (os error 5)\n");
}

TEST_F(ConfigLoad, FileWithoutReadPermission) {
  std::string path = write("locked.toml", "code_log_level = 'info'\n");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  const std::string expected =
      "error: Unable to load configuration\ncaused by: Permission denied (os error 13)\n";
  // A process that is not root is refused by the mode-0 file directly and sees EACCES, 13.
  if (geteuid() != 0) {
    EXPECT_EQ(outcome(path), expected);
    return;
  }
  // Root reads any file: load it from a child that has given up root.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    // The group is dropped before the user, because after setuid the child could no longer change
    // its group; exit code 2 marks that failure.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const std::string text = outcome(path);
    // _exit skips gtest's and the C library's exit handlers in the forked copy; exit code 3 marks
    // a short write to the pipe.
    _exit(::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  // The parent closes its write end first; otherwise the read loop below would never see
  // end-of-file.
  close(fds[1]);
  std::string got;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Any non-zero exit means the child failed before producing an outcome, so the comparison after
  // it would say nothing.
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(got, expected);
}

TEST_F(ConfigLoad, EmptyVariableIgnoresTheWorkingDirectoryFile) {
  write("ostrel.toml", "code_log_level = 'info'\n");
  const auto old = std::filesystem::current_path();
  // The working directory holds an ostrel.toml that sets info, and it is restored before any check
  // so a failing expectation cannot leave it changed.
  std::filesystem::current_path(dir_);
  const std::string from_empty = outcome(ClientConfig::choose_path({}, ""));
  const std::string from_unset = outcome(ClientConfig::choose_path({}, nullptr));
  const std::string from_bad = outcome(ClientConfig::choose_path({}, "\xc0"));
  std::filesystem::current_path(old);
  // An empty variable names the empty path and so gives the defaults. The unset and the non-UTF-8
  // variable both fall back to the working-directory file and give Info.
  EXPECT_EQ(from_empty, "defaults");
  EXPECT_EQ(from_unset, "Info");
  EXPECT_EQ(from_bad, "Info");
}

TEST_F(ConfigLoad, ArgumentNamingNoFileDoesNotFallBack) {
  std::string env_file = write("env.toml", "code_log_level = 'info'\n");
  std::vector<std::string> args{dir_ + "/missing.toml"};
  // The named file is missing, yet the variable's file is not used instead; choose_path settles on
  // the argument before anything is read.
  EXPECT_EQ(outcome(ClientConfig::choose_path(args, env_file.c_str())), "defaults");
}

// Runs the probe program (which calls ClientConfig::load) with `args` after
// the program name, OSTREL_CONFIG_FILE set to `env` (unset when null) and the
// working directory `cwd`; returns what it printed.
std::string load_in_process(const std::vector<std::string>& args, const char* env, const std::string& cwd) {
  // OSTREL_CONFIG_PROBE is the probe program's path, which is passed to the test at build time;
  // argv holds pointers into argv_text, which must outlive execve.
  std::vector<std::string> argv_text{OSTREL_CONFIG_PROBE};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  // The environment is built from nothing, so the probe sees only OSTREL_CONFIG_FILE and the
  // sanitizer settings, not the test process's own variables.
  if (env != nullptr) env_text.push_back(std::string("OSTREL_CONFIG_FILE=") + env);
  // The sanitizer tree's settings reach the probe as they reach the tests.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* v = std::getenv(name)) env_text.push_back(std::string(name) + "=" + v);
  }
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    close(fds[0]);
    // The probe's stdout goes into the pipe and it starts in `cwd`. Exit 126 marks a failed
    // redirect or directory change, and 127 an execve that returned.
    if (dup2(fds[1], STDOUT_FILENO) < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // A failed wait, a signal or a non-zero exit gives "probe failed: " plus any output, which
  // matches no expected outcome.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "probe failed: " + out;
  }
  return out;
}

// The same order as ConfigPathChoice, checked through the real start-up path: argument, then
// variable, then the working directory's ostrel.toml, which sets trace here. An argument naming no
// file or an empty one gives the defaults without falling back. A bad file gives the full report.
TEST_F(ConfigLoad, LoadTakesTheArgumentThenTheVariableThenTheWorkingDirectory) {
  const std::string info = write("info.toml", "code_log_level = 'info'\n");
  const std::string debug = write("debug.toml", "code_log_level = 'debug'\n");
  write("ostrel.toml", "code_log_level = 'trace'\n");
  const std::string missing = dir_ + "/missing.toml";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* env;
    const char* outcome;
  };
  const Case cases[] = {
      {"argument over variable", {info}, debug.c_str(), "Info"},
      {"second argument ignored", {info, debug}, nullptr, "Info"},
      {"variable", {}, debug.c_str(), "Debug"},
      {"working directory", {}, nullptr, "Trace"},
      {"variable not Unicode", {}, "\xff.toml", "Trace"},
      {"empty variable", {}, "", "defaults"},
      {"argument naming no file does not fall back", {missing}, debug.c_str(), "defaults"},
      {"empty argument", {""}, debug.c_str(), "defaults"},
      {"argument naming a bad file",
       {write("bad.toml", "code_log_level = 3\n")},
       nullptr,
       "error: Unable to load configuration\ncaused by: expected string for key `code_log_level`\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load_in_process(c.args, c.env, dir_), c.outcome) << c.what;
  }
}

}  // namespace
}  // namespace ostrel_client
