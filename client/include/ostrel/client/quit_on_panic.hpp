// The process-wide fatal-error handler installed by main once the State
// exists: a fatal error on any thread first raises State::quit, so that the
// input loop, the frame loop and (through the Shutdown packet) the network
// loop all stop, and then hands the same information to the handler that was
// installed before (which writes the standard report). It may run several
// times, from several threads, and stays installed until the process ends.
#pragma once

#include <memory>

#include "ostrel/base/fatal.hpp"

namespace ostrel_client {

class State;

class QuitOnPanic {
 public:
  QuitOnPanic(std::shared_ptr<const State> state, ostrel::FatalHandler previous)
      : state_(std::move(state)), previous_(std::move(previous)) {}
  void operator()(const ostrel::FatalInfo& info) const;

 private:
  std::shared_ptr<const State> state_;
  ostrel::FatalHandler previous_;
};

// Takes the installed handler and installs quit_on_panic in front of it.
void install_quit_on_panic(std::shared_ptr<const State> state);

}  // namespace ostrel_client
