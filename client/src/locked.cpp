/*
 * Wraps a POSIX read-write lock with a name that appears in every fatal message. Any failure to
 * create or take the lock is fatal, and a writer that stops on a fatal error marks the lock
 * poisoned so that every later taker fails too.
 */
#include "ostrel/client/locked.hpp"

#include <cerrno>
#include <cstring>

#include "ostrel/base/fatal.hpp"

namespace ostrel_client {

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

// Runs only once the lock is held, and releases it before the fatal call so that the failing path
// does not keep it.
void PartLock::check_not_poisoned_after_taking() {
  if (poisoned_.load()) {
    pthread_rwlock_unlock(&rw_);
    ostrel::fatal(name_ + ": lock poisoned: a thread stopped on a fatal error while writing it");
  }
}

void PartLock::lock_shared() {
  if (int rc = pthread_rwlock_rdlock(&rw_); rc != 0) refuse(rc, "read");
  check_not_poisoned_after_taking();
}

void PartLock::lock() {
  if (int rc = pthread_rwlock_wrlock(&rw_); rc != 0) refuse(rc, "write");
  check_not_poisoned_after_taking();
}

void PartLock::unlock_shared() { pthread_rwlock_unlock(&rw_); }

// With holder_stopping, the flag is set before the release, so the next thread to take the lock
// already sees it poisoned.
void PartLock::unlock(bool holder_stopping) {
  if (holder_stopping) poisoned_.store(true);
  pthread_rwlock_unlock(&rw_);
}

}  // namespace ostrel_client
