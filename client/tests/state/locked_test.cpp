#include "ostrel/client/state/locked.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lock_nesting_watch.hpp"
#include "state/state_test_support.hpp"

namespace ostrel_client {
namespace {

using testing_support::FatalCapture;
using testing_support::LockNestingWatch;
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

TEST(Locked, ATakerThatHoldsAnotherPartIsReportedWithBothPartsAndModes) {
  Locked<Pair> a("State::a", Pair{}), b("State::b", Pair{}), c("State::c", Pair{});
  LockNestingWatch watch;
  {
    auto r = a.read();
    auto w = b.write();
  }
  // One after the other, each alone: nothing to report.
  (void)b.read()->a;
  a.write()->a = 1;
  (void)c.read()->a;
  EXPECT_EQ(watch.seen(), (std::set<std::string>{"State::a (read) -> State::b (write)"}));

  // Released out of order: only what is still held counts.
  {
    std::optional<Locked<Pair>::ReadGuard> first;
    first.emplace(a);
    auto second = b.write();
    first.reset();
    auto third = c.read();
  }
  EXPECT_EQ(watch.seen(), (std::set<std::string>{"State::a (read) -> State::b (write)",
                                                 "State::b (write) -> State::c (read)"}));

  // Another thread's lock is no nesting of this one's.
  std::atomic<bool> holding{false}, release{false};
  std::thread other([&] {
    auto held = a.read();
    holding = true;
    while (!release) std::this_thread::yield();
  });
  while (!holding) std::this_thread::yield();
  c.write()->b = 2;
  release = true;
  other.join();
  EXPECT_EQ(watch.seen().size(), 2u);
}

TEST(Locked, ANestingIsReportedBeforeTheTakerWaits) {
  // A thread that blocks on its second lock is seen while it still waits,
  // so that a hang shows which parts it held together.
  Locked<Pair> a("State::a", Pair{}), b("State::b", Pair{});
  LockNestingWatch watch;
  std::optional<Locked<Pair>::WriteGuard> blocking;
  blocking.emplace(b);
  std::atomic<bool> done{false};
  std::thread taker([&] {
    auto first = a.read();
    auto second = b.read();
    done = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (watch.seen().empty() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_EQ(watch.seen(), (std::set<std::string>{"State::a (read) -> State::b (read)"}));
  EXPECT_FALSE(done.load());
  blocking.reset();
  taker.join();
  EXPECT_TRUE(done.load());
}

}  // namespace
}  // namespace ostrel_client
