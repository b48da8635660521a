/*
 * Tests NameCache behaviour. A repeated name loads once and returns the same shared object. Failed
 * loads are not stored and are tried again. Keys compare as exact bytes. load_by_mesh_name keys
 * meshes by name alone, and the group only shapes the path. FakeLoader counts its calls, records
 * each path and returns a new int holding the call number, or an error while fail is set.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ostrel/render/assets/name_cache.hpp"

namespace ostrel_render::assets {
namespace {

using Loaded = ostrel::Result<std::shared_ptr<int>, std::string>;

struct FakeLoader {
  int calls = 0;
  bool fail = false;
  std::vector<std::filesystem::path> paths;
  // The default path lets the lambdas call it with no argument, and those calls record an empty
  // path.
  Loaded operator()(const std::filesystem::path& path = {}) {
    ++calls;
    paths.push_back(path);
    if (fail) return ostrel::Err{std::string("no such file")};
    // Holding the call number makes objects from separate loads differ.
    return std::make_shared<int>(calls);
  }
};

TEST(AssetCache, SecondRequestIsAHitSharingTheSameObject) {
  NameCache<std::shared_ptr<int>> cache;
  FakeLoader loader;
  auto a = cache.get_or_load("lawn_ao_BC4", [&] { return loader(); });
  auto b = cache.get_or_load("lawn_ao_BC4", [&] { return loader(); });
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok());
  // The second request must not reach the loader.
  EXPECT_EQ(loader.calls, 1);
  EXPECT_EQ(a.value().get(), b.value().get());
  EXPECT_EQ(cache.size(), 1u);
  // The cache and both callers hold the one object.
  EXPECT_EQ(a.value().use_count(), 3);
}

TEST(AssetCache, FailedLoadsAreNotCachedAndTheNextRequestTriesAgain) {
  NameCache<std::shared_ptr<int>> cache;
  FakeLoader loader;
  loader.fail = true;
  auto first = cache.get_or_load("sample_terrain", [&] { return loader(); });
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), "no such file");  // the loader's error, no context added
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.find("sample_terrain"), nullptr);
  loader.fail = false;  // the file appears
  auto second = cache.get_or_load("sample_terrain", [&] { return loader(); });
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(loader.calls, 2);
  EXPECT_EQ(cache.size(), 1u);
}

TEST(AssetCache, KeysAreCaseSensitiveBytes) {
  NameCache<std::shared_ptr<int>> cache;
  FakeLoader loader;
  for (const char* name : {"Planewalker", "planewalker", "Planewalker ", "Planewalker"})
    ASSERT_TRUE(cache.get_or_load(name, [&] { return loader(); }).ok());
  EXPECT_EQ(loader.calls, 3);
  EXPECT_EQ(cache.size(), 3u);
}

TEST(AssetCache, MeshesAreKeyedByNameAloneTheGroupOnlyBuildsThePath) {
  NameCache<std::shared_ptr<int>> cache;
  FakeLoader loader;
  auto first = load_by_mesh_name(cache, "assets", "cubemap", "cubemap", loader);
  // The group differs but the name matches, so this is a hit and no path is built.
  auto second = load_by_mesh_name(cache, "assets", "other", "cubemap", loader);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(first.value().get(), second.value().get());
  ASSERT_EQ(loader.paths.size(), 1u);
  // The one path comes from the first call, laid out as base/meshes/group/name.mesh.
  EXPECT_EQ(loader.paths[0], "assets/meshes/cubemap/cubemap.mesh");

  auto third = load_by_mesh_name(cache, "assets", "graybox", "cube_graybox", loader);
  ASSERT_TRUE(third.ok());
  // A new name gives a new object, and its path uses its own group.
  EXPECT_NE(third.value().get(), first.value().get());
  EXPECT_EQ(loader.paths.back(), "assets/meshes/graybox/cube_graybox.mesh");
}

}  // namespace
}  // namespace ostrel_render::assets
