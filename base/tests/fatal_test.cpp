/*
 * Tests the fatal-error path: handlers chain and each runs once on a worker thread, the default
 * report has fixed wording, the main thread gets an exit status, and ending the process flushes
 * stdio but skips exit handlers and static destructors.
 */
#include "ostrel/base/fatal.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace ostrel {
namespace {

TEST(Fatal, WorkerThreadRunsHandlerChainAndEndsOnlyItself) {
  std::atomic<int> first_calls{0}, second_calls{0};
  std::string seen_message;
  uint32_t seen_line = 0;
  FatalHandler previous = take_fatal_handler();
  set_fatal_handler([&](const FatalInfo&) { ++first_calls; });
  // A handler installed later runs its own step, then the one before it.
  FatalHandler before = take_fatal_handler();
  set_fatal_handler([&, before](const FatalInfo& info) {
    ++second_calls;
    seen_message = info.message;
    seen_line = info.line;
    before(info);
  });

  bool completed = true;
  bool after_fatal_ran = false;
  std::thread t([&] {
    completed = run_thread_guarded([&] {
      OSTREL_ASSERT(1 + 1 == 3, "arithmetic is broken");
      after_fatal_ran = true;
    });
  });
  t.join();
  // Restoring the handler saved at the start keeps this chain out of later tests.
  set_fatal_handler(previous);

  // The test expects run_thread_guarded to report false and to skip the rest of the body once the
  // assertion fails.
  EXPECT_FALSE(completed);
  EXPECT_FALSE(after_fatal_ran);
  EXPECT_EQ(second_calls.load(), 1);
  EXPECT_EQ(first_calls.load(), 1);
  EXPECT_EQ(seen_message, "arithmetic is broken");
  EXPECT_GT(seen_line, 0u);
  // This thread is unaffected.
  EXPECT_TRUE(run_thread_guarded([] {}));
}

TEST(Fatal, DefaultReportNamesThreadMessageAndLocation) {
  testing::internal::CaptureStderr();
  std::thread t([] { run_thread_guarded([] { fatal("quaternion off unit length"); }); });
  t.join();
  std::string err = testing::internal::GetCapturedStderr();
  // <unnamed> is the thread-local name a thread has until set_thread_name is called.
  EXPECT_NE(err.find("thread '<unnamed>' stopped on a fatal error at base/tests/fatal_test.cpp:"), std::string::npos)
      << err;
  EXPECT_NE(err.find("\nquaternion off unit length\n"), std::string::npos) << err;
}

TEST(FatalDeathTest, MainThreadExitsWith101) {
  // std::_Exit hands the guarded status to the death test without running exit handlers; the
  // expected status is 101, with the main thread named main.
  EXPECT_EXIT(
      {
        int status = run_main_guarded([]() -> int { fatal("broken on main"); });
        std::_Exit(status);
      },
      ::testing::ExitedWithCode(101), "thread 'main' stopped on a fatal error at .*\nbroken on main");
}

TEST(FatalDeathTest, MainThreadBodyStatusPassesThrough) {
  EXPECT_EXIT(std::_Exit(run_main_guarded([] { return 7; })), ::testing::ExitedWithCode(7), "");
}

// Writes when it is destroyed, as a static object's destructor would act.
struct NoisyOnDestruction {
  ~NoisyOnDestruction() { (void)::write(2, "destructor ran\n", 15); }
};

// Full buffering keeps report in stderr's buffer, so it appears only because end_process_now
// flushes before _exit; _exit skips the atexit handler and the static destructor, so the output
// must be exactly report.
TEST(FatalDeathTest, EndingTheProcessNowFlushesTheStreamsAndRunsNoDestructorOrExitHandler) {
  EXPECT_EXIT(
      {
        static NoisyOnDestruction noisy;
        std::atexit([] { (void)::write(2, "exit handler ran\n", 17); });
        // Held in the stream's buffer until something flushes it.
        static char buffer[256];
        std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
        std::fputs("report\n", stderr);
        end_process_now(101);
      },
      ::testing::ExitedWithCode(101), "^report\n$");
}

}  // namespace
}  // namespace ostrel
