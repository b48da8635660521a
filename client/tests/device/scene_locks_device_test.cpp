// Graphics set-up and the nine plug-ins' updates on a real renderer (the
// test rig's lavapipe, validation layer on), watched for State parts held
// together: the graphics thread takes every part alone, one after the other.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ground_rig.hpp"
#include "lock_nesting_watch.hpp"
#include "ostrel/client/graphics.hpp"
#include "rig_common.hpp"

namespace ostrel_client {
namespace {

using ground_testing::GroundRig;
using ground_testing::RigOptions;

TEST(SceneLocks, GraphicsSetUpAndEveryUpdateHoldOneStatePartAtATime) {
  // The renderer alone, then the whole scene as the graphics thread builds
  // it; small, so that the statistics overlay's first publication (after 60
  // frames) comes soon.
  RigOptions options;
  options.width = 96;
  options.height = 96;
  options.with_plugins = false;
  std::string error;
  std::unique_ptr<GroundRig> rig = GroundRig::create(options, error);
  ASSERT_TRUE(rig) << error;

  testing_support::LockNestingWatch nesting;
  const ClientConfig config = device_testing::client_config(options.width, options.height);
  auto added = graphics::add_scene(rig->renderer(), config, rig->shared_state());
  ASSERT_TRUE(added.ok()) << error_report_text(added.error());
  auto ran = rig->run_frames(62);
  EXPECT_TRUE(ran.ok()) << ran.error().display();

  EXPECT_EQ(nesting.seen(), std::set<std::string>{});
  // The statistics overlay has published (reading the status, then writing
  // the text): none of its lines is blank any more.
  for (const auto& [id, line] : rig->state().ui_text.read()->lines) EXPECT_NE(line.text, " ") << "line " << id;
  const auto warnings = rig->render_warnings();
  rig.reset();
  for (const std::string& w : warnings) ADD_FAILURE() << "render library: " << w;
}

}  // namespace
}  // namespace ostrel_client
