// Errors of the plug-in constructors: a failing render-library call becomes
// a ClientError of kind Render carrying a RenderError whose text names the
// asset or object that could not be made ("Unable to load texture
// \"lawn_albedo_BC7\""), with the render library's own error as its cause.
// The library's errors alone often do not say which file they were about
// (a missing file is just "No such file or directory").
#pragma once

#include <string>
#include <utility>

#include "ostrel/client/error.hpp"
#include "ostrel/render/error.hpp"

namespace ostrel_client {

// `what` is the context text; the result keeps the wrapped error's
// backtrace.
ClientError render_error_with_context(ostrel_render::RenderError error, std::string what);

// Unwraps a render result, returning the wrapped error from the enclosing
// function (whose result type must accept a ClientError).
#define OSTREL_TRY_RENDER(expr, what)                                                              \
  ({                                                                                               \
    auto ostrel_try_render_result_ = (expr);                                                       \
    if (!ostrel_try_render_result_.ok())                                                           \
      return ::ostrel::Err{::ostrel_client::render_error_with_context(                             \
          std::move(ostrel_try_render_result_).error(), (what))};                                  \
    std::move(ostrel_try_render_result_).value();                                                  \
  })

}  // namespace ostrel_client
