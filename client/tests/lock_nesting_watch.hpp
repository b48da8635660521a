// Which State parts the threads of a test hold together: while a watch lives,
// every lock of a part taken by a thread that already holds another is
// noted as "<held> (<mode>) -> <taken> (<mode>)". The client permits two such
// pairs: the orbit read before the status write (the input loop), and the
// status write before the session (the network loop); every other part is
// held alone. One watch at a time.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "ostrel/client/state/locked.hpp"

namespace ostrel_client::testing_support {

class LockNestingWatch {
 public:
  LockNestingWatch() {
    {
      std::lock_guard lock(mutex());
      noted().clear();
    }
    set_lock_nesting_observer(&note);
  }
  ~LockNestingWatch() { set_lock_nesting_observer(nullptr); }
  LockNestingWatch(const LockNestingWatch&) = delete;
  LockNestingWatch& operator=(const LockNestingWatch&) = delete;

  // Every nesting seen so far, each once.
  std::set<std::string> seen() const {
    std::lock_guard lock(mutex());
    return noted();
  }

  static std::set<std::string> permitted() {
    return {"State::orbit (read) -> State::status (write)", "State::status (write) -> session (write)"};
  }

 private:
  static void note(const LockNesting& n) {
    std::string pair = std::string(n.held) + (n.held_for_writing ? " (write)" : " (read)") + " -> " +
                       std::string(n.taken) + (n.taken_for_writing ? " (write)" : " (read)");
    std::lock_guard lock(mutex());
    noted().insert(std::move(pair));
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::set<std::string>& noted() {
    static std::set<std::string> s;
    return s;
  }
};

}  // namespace ostrel_client::testing_support
