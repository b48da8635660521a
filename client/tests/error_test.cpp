/*
 * Checks ClientError's texts for every kind through a parameterised table. Other tests check how
 * converting or wrapping an error keeps its cause chain and reuses an existing backtrace rather
 * than capturing a new one. They also cover the text error_report_text builds, and what
 * report_error_to does on a pipe, on a closed descriptor and on a broken pipe. The backtrace tests
 * set or clear OSTREL_BACKTRACE and reset the once-per-process decision, so each test sees its own
 * setting.
 */
#include "ostrel/client/error.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include "ostrel/base/fatal.hpp"

namespace ostrel_client {
namespace {

// One table row: `name` labels the instance, `kind` is the error under test, and the three strings
// are its expected display, description and kind debug text.
struct KindCase {
  const char* name;
  ClientErrorKind kind;
  const char* display;
  const char* description;
  const char* debug;
};

// Lets gtest print a row by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class ClientErrorTexts : public ::testing::TestWithParam<KindCase> {};

TEST_P(ClientErrorTexts, DisplayDescriptionDebug) {
  const auto& c = GetParam();
  // An empty chain, so the error has no cause and the texts come from the kind alone.
  ClientError e(c.kind, ostrel::ErrorChain{});
  EXPECT_EQ(e.display(), c.display);
  EXPECT_EQ(e.description(), c.description);
  EXPECT_EQ(e.kind().debug(), c.debug);
  // The whole error's debug text wraps the kind's debug in a fixed Error(...) form, with no next
  // error and no backtrace.
  EXPECT_EQ(e.debug(), std::string("Error(") + c.debug + ", State { next_error: None, backtrace: None })");
}

// The name lambda makes instance names such as
// Kinds/ClientErrorTexts.DisplayDescriptionDebug/NetUpgrade. Display and description may differ:
// NetUpgrade adds the version, Io adds "(os error 2)", and Serialization's description is empty.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ClientErrorTexts,
    ::testing::Values(
        KindCase{"Msg", ClientErrorKind::msg("Unable to load configuration"), "Unable to load configuration",
                 "Unable to load configuration", "Msg(\"Unable to load configuration\")"},
        KindCase{"Net", ClientErrorKind::net(ostrel_net::NetErrorKind::remote_failed_challenge()),
                 "Remote failed challenge", "Remote failed challenge", "Net(RemoteFailedChallenge)"},
        KindCase{"NetUpgrade", ClientErrorKind::net(ostrel_net::NetErrorKind::upgrade_required(3)),
                 "Upgrade to version 3 required", "Upgrade required", "Net(UpgradeRequired(3))"},
        KindCase{"Mesh", ClientErrorKind::mesh(ostrel_mesh::MeshErrorKind::bad_magic_number()), "Bad Magic Number",
                 "Bad Magic Number", "Mesh(BadMagicNumber)"},
        KindCase{"DdsTexture", ClientErrorKind::dds_texture(ostrel_render::DdsErrorKind::short_file()), "Short file",
                 "Short file", "DdsTexture(ShortFile)"},
        KindCase{"Render", ClientErrorKind::render(ostrel_render::RenderErrorKind::no_suitable_device()),
                 "No Suitable Graphics Device Found", "No Suitable Graphics Device Found", "Render(NoSuitableDevice)"},
        KindCase{"Fmt", ClientErrorKind::fmt(ostrel::FmtError{}), "an error occurred when formatting an argument",
                 "an error occurred when formatting an argument", "Fmt(Error)"},
        KindCase{"Io", ClientErrorKind::io(ostrel::IoError::from_errno(2)), "No such file or directory (os error 2)",
                 "No such file or directory", "Io(Os { code: 2, message: \"No such file or directory\" })"},
        KindCase{"Addr", ClientErrorKind::addr(ostrel::AddrParseError{}), "invalid socket address syntax",
                 "invalid socket address syntax", "Addr(AddrParseError(Socket))"},
        KindCase{"TomlParse", ClientErrorKind::toml_parse(TomlError("expected `=` at line 3")),
                 "expected `=` at line 3", "expected `=` at line 3",
                 "TomlParse(TomlError { message: \"expected `=` at line 3\" })"},
        KindCase{"SetLogger", ClientErrorKind::set_logger(),
                 "attempted to set a logger after the logging system was already initialized",
                 "attempted to set a logger after the logging system was already initialized",
                 "SetLogger(SetLoggerError(()))"},
        KindCase{"WindowCreation",
                 ClientErrorKind::window_creation(ostrel_render::WindowCreationError("no display")), "no display",
                 "no display", "WindowCreation(WindowCreationError(\"no display\"))"},
        KindCase{"Vulkan", ClientErrorKind::vulkan(VK_ERROR_INITIALIZATION_FAILED), "VK_ERROR_INITIALIZATION_FAILED",
                 "VK_ERROR_INITIALIZATION_FAILED", "Vulkan(VK_ERROR_INITIALIZATION_FAILED)"},
        KindCase{"VulkanEarly",
                 ClientErrorKind::vulkan_early(ostrel_render::VulkanEarlyError::loading("libvulkan.so.1: missing")),
                 "failed to load the Vulkan loader library: libvulkan.so.1: missing",
                 "failed to load the Vulkan loader library", "VulkanEarly(LoadingError(\"libvulkan.so.1: missing\"))"},
        KindCase{"VulkanSurface", ClientErrorKind::vulkan_surface(ostrel_render::SurfaceError::unsupported()),
                 "Unsupported", "The windowing system is not supported", "VulkanSurface(Unsupported)"},
        KindCase{"Serialization", ClientErrorKind::serialization(ostrel::SerializationError::short_slice()),
                 "io error: ", "", "Serialization(Io(Custom { kind: UnexpectedEof, error: \"\" }))"},
        KindCase{"General", ClientErrorKind::general("abc"), "General Error: 'abc'", "General Error",
                 "General(\"abc\")"}),
    [](const auto& info) { return std::string(info.param.name); });

// Backtraces are decided once per process; these tests switch the decision.
class BacktraceSwitch : public ::testing::Test {
 protected:
  void set(bool on) {
    if (on) {
      setenv("OSTREL_BACKTRACE", "1", 1);
    } else {
      unsetenv("OSTREL_BACKTRACE");
    }
    // Without this reset the earlier decision would stay in force for the rest of the process and
    // the environment change would have no effect.
    ostrel::testing_hooks::reset_backtrace_decision();
  }
  // Switches backtraces off again so later tests in the same process do not capture them.
  void TearDown() override { set(false); }
};

TEST_F(BacktraceSwitch, LinkedErrorsKeepCauseAndBacktraceWithoutNewCapture) {
  set(true);
  ostrel_net::Error net = ostrel_net::Error::from_kind(ostrel_net::NetErrorKind::invalid_packet());
  ostrel::BacktracePtr original = net.backtrace();
  // With the switch on, from_kind has captured a backtrace; the later pointer comparisons rely on
  // it being non-null.
  ASSERT_NE(original, nullptr);
  // ECONNRESET (104) is attached as the cause before the conversion, so the test can check that
  // the chain survives the move.
  net.chain().next_error = ostrel::box_error(ostrel::IoError::from_errno(104));
  ClientError c = std::move(net);
  EXPECT_EQ(c.kind().tag(), ClientErrorKind::Tag::Net);
  // Pointer equality: the client error shares the net error's backtrace instead of capturing a new
  // one.
  EXPECT_EQ(c.backtrace(), original);
  ASSERT_NE(c.cause(), nullptr);
  EXPECT_EQ(c.cause()->display(), "Connection reset by peer (os error 104)");

  ostrel_render::RenderError r = ostrel_render::RenderError::from_kind(ostrel_render::RenderErrorKind::swapchain_timeout());
  ostrel::BacktracePtr rbt = r.backtrace();
  ClientError cr = std::move(r);
  EXPECT_EQ(cr.backtrace(), rbt);
  EXPECT_EQ(cr.display(), "Swapchain acquire timed out (perhaps took longer than 4 seconds)");
}

TEST_F(BacktraceSwitch, ContextSharesTheWrappedBacktrace) {
  set(true);
  ClientError inner = TomlError("bad at line 1");
  ostrel::BacktracePtr bt = inner.backtrace();
  ASSERT_NE(bt, nullptr);
  // with_context turns the error into a Msg whose cause is the wrapped TomlError, and it carries
  // over the existing backtrace.
  ClientError outer = std::move(inner).with_context("Unable to load configuration");
  EXPECT_EQ(outer.backtrace(), bt);
  EXPECT_EQ(outer.kind().tag(), ClientErrorKind::Tag::Msg);
  ASSERT_NE(outer.cause(), nullptr);
  EXPECT_EQ(outer.cause()->display(), "bad at line 1");
}

TEST_F(BacktraceSwitch, ContextCapturesWhenTheWrappedErrorHasNone) {
  set(false);
  // Created with the switch off, so no backtrace exists to share.
  ClientError inner = ostrel::IoError::from_errno(2);
  EXPECT_EQ(inner.backtrace(), nullptr);
  set(true);
  // Switched on only now, so a backtrace non-null here must have been captured by with_context
  // itself.
  ClientError outer = std::move(inner).with_context("ctx");
  EXPECT_NE(outer.backtrace(), nullptr);
}

TEST_F(BacktraceSwitch, ThreeLevelChainReport) {
  set(false);
  // The render error's chain holds ENOMEM (12). The report prints the context, then each cause in
  // order, one "caused by" line each.
  ostrel_render::RenderError render(ostrel_render::RenderErrorKind::device_not_suitable("Not enough memory"),
                                    ostrel::ErrorChain{ostrel::box_error(ostrel::IoError::from_errno(12)), nullptr});
  ClientError outer =
      ClientError(std::move(render)).with_context("Vulkan initialization (of something) failed. This is fatal.");
  EXPECT_EQ(error_report_text(outer),
            "error: Vulkan initialization (of something) failed. This is fatal.\n"
            "caused by: Device not suitable: 'Not enough memory'\n"
            "caused by: Cannot allocate memory (os error 12)\n");
}

TEST_F(BacktraceSwitch, BacktraceLineOnlyWhenSwitchedOn) {
  set(true);
  ClientError on = ClientError(TomlError("syntax")).with_context("Unable to load configuration");
  std::string text = error_report_text(on);
  // rfind(..., 0) == 0 is a prefix test. Only the prefix is checked because the backtrace text
  // varies from run to run; the report must still end with a newline.
  EXPECT_EQ(text.rfind("error: Unable to load configuration\ncaused by: syntax\nbacktrace: ", 0), 0u) << text;
  EXPECT_EQ(text.back(), '\n');

  set(false);
  ClientError off = ClientError(TomlError("syntax")).with_context("Unable to load configuration");
  EXPECT_EQ(error_report_text(off), "error: Unable to load configuration\ncaused by: syntax\n");
}

TEST(ClientError, InvalidPacketHasNoCauseLine) {
  // With an empty chain the report is the single error line.
  ClientError c = ostrel_net::Error(ostrel_net::NetErrorKind::invalid_packet(), ostrel::ErrorChain{});
  EXPECT_EQ(error_report_text(c), "error: Invalid Packet\n");
}

TEST(ReportError, WritesToTheDescriptorAndDropsOnClosedOne) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ClientError e(ClientErrorKind::general("abc"), ostrel::ErrorChain{});
  // The report is written to the pipe's write end, and a single read of up to 256 bytes after
  // closing it collects all of it.
  report_error_to(fds[1], e);
  close(fds[1]);
  char buf[256];
  ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "error: General Error: 'abc'\n");

  // A closed descriptor: the report is dropped, nothing fatal follows.
  bool completed = ostrel::run_thread_guarded([&] { report_error_to(fds[1], e); });
  EXPECT_TRUE(completed);
}

TEST(ReportError, OtherWriteFailuresAreFatal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // writing now fails with EPIPE (the test runner ignores SIGPIPE below)
  // With SIGPIPE ignored, the write fails with EPIPE instead of killing the test process.
  signal(SIGPIPE, SIG_IGN);
  std::string message;
  // The current handler is taken so it can be restored; the test handler only records the message.
  ostrel::FatalHandler prev = ostrel::take_fatal_handler();
  ostrel::set_fatal_handler([&](const ostrel::FatalInfo& info) { message = info.message; });
  ClientError e(ClientErrorKind::general("abc"), ostrel::ErrorChain{});
  bool completed = true;
  // The report runs on its own guarded thread, so the fatal path ends that run (completed becomes
  // false) without ending the test.
  std::thread t([&] { completed = ostrel::run_thread_guarded([&] { report_error_to(fds[1], e); }); });
  t.join();
  // Restored before the checks so a failing expectation cannot leave the test handler installed.
  ostrel::set_fatal_handler(prev);
  close(fds[1]);
  EXPECT_FALSE(completed);
  EXPECT_EQ(message, "Error writing to stderr");
}

}  // namespace
}  // namespace ostrel_client
