// The cache protocol every asset loader follows: a name is loaded once, its
// value kept and copies of it handed out; a failed load leaves nothing
// behind, so the next request for the name tries the whole load again.
// Entries are never removed or replaced.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ostrel/base/result.hpp"
#include "ostrel/render/assets/paths.hpp"

namespace ostrel_render::assets {

template <class V>
class NameCache {
 public:
  // Hit: a copy of the cached value, `load` not called. Miss: `load()`, a
  // Result<V, E>; on success a copy is kept under the name.
  template <class Load>
  auto get_or_load(std::string_view name, Load&& load) -> decltype(load()) {
    if (auto it = map_.find(name); it != map_.end()) return V(it->second);
    auto loaded = std::forward<Load>(load)();
    if (loaded.ok()) map_.emplace(std::string(name), V(loaded.value()));
    return loaded;
  }

  // Keys are compared byte for byte (case-sensitive).
  const V* find(std::string_view name) const {
    auto it = map_.find(name);
    return it == map_.end() ? nullptr : &it->second;
  }
  size_t size() const { return map_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, V, Hash, std::equal_to<>> map_;
};

// The mesh cache's rule: the key is the mesh name alone; the group only
// builds the path on a miss. `load(path)` gives Result<V, E>.
template <class V, class Load>
auto load_by_mesh_name(NameCache<V>& cache, const std::filesystem::path& asset_path, std::string_view group,
                       std::string_view name, Load&& load) {
  return cache.get_or_load(name, [&] { return std::forward<Load>(load)(mesh_path(asset_path, group, name)); });
}

}  // namespace ostrel_render::assets
