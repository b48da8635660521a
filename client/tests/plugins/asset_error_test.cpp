/*
 * Checks that OSTREL_TRY_RENDER hands a render success through unchanged and turns a render
 * failure into a Render-kind client error whose own message names the asset, with the original I/O
 * error kept below it as the cause.
 */
#include "ostrel/client/plugins/asset_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace ostrel_client {
namespace {

// The render result is built in a lambda so that both branches, ENOENT wrapped in a RenderError or
// the value 7, reach the macro the same way.
ClientResult<int> load(bool fail) {
  auto result = [&]() -> ostrel_render::RenderResult<int> {
    if (fail) return ostrel::Err{ostrel_render::RenderError(ostrel::IoError::from_errno(ENOENT))};
    return 7;
  }();
  return OSTREL_TRY_RENDER(std::move(result), "Unable to load texture \"lawn_albedo_BC7\"");
}

TEST(PluginAssetError, RenderKindNamingTheAssetWithTheCauseBelow) {
  EXPECT_EQ(load(false).value(), 7);
  const ClientResult<int> failed = load(true);
  ASSERT_FALSE(failed.ok());
  const ClientError& e = failed.error();
  ASSERT_EQ(e.kind().tag(), ClientErrorKind::Tag::Render);
  EXPECT_EQ(e.kind().render_kind()->tag(), ostrel_render::RenderErrorKind::Tag::Msg);
  // The report prints the added context first and each cause on its own line after it.
  EXPECT_EQ(error_report_text(e),
            "error: Unable to load texture \"lawn_albedo_BC7\"\n"
            "caused by: No such file or directory (os error 2)\n");
}

}  // namespace
}  // namespace ostrel_client
