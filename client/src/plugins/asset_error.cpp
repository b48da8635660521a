/*
 * Wraps a render error as the cause of a new message-kind render error, keeps the original
 * backtrace, and returns the result as a ClientError.
 */
#include "ostrel/client/plugins/asset_error.hpp"

#include <memory>

namespace ostrel_client {

ClientError render_error_with_context(ostrel_render::RenderError error, std::string what) {
  ostrel::BacktracePtr backtrace = error.chain().backtrace;
  ostrel::ErrorChain chain{std::make_unique<ostrel_render::RenderError>(std::move(error)), std::move(backtrace)};
  return ClientError(ostrel_render::RenderError(ostrel_render::RenderErrorKind::msg(std::move(what)), std::move(chain)));
}

}  // namespace ostrel_client
