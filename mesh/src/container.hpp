// The header checks of load_mesh_file on bytes already in memory, shared by
// the loader, its tests and the fuzz target.
#pragma once

#include <cstdint>
#include <span>

#include "ostrel/mesh/loader.hpp"

namespace ostrel_mesh {

ostrel::Result<MeshFile, MeshError> parse_mesh_file(std::span<const uint8_t> file);

}  // namespace ostrel_mesh
