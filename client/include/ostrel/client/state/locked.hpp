// A locked part of the shared state: a value under its own reader-writer
// lock that remembers when a thread stopped on a fatal error while holding it
// for writing (the value may then be half-changed). Taking a lock so marked,
// or a lock request that the system reports as a deadlock or as too many
// readers, is a fatal error of the taking thread (ostrel::fatal: the handler
// chain runs, e.g. raising the quit flag, and the thread ends at its guard).
//
// Usage:
//   Locked<RenderTuning> effects("State::effects", RenderTuning{});
//   float s = effects.read()->bloom_strength;      // read lock, released at ;
//   { auto t = effects.write(); t->blur_level = 0.5f; }  // write lock
//
// The guards release the lock when they go out of scope. A write guard that
// is destroyed while its thread unwinds from a fatal error marks the lock
// before releasing it; a read guard never marks it.
#pragma once

#include <pthread.h>

#include <atomic>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace ostrel_client {

// A thread taking a part's lock while it already holds another's: both
// parts' names and whether each is (to be) held for writing.
struct LockNesting {
  std::string_view held;
  bool held_for_writing;
  std::string_view taken;
  bool taken_for_writing;
};

// Called on the taking thread, before it waits for the lock, once for every
// part lock that thread already holds. The client installs none (nullptr);
// tests install one to see which parts any thread holds together.
using LockNestingObserver = void (*)(const LockNesting&);
void set_lock_nesting_observer(LockNestingObserver observer);

// The lock itself, without the value.
class PartLock {
 public:
  explicit PartLock(std::string name);
  ~PartLock();
  PartLock(const PartLock&) = delete;
  PartLock& operator=(const PartLock&) = delete;

  // Each is a fatal error when the lock is marked, or when the system
  // refuses the request (deadlock, too many readers).
  void lock_shared();
  void lock();
  void unlock_shared();
  // `holder_stopping`: the writer is unwinding from a fatal error; the lock
  // is marked before it is released.
  void unlock(bool holder_stopping);

  bool is_poisoned() const { return poisoned_.load(); }
  const std::string& name() const { return name_; }

 private:
  [[noreturn]] void refuse(int code, const char* request);
  void check_not_poisoned_after_taking();

  pthread_rwlock_t rw_;
  std::atomic<bool> poisoned_{false};
  std::string name_;
};

template <class T>
class Locked {
 public:
  // `name` appears in the fatal-error messages ("State::orbit").
  Locked(std::string name, T value) : lock_(std::move(name)), value_(std::move(value)) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  class ReadGuard {
   public:
    explicit ReadGuard(const Locked& owner) : owner_(owner) { owner_.lock_.lock_shared(); }
    ~ReadGuard() { owner_.lock_.unlock_shared(); }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
    const T& operator*() const { return owner_.value_; }
    const T* operator->() const { return &owner_.value_; }

   private:
    const Locked& owner_;
  };

  class WriteGuard {
   public:
    explicit WriteGuard(const Locked& owner) : owner_(owner), unwinding_at_entry_(std::uncaught_exceptions()) {
      owner_.lock_.lock();
    }
    // More exceptions in flight than when the lock was taken: this thread is
    // unwinding through the guard (a fatal error stops it).
    ~WriteGuard() { owner_.lock_.unlock(std::uncaught_exceptions() > unwinding_at_entry_); }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
    T& operator*() const { return owner_.value_; }
    T* operator->() const { return &owner_.value_; }

   private:
    const Locked& owner_;
    int unwinding_at_entry_;
  };

  // Both are callable through a shared const handle: the lock makes the
  // access safe, as every thread holds the State the same way.
  ReadGuard read() const { return ReadGuard(*this); }
  WriteGuard write() const { return WriteGuard(*this); }

  bool is_poisoned() const { return lock_.is_poisoned(); }
  const std::string& name() const { return lock_.name(); }

 private:
  mutable PartLock lock_;
  mutable T value_;
};

}  // namespace ostrel_client
