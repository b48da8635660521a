/*
 * Translates DDS pixel-format codes into Vulkan formats. The kRows table pairs each supported DXGI
 * code with a printable name and a VkFormat. from_dxgi searches only that table. dxgi_name
 * searches it and then kOtherNames, so unmapped codes still appear by name in logs. Legacy D3D
 * formats go through from_d3d, which knows two 8-bit layouts and pairs each with a component
 * swizzle. Every other format yields std::nullopt, and the caller decides how to fail.
 */
#include "ostrel/render/assets/format.hpp"

#include "ostrel/base/log.hpp"

namespace ostrel_render::format {
namespace {

// Log target passed to every trace in this file.
constexpr const char* kTarget = "ostrel_render::format";

// One supported format: the DXGI code as stored in a file, its name for logs, and the Vulkan
// format the image is created with.
struct Row {
  uint32_t dxgi;
  const char* name;
  VkFormat vk;
};

// Searched linearly by dxgi, and the first match wins, so a duplicate code would hide every later
// row with that code.
constexpr Row kRows[] = {
    {2, "R32G32B32A32_FLOAT", VK_FORMAT_R32G32B32A32_SFLOAT},
    {3, "R32G32B32A32_UINT", VK_FORMAT_R32G32B32A32_UINT},
    {4, "R32G32B32A32_SINT", VK_FORMAT_R32G32B32A32_SINT},
    {6, "R32G32B32_FLOAT", VK_FORMAT_R32G32B32_SFLOAT},
    {7, "R32G32B32_UINT", VK_FORMAT_R32G32B32_UINT},
    {8, "R32G32B32_SINT", VK_FORMAT_R32G32B32_SINT},
    {10, "R16G16B16A16_FLOAT", VK_FORMAT_R16G16B16A16_SFLOAT},
    {11, "R16G16B16A16_UNORM", VK_FORMAT_R16G16B16A16_UNORM},
    {12, "R16G16B16A16_UINT", VK_FORMAT_R16G16B16A16_UINT},
    {13, "R16G16B16A16_SNORM", VK_FORMAT_R16G16B16A16_SNORM},
    {14, "R16G16B16A16_SINT", VK_FORMAT_R16G16B16A16_SINT},
    {16, "R32G32_FLOAT", VK_FORMAT_R32G32_SFLOAT},
    {17, "R32G32_UINT", VK_FORMAT_R32G32_UINT},
    {18, "R32G32_SINT", VK_FORMAT_R32G32_SINT},
    {20, "D32_FLOAT_S8X24_UINT", VK_FORMAT_D32_SFLOAT_S8_UINT},
    {28, "R8G8B8A8_UNORM", VK_FORMAT_R8G8B8A8_UNORM},
    {29, "R8G8B8A8_UNORM_SRGB", VK_FORMAT_R8G8B8A8_SRGB},
    {30, "R8G8B8A8_UINT", VK_FORMAT_R8G8B8A8_UINT},
    {31, "R8G8B8A8_SNORM", VK_FORMAT_R8G8B8A8_SNORM},
    {32, "R8G8B8A8_SINT", VK_FORMAT_R8G8B8A8_SINT},
    {34, "R16G16_FLOAT", VK_FORMAT_R16G16_SFLOAT},
    {35, "R16G16_UNORM", VK_FORMAT_R16G16_UNORM},
    {36, "R16G16_UINT", VK_FORMAT_R16G16_UINT},
    {37, "R16G16_SNORM", VK_FORMAT_R16G16_SNORM},
    {38, "R16G16_SINT", VK_FORMAT_R16G16_SINT},
    {40, "D32_FLOAT", VK_FORMAT_D32_SFLOAT},
    {41, "R32_FLOAT", VK_FORMAT_R32_SFLOAT},
    {42, "R32_UINT", VK_FORMAT_R32_UINT},
    {43, "R32_SINT", VK_FORMAT_R32_SINT},
    {45, "D24_UNORM_S8_UINT", VK_FORMAT_D24_UNORM_S8_UINT},
    {49, "R8G8_UNORM", VK_FORMAT_R8G8_UNORM},
    {50, "R8G8_UINT", VK_FORMAT_R8G8_UINT},
    {51, "R8G8_SNORM", VK_FORMAT_R8G8_SNORM},
    {52, "R8G8_SINT", VK_FORMAT_R8G8_SINT},
    {54, "R16_FLOAT", VK_FORMAT_R16_SFLOAT},
    {55, "D16_UNORM", VK_FORMAT_D16_UNORM},
    {56, "R16_UNORM", VK_FORMAT_R16_UNORM},
    {57, "R16_UINT", VK_FORMAT_R16_UINT},
    {58, "R16_SNORM", VK_FORMAT_R16_SNORM},
    {59, "R16_SINT", VK_FORMAT_R16_SINT},
    {61, "R8_UNORM", VK_FORMAT_R8_UNORM},
    {62, "R8_UINT", VK_FORMAT_R8_UINT},
    {63, "R8_SNORM", VK_FORMAT_R8_SNORM},
    {64, "R8_SINT", VK_FORMAT_R8_SINT},
    {71, "BC1_UNORM", VK_FORMAT_BC1_RGB_UNORM_BLOCK},
    {72, "BC1_UNORM_SRGB", VK_FORMAT_BC1_RGB_SRGB_BLOCK},
    {74, "BC2_UNORM", VK_FORMAT_BC2_UNORM_BLOCK},
    {75, "BC2_UNORM_SRGB", VK_FORMAT_BC2_SRGB_BLOCK},
    {77, "BC3_UNORM", VK_FORMAT_BC3_UNORM_BLOCK},
    {78, "BC3_UNORM_SRGB", VK_FORMAT_BC3_SRGB_BLOCK},
    {80, "BC4_UNORM", VK_FORMAT_BC4_UNORM_BLOCK},
    {81, "BC4_SNORM", VK_FORMAT_BC4_SNORM_BLOCK},
    {83, "BC5_UNORM", VK_FORMAT_BC5_UNORM_BLOCK},
    {84, "BC5_SNORM", VK_FORMAT_BC5_SNORM_BLOCK},
    {85, "B5G6R5_UNORM", VK_FORMAT_R5G6B5_UNORM_PACK16},
    {86, "B5G5R5A1_UNORM", VK_FORMAT_A1R5G5B5_UNORM_PACK16},
    {87, "B8G8R8A8_UNORM", VK_FORMAT_B8G8R8A8_UNORM},
    {91, "B8G8R8A8_UNORM_SRGB", VK_FORMAT_B8G8R8A8_SRGB},
    {95, "BC6H_UF16", VK_FORMAT_BC6H_UFLOAT_BLOCK},
    {96, "BC6H_SF16", VK_FORMAT_BC6H_SFLOAT_BLOCK},
    {98, "BC7_UNORM", VK_FORMAT_BC7_UNORM_BLOCK},
    {99, "BC7_UNORM_SRGB", VK_FORMAT_BC7_SRGB_BLOCK},
};
// The build fails if a row is added or dropped without updating this count.
static_assert(std::size(kRows) == 62);

// Names of formats we do not map but that files commonly carry.
struct NameRow {
  uint32_t dxgi;
  const char* name;
};
// Consulted only by dxgi_name, after kRows, so these codes print by name while from_dxgi still
// returns nullopt for them.
constexpr NameRow kOtherNames[] = {
    {0, "UNKNOWN"}, {1, "R32G32B32A32_TYPELESS"}, {5, "R32G32B32_TYPELESS"}, {9, "R16G16B16A16_TYPELESS"},
    {15, "R32G32_TYPELESS"}, {19, "R32G8X24_TYPELESS"}, {23, "R10G10B10A2_TYPELESS"}, {24, "R10G10B10A2_UNORM"},
    {25, "R10G10B10A2_UINT"}, {26, "R11G11B10_FLOAT"}, {27, "R8G8B8A8_TYPELESS"}, {33, "R16G16_TYPELESS"},
    {39, "R32_TYPELESS"}, {44, "R24G8_TYPELESS"}, {48, "R8G8_TYPELESS"}, {53, "R16_TYPELESS"},
    {60, "R8_TYPELESS"}, {65, "A8_UNORM"}, {67, "R9G9B9E5_SHAREDEXP"}, {70, "BC1_TYPELESS"},
    {73, "BC2_TYPELESS"}, {76, "BC3_TYPELESS"}, {79, "BC4_TYPELESS"}, {82, "BC5_TYPELESS"},
    {88, "B8G8R8X8_UNORM"}, {90, "B8G8R8A8_TYPELESS"}, {92, "B8G8R8X8_TYPELESS"}, {93, "B8G8R8X8_UNORM_SRGB"},
    {94, "BC6H_TYPELESS"}, {97, "BC7_TYPELESS"}, {115, "B4G4R4A4_UNORM"},
};

// Leaves every channel where the format puts it; A8B8G8R8 uses it unchanged.
constexpr VkComponentMapping kIdentity{VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                                       VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};

}  // namespace

// Returns the name from whichever table holds f, otherwise a generic label: 100 becomes
// "DXGI_FORMAT(100)". It never fails, so any log message can use it.
std::string dxgi_name(uint32_t f) {
  for (const Row& r : kRows)
    if (r.dxgi == f) return r.name;
  for (const NameRow& r : kOtherNames)
    if (r.dxgi == f) return r.name;
  return "DXGI_FORMAT(" + std::to_string(f) + ")";
}

// Returns a Vulkan format only for codes in kRows; a code listed only in kOtherNames, such as 0
// for UNKNOWN, gives nullopt.
std::optional<VkFormat> from_dxgi(uint32_t f) {
  OSTREL_TRACE(kTarget, "Looking to match format ", dxgi_name(f));
  for (const Row& r : kRows)
    if (r.dxgi == f) return r.vk;
  return std::nullopt;
}

std::optional<Mapped> from_d3d(dds::D3DFormat f) {
  OSTREL_TRACE(kTarget, "Looking to match format ", dds::d3d_format_name(f));
  // Both handled layouts land on VK_FORMAT_R8G8B8A8_SRGB and so are sampled as sRGB; they differ
  // only in the swizzle.
  switch (f) {
    case dds::D3DFormat::A8B8G8R8:
      return Mapped{VK_FORMAT_R8G8B8A8_SRGB, kIdentity};
    case dds::D3DFormat::A8R8G8B8:
      // Bytes in memory are B, G, R, A: read them as RGBA and swap back.
      return Mapped{VK_FORMAT_R8G8B8A8_SRGB, {VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_IDENTITY,
                                              VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_IDENTITY}};
    // Any other legacy format counts as unmapped, and the caller turns that into its own error.
    default:
      return std::nullopt;
  }
}

}  // namespace ostrel_render::format
