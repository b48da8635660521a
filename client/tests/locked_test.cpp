#include "ostrel/client/locked.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "state_test_support.hpp"

namespace ostrel_client {
namespace {

using testing_support::FatalCapture;
using testing_support::run_on_thread;

struct Pair {
  int a = 0;
  int b = 0;
};

TEST(Locked, GuardsGiveTheValueAndReleaseAtScopeEnd) {
  Locked<Pair> part("State::test", Pair{1, 2});
  EXPECT_EQ(part.read()->a, 1);
  {
    auto w = part.write();
    w->a = 5;
    (*w).b = 6;
  }
  auto r1 = part.read();
  auto r2 = part.read();  // readers share the lock
  EXPECT_EQ(r1->a + r2->b, 11);
  EXPECT_FALSE(part.is_poisoned());
  EXPECT_EQ(part.name(), "State::test");
}

TEST(Locked, WriterExcludesReadersAndSeesNoTornValue) {
  Locked<Pair> part("State::test", Pair{});
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      auto r = part.read();
      if (r->a != r->b) ++torn;
    }
  });
  for (int i = 0; i < 20000; ++i) {
    auto w = part.write();
    w->a = i;
    w->b = i;
  }
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST(Locked, FatalStopWhileWritingMarksTheLockAndTheNextTakerStops) {
  FatalCapture fatal;
  Locked<Pair> part("State::orbit", Pair{});
  bool completed = run_on_thread([&] {
    auto w = part.write();
    w->a = 1;  // half-changed: b still 0
    ostrel::fatal("writer stopped");
  });
  EXPECT_FALSE(completed);
  EXPECT_TRUE(part.is_poisoned());

  // Readers and writers alike stop on the marked lock, each on its own
  // thread, and the lock stays usable for the next one to refuse.
  bool after_read = false, after_write = false;
  EXPECT_FALSE(run_on_thread([&] {
    auto r = part.read();
    after_read = true;
  }));
  EXPECT_FALSE(run_on_thread([&] {
    auto w = part.write();
    after_write = true;
  }));
  EXPECT_FALSE(after_read);
  EXPECT_FALSE(after_write);
  auto messages = fatal.messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "writer stopped");
  EXPECT_EQ(messages[1], "State::orbit: lock poisoned: a thread stopped on a fatal error while writing it");
  EXPECT_EQ(messages[2], messages[1]);
}

TEST(Locked, FatalStopWhileReadingLeavesTheLockUnmarkedAndFree) {
  FatalCapture fatal;
  Locked<Pair> part("State::status", Pair{3, 4});
  EXPECT_FALSE(run_on_thread([&] {
    auto r = part.read();
    ostrel::fatal("reader stopped");
  }));
  EXPECT_FALSE(part.is_poisoned());
  // The reader's unwinding released its lock: a writer gets in at once.
  EXPECT_TRUE(run_on_thread([&] { part.write()->a = 7; }));
  EXPECT_EQ(part.read()->a, 7);
  EXPECT_EQ(fatal.messages().size(), 1u);
}

TEST(Locked, WriteGuardReleasedNormallyInsideAFatalStopDoesNotMark) {
  // Only a guard that is itself unwound marks the lock: one that finished
  // its work before the fatal error leaves it clean.
  FatalCapture fatal;
  Locked<Pair> part("State::camera", Pair{});
  EXPECT_FALSE(run_on_thread([&] {
    { part.write()->a = 1; }
    ostrel::fatal("later failure");
  }));
  EXPECT_FALSE(part.is_poisoned());
}

TEST(Locked, TakingTheLockAgainUnderOwnWriteLockIsAFatalDeadlock) {
  FatalCapture fatal;
  Locked<Pair> twice("State::effects", Pair{});
  EXPECT_FALSE(run_on_thread([&] {
    auto w = twice.write();
    auto again = twice.write();
  }));
  Locked<Pair> read_after("State::camera", Pair{});
  EXPECT_FALSE(run_on_thread([&] {
    auto w = read_after.write();
    auto r = read_after.read();
  }));
  auto messages = fatal.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "State::effects: taking the write lock would deadlock this thread");
  EXPECT_EQ(messages[1], "State::camera: taking the read lock would deadlock this thread");
  // The outer write guard was unwound by the stop: the lock is marked, and
  // free for the next taker to refuse rather than to hang on.
  EXPECT_TRUE(twice.is_poisoned());
  EXPECT_FALSE(run_on_thread([&] { auto r = twice.read(); }));
}

}  // namespace
}  // namespace ostrel_client
