/*
 * Wraps a pthread read-write lock with a name. A failure to take it stops the program through
 * ostrel::fatal, and a writer that releases while stopping poisons it, so any later taker stops
 * too. An optional global observer is told, before each lock is taken, about every lock the
 * calling thread already holds, as tracked in a small thread-local list. Each lock must be paired
 * with the matching unlock so that list stays accurate.
 */
#include "ostrel/client/state/locked.hpp"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "ostrel/base/fatal.hpp"

namespace ostrel_client {

namespace {

// When this is null, nothing is reported, but the held list is still kept.
std::atomic<LockNestingObserver> g_nesting_observer{nullptr};

// The part locks this thread holds, in the order taken. A thread holds two
// at most; a deeper nesting is still reported, only not remembered.
struct HeldLock {
  const PartLock* lock;
  bool for_writing;
};
constexpr size_t kRememberedLocks = 4;
thread_local std::array<HeldLock, kRememberedLocks> t_held{};
thread_local size_t t_held_count = 0;

void report_nesting(const PartLock& taken, bool for_writing) {
  // Nesting is reported before blocking, with one call per remembered outer lock, so the observer
  // sees the attempt even if the lock never comes.
  const LockNestingObserver observe = g_nesting_observer.load();
  if (observe == nullptr) return;
  for (size_t i = 0; i < t_held_count; ++i) {
    observe(LockNesting{t_held[i].lock->name(), t_held[i].for_writing, taken.name(), for_writing});
  }
}

void remember_held(const PartLock& lock, bool for_writing) {
  // Beyond four entries a lock is not recorded, so it never appears as an outer lock in reports.
  if (t_held_count < kRememberedLocks) t_held[t_held_count++] = HeldLock{&lock, for_writing};
}

void forget_held(const PartLock& lock) {
  // The search starts from the most recent entry. The matching entry is removed and later entries
  // shift down, which keeps the taking order.
  for (size_t i = t_held_count; i-- > 0;) {
    if (t_held[i].lock != &lock) continue;
    for (size_t j = i + 1; j < t_held_count; ++j) t_held[j - 1] = t_held[j];
    --t_held_count;
    return;
  }
}

}  // namespace

void set_lock_nesting_observer(LockNestingObserver observer) { g_nesting_observer.store(observer); }

PartLock::PartLock(std::string name) : name_(std::move(name)) {
  int rc = pthread_rwlock_init(&rw_, nullptr);
  if (rc != 0) ostrel::fatal(name_ + ": cannot create its lock: " + std::strerror(rc));
}

PartLock::~PartLock() { pthread_rwlock_destroy(&rw_); }

void PartLock::refuse(int code, const char* request) {
  if (code == EDEADLK) ostrel::fatal(name_ + ": taking the " + request + " lock would deadlock this thread");
  if (code == EAGAIN) ostrel::fatal(name_ + ": too many readers hold the lock");
  ostrel::fatal(name_ + ": taking the " + request + " lock failed: " + std::strerror(code));
}

void PartLock::check_not_poisoned_after_taking() {
  if (poisoned_.load()) {
    // The lock is released before the fatal call, so it is not left held.
    pthread_rwlock_unlock(&rw_);
    ostrel::fatal(name_ + ": lock poisoned: a thread stopped on a fatal error while writing it");
  }
}

void PartLock::lock_shared() {
  report_nesting(*this, false);
  if (int rc = pthread_rwlock_rdlock(&rw_); rc != 0) refuse(rc, "read");
  check_not_poisoned_after_taking();
  remember_held(*this, false);
}

void PartLock::lock() {
  report_nesting(*this, true);
  if (int rc = pthread_rwlock_wrlock(&rw_); rc != 0) refuse(rc, "write");
  check_not_poisoned_after_taking();
  remember_held(*this, true);
}

void PartLock::unlock_shared() {
  forget_held(*this);
  pthread_rwlock_unlock(&rw_);
}

void PartLock::unlock(bool holder_stopping) {
  forget_held(*this);
  // The poison flag is set before the release, so the next thread to take the lock sees it.
  if (holder_stopping) poisoned_.store(true);
  pthread_rwlock_unlock(&rw_);
}

}  // namespace ostrel_client
