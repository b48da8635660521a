/*
 * On a fatal error, sets the shared quit flag and then passes the error on to the handler that was
 * installed before this one. install_quit_on_panic takes that earlier handler and chains it behind
 * the flag store.
 */
#include "ostrel/client/quit_on_panic.hpp"

#include "ostrel/client/state/state.hpp"

namespace ostrel_client {

void QuitOnPanic::operator()(const ostrel::FatalInfo& info) const {
  state_->quit->store(true);
  previous_(info);
}

void install_quit_on_panic(std::shared_ptr<const State> state) {
  ostrel::set_fatal_handler(QuitOnPanic(std::move(state), ostrel::take_fatal_handler()));
}

}  // namespace ostrel_client
