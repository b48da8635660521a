// Readable names of Vulkan enumerations for log records and rejection texts.
// The tables follow the Vulkan headers; values outside them print as numbers.
#include "ostrel/render/setup/names.hpp"

#include <cstdio>
#include <string>

namespace ostrel_render {

// Returns the format's enumerator name without the VK_FORMAT_ prefix, so R8G8B8A8_SRGB for its
// value 43.
std::string vk_format_name(VkFormat format) {
  // Switching on a 64-bit cast lets the cases hold the large extension values, and it prints any
  // value, negative ones included, through the same default.
  switch (static_cast<int64_t>(format)) {
    // The core formats run densely from 0 upward, one case per value.
    case 0: return "UNDEFINED";
    case 1: return "R4G4_UNORM_PACK8";
    case 2: return "R4G4B4A4_UNORM_PACK16";
    case 3: return "B4G4R4A4_UNORM_PACK16";
    case 4: return "R5G6B5_UNORM_PACK16";
    case 5: return "B5G6R5_UNORM_PACK16";
    case 6: return "R5G5B5A1_UNORM_PACK16";
    case 7: return "B5G5R5A1_UNORM_PACK16";
    case 8: return "A1R5G5B5_UNORM_PACK16";
    case 9: return "R8_UNORM";
    case 10: return "R8_SNORM";
    case 11: return "R8_USCALED";
    case 12: return "R8_SSCALED";
    case 13: return "R8_UINT";
    case 14: return "R8_SINT";
    case 15: return "R8_SRGB";
    case 16: return "R8G8_UNORM";
    case 17: return "R8G8_SNORM";
    case 18: return "R8G8_USCALED";
    case 19: return "R8G8_SSCALED";
    case 20: return "R8G8_UINT";
    case 21: return "R8G8_SINT";
    case 22: return "R8G8_SRGB";
    case 23: return "R8G8B8_UNORM";
    case 24: return "R8G8B8_SNORM";
    case 25: return "R8G8B8_USCALED";
    case 26: return "R8G8B8_SSCALED";
    case 27: return "R8G8B8_UINT";
    case 28: return "R8G8B8_SINT";
    case 29: return "R8G8B8_SRGB";
    case 30: return "B8G8R8_UNORM";
    case 31: return "B8G8R8_SNORM";
    case 32: return "B8G8R8_USCALED";
    case 33: return "B8G8R8_SSCALED";
    case 34: return "B8G8R8_UINT";
    case 35: return "B8G8R8_SINT";
    case 36: return "B8G8R8_SRGB";
    case 37: return "R8G8B8A8_UNORM";
    case 38: return "R8G8B8A8_SNORM";
    case 39: return "R8G8B8A8_USCALED";
    case 40: return "R8G8B8A8_SSCALED";
    case 41: return "R8G8B8A8_UINT";
    case 42: return "R8G8B8A8_SINT";
    case 43: return "R8G8B8A8_SRGB";
    case 44: return "B8G8R8A8_UNORM";
    case 45: return "B8G8R8A8_SNORM";
    case 46: return "B8G8R8A8_USCALED";
    case 47: return "B8G8R8A8_SSCALED";
    case 48: return "B8G8R8A8_UINT";
    case 49: return "B8G8R8A8_SINT";
    case 50: return "B8G8R8A8_SRGB";
    case 51: return "A8B8G8R8_UNORM_PACK32";
    case 52: return "A8B8G8R8_SNORM_PACK32";
    case 53: return "A8B8G8R8_USCALED_PACK32";
    case 54: return "A8B8G8R8_SSCALED_PACK32";
    case 55: return "A8B8G8R8_UINT_PACK32";
    case 56: return "A8B8G8R8_SINT_PACK32";
    case 57: return "A8B8G8R8_SRGB_PACK32";
    case 58: return "A2R10G10B10_UNORM_PACK32";
    case 59: return "A2R10G10B10_SNORM_PACK32";
    case 60: return "A2R10G10B10_USCALED_PACK32";
    case 61: return "A2R10G10B10_SSCALED_PACK32";
    case 62: return "A2R10G10B10_UINT_PACK32";
    case 63: return "A2R10G10B10_SINT_PACK32";
    case 64: return "A2B10G10R10_UNORM_PACK32";
    case 65: return "A2B10G10R10_SNORM_PACK32";
    case 66: return "A2B10G10R10_USCALED_PACK32";
    case 67: return "A2B10G10R10_SSCALED_PACK32";
    case 68: return "A2B10G10R10_UINT_PACK32";
    case 69: return "A2B10G10R10_SINT_PACK32";
    case 70: return "R16_UNORM";
    case 71: return "R16_SNORM";
    case 72: return "R16_USCALED";
    case 73: return "R16_SSCALED";
    case 74: return "R16_UINT";
    case 75: return "R16_SINT";
    case 76: return "R16_SFLOAT";
    case 77: return "R16G16_UNORM";
    case 78: return "R16G16_SNORM";
    case 79: return "R16G16_USCALED";
    case 80: return "R16G16_SSCALED";
    case 81: return "R16G16_UINT";
    case 82: return "R16G16_SINT";
    case 83: return "R16G16_SFLOAT";
    case 84: return "R16G16B16_UNORM";
    case 85: return "R16G16B16_SNORM";
    case 86: return "R16G16B16_USCALED";
    case 87: return "R16G16B16_SSCALED";
    case 88: return "R16G16B16_UINT";
    case 89: return "R16G16B16_SINT";
    case 90: return "R16G16B16_SFLOAT";
    case 91: return "R16G16B16A16_UNORM";
    case 92: return "R16G16B16A16_SNORM";
    case 93: return "R16G16B16A16_USCALED";
    case 94: return "R16G16B16A16_SSCALED";
    case 95: return "R16G16B16A16_UINT";
    case 96: return "R16G16B16A16_SINT";
    case 97: return "R16G16B16A16_SFLOAT";
    case 98: return "R32_UINT";
    case 99: return "R32_SINT";
    case 100: return "R32_SFLOAT";
    case 101: return "R32G32_UINT";
    case 102: return "R32G32_SINT";
    case 103: return "R32G32_SFLOAT";
    case 104: return "R32G32B32_UINT";
    case 105: return "R32G32B32_SINT";
    case 106: return "R32G32B32_SFLOAT";
    case 107: return "R32G32B32A32_UINT";
    case 108: return "R32G32B32A32_SINT";
    case 109: return "R32G32B32A32_SFLOAT";
    case 110: return "R64_UINT";
    case 111: return "R64_SINT";
    case 112: return "R64_SFLOAT";
    case 113: return "R64G64_UINT";
    case 114: return "R64G64_SINT";
    case 115: return "R64G64_SFLOAT";
    case 116: return "R64G64B64_UINT";
    case 117: return "R64G64B64_SINT";
    case 118: return "R64G64B64_SFLOAT";
    case 119: return "R64G64B64A64_UINT";
    case 120: return "R64G64B64A64_SINT";
    case 121: return "R64G64B64A64_SFLOAT";
    case 122: return "B10G11R11_UFLOAT_PACK32";
    case 123: return "E5B9G9R9_UFLOAT_PACK32";
    case 124: return "D16_UNORM";
    case 125: return "X8_D24_UNORM_PACK32";
    case 126: return "D32_SFLOAT";
    case 127: return "S8_UINT";
    case 128: return "D16_UNORM_S8_UINT";
    case 129: return "D24_UNORM_S8_UINT";
    case 130: return "D32_SFLOAT_S8_UINT";
    case 131: return "BC1_RGB_UNORM_BLOCK";
    case 132: return "BC1_RGB_SRGB_BLOCK";
    case 133: return "BC1_RGBA_UNORM_BLOCK";
    case 134: return "BC1_RGBA_SRGB_BLOCK";
    case 135: return "BC2_UNORM_BLOCK";
    case 136: return "BC2_SRGB_BLOCK";
    case 137: return "BC3_UNORM_BLOCK";
    case 138: return "BC3_SRGB_BLOCK";
    case 139: return "BC4_UNORM_BLOCK";
    case 140: return "BC4_SNORM_BLOCK";
    case 141: return "BC5_UNORM_BLOCK";
    case 142: return "BC5_SNORM_BLOCK";
    case 143: return "BC6H_UFLOAT_BLOCK";
    case 144: return "BC6H_SFLOAT_BLOCK";
    case 145: return "BC7_UNORM_BLOCK";
    case 146: return "BC7_SRGB_BLOCK";
    case 147: return "ETC2_R8G8B8_UNORM_BLOCK";
    case 148: return "ETC2_R8G8B8_SRGB_BLOCK";
    case 149: return "ETC2_R8G8B8A1_UNORM_BLOCK";
    case 150: return "ETC2_R8G8B8A1_SRGB_BLOCK";
    case 151: return "ETC2_R8G8B8A8_UNORM_BLOCK";
    case 152: return "ETC2_R8G8B8A8_SRGB_BLOCK";
    case 153: return "EAC_R11_UNORM_BLOCK";
    case 154: return "EAC_R11_SNORM_BLOCK";
    case 155: return "EAC_R11G11_UNORM_BLOCK";
    case 156: return "EAC_R11G11_SNORM_BLOCK";
    case 157: return "ASTC_4x4_UNORM_BLOCK";
    case 158: return "ASTC_4x4_SRGB_BLOCK";
    case 159: return "ASTC_5x4_UNORM_BLOCK";
    case 160: return "ASTC_5x4_SRGB_BLOCK";
    case 161: return "ASTC_5x5_UNORM_BLOCK";
    case 162: return "ASTC_5x5_SRGB_BLOCK";
    case 163: return "ASTC_6x5_UNORM_BLOCK";
    case 164: return "ASTC_6x5_SRGB_BLOCK";
    case 165: return "ASTC_6x6_UNORM_BLOCK";
    case 166: return "ASTC_6x6_SRGB_BLOCK";
    case 167: return "ASTC_8x5_UNORM_BLOCK";
    case 168: return "ASTC_8x5_SRGB_BLOCK";
    case 169: return "ASTC_8x6_UNORM_BLOCK";
    case 170: return "ASTC_8x6_SRGB_BLOCK";
    case 171: return "ASTC_8x8_UNORM_BLOCK";
    case 172: return "ASTC_8x8_SRGB_BLOCK";
    case 173: return "ASTC_10x5_UNORM_BLOCK";
    case 174: return "ASTC_10x5_SRGB_BLOCK";
    case 175: return "ASTC_10x6_UNORM_BLOCK";
    case 176: return "ASTC_10x6_SRGB_BLOCK";
    case 177: return "ASTC_10x8_UNORM_BLOCK";
    case 178: return "ASTC_10x8_SRGB_BLOCK";
    case 179: return "ASTC_10x10_UNORM_BLOCK";
    case 180: return "ASTC_10x10_SRGB_BLOCK";
    case 181: return "ASTC_12x10_UNORM_BLOCK";
    case 182: return "ASTC_12x10_SRGB_BLOCK";
    case 183: return "ASTC_12x12_UNORM_BLOCK";
    case 184: return "ASTC_12x12_SRGB_BLOCK";
    // The extension formats are numbered far above the core range and in separate blocks, so the
    // lookup is a switch rather than an index into an array.
    case 1000156000: return "G8B8G8R8_422_UNORM";
    case 1000156001: return "B8G8R8G8_422_UNORM";
    case 1000156002: return "G8_B8_R8_3PLANE_420_UNORM";
    case 1000156003: return "G8_B8R8_2PLANE_420_UNORM";
    case 1000156004: return "G8_B8_R8_3PLANE_422_UNORM";
    case 1000156005: return "G8_B8R8_2PLANE_422_UNORM";
    case 1000156006: return "G8_B8_R8_3PLANE_444_UNORM";
    case 1000156007: return "R10X6_UNORM_PACK16";
    case 1000156008: return "R10X6G10X6_UNORM_2PACK16";
    case 1000156009: return "R10X6G10X6B10X6A10X6_UNORM_4PACK16";
    case 1000156010: return "G10X6B10X6G10X6R10X6_422_UNORM_4PACK16";
    case 1000156011: return "B10X6G10X6R10X6G10X6_422_UNORM_4PACK16";
    case 1000156012: return "G10X6_B10X6_R10X6_3PLANE_420_UNORM_3PACK16";
    case 1000156013: return "G10X6_B10X6R10X6_2PLANE_420_UNORM_3PACK16";
    case 1000156014: return "G10X6_B10X6_R10X6_3PLANE_422_UNORM_3PACK16";
    case 1000156015: return "G10X6_B10X6R10X6_2PLANE_422_UNORM_3PACK16";
    case 1000156016: return "G10X6_B10X6_R10X6_3PLANE_444_UNORM_3PACK16";
    case 1000156017: return "R12X4_UNORM_PACK16";
    case 1000156018: return "R12X4G12X4_UNORM_2PACK16";
    case 1000156019: return "R12X4G12X4B12X4A12X4_UNORM_4PACK16";
    case 1000156020: return "G12X4B12X4G12X4R12X4_422_UNORM_4PACK16";
    case 1000156021: return "B12X4G12X4R12X4G12X4_422_UNORM_4PACK16";
    case 1000156022: return "G12X4_B12X4_R12X4_3PLANE_420_UNORM_3PACK16";
    case 1000156023: return "G12X4_B12X4R12X4_2PLANE_420_UNORM_3PACK16";
    case 1000156024: return "G12X4_B12X4_R12X4_3PLANE_422_UNORM_3PACK16";
    case 1000156025: return "G12X4_B12X4R12X4_2PLANE_422_UNORM_3PACK16";
    case 1000156026: return "G12X4_B12X4_R12X4_3PLANE_444_UNORM_3PACK16";
    case 1000156027: return "G16B16G16R16_422_UNORM";
    case 1000156028: return "B16G16R16G16_422_UNORM";
    case 1000156029: return "G16_B16_R16_3PLANE_420_UNORM";
    case 1000156030: return "G16_B16R16_2PLANE_420_UNORM";
    case 1000156031: return "G16_B16_R16_3PLANE_422_UNORM";
    case 1000156032: return "G16_B16R16_2PLANE_422_UNORM";
    case 1000156033: return "G16_B16_R16_3PLANE_444_UNORM";
    // Each further block starts from its own base value, and cases are matched by value, so the
    // order of the blocks in the switch does not matter.
    case 1000330000: return "G8_B8R8_2PLANE_444_UNORM";
    case 1000330001: return "G10X6_B10X6R10X6_2PLANE_444_UNORM_3PACK16";
    case 1000330002: return "G12X4_B12X4R12X4_2PLANE_444_UNORM_3PACK16";
    case 1000330003: return "G16_B16R16_2PLANE_444_UNORM";
    case 1000340000: return "A4R4G4B4_UNORM_PACK16";
    case 1000340001: return "A4B4G4R4_UNORM_PACK16";
    case 1000066000: return "ASTC_4x4_SFLOAT_BLOCK";
    case 1000066001: return "ASTC_5x4_SFLOAT_BLOCK";
    case 1000066002: return "ASTC_5x5_SFLOAT_BLOCK";
    case 1000066003: return "ASTC_6x5_SFLOAT_BLOCK";
    case 1000066004: return "ASTC_6x6_SFLOAT_BLOCK";
    case 1000066005: return "ASTC_8x5_SFLOAT_BLOCK";
    case 1000066006: return "ASTC_8x6_SFLOAT_BLOCK";
    case 1000066007: return "ASTC_8x8_SFLOAT_BLOCK";
    case 1000066008: return "ASTC_10x5_SFLOAT_BLOCK";
    case 1000066009: return "ASTC_10x6_SFLOAT_BLOCK";
    case 1000066010: return "ASTC_10x8_SFLOAT_BLOCK";
    case 1000066011: return "ASTC_10x10_SFLOAT_BLOCK";
    case 1000066012: return "ASTC_12x10_SFLOAT_BLOCK";
    case 1000066013: return "ASTC_12x12_SFLOAT_BLOCK";
    case 1000054000: return "PVRTC1_2BPP_UNORM_BLOCK_IMG";
    case 1000054001: return "PVRTC1_4BPP_UNORM_BLOCK_IMG";
    case 1000054002: return "PVRTC2_2BPP_UNORM_BLOCK_IMG";
    case 1000054003: return "PVRTC2_4BPP_UNORM_BLOCK_IMG";
    case 1000054004: return "PVRTC1_2BPP_SRGB_BLOCK_IMG";
    case 1000054005: return "PVRTC1_4BPP_SRGB_BLOCK_IMG";
    case 1000054006: return "PVRTC2_2BPP_SRGB_BLOCK_IMG";
    case 1000054007: return "PVRTC2_4BPP_SRGB_BLOCK_IMG";
    // A single value from its own extension block, matched like the others.
    case 1000464000: return "R16G16_S10_5_NV";
    // A value missing from the list, such as 999, gives "VkFormat(999)".
    default: return "VkFormat(" + std::to_string(static_cast<int64_t>(format)) + ")";
  }
}

// Spells out every set bit by name, joined with " | ", and prints any bits the table does not name
// as one hexadecimal value at the end. Flags with no bits set give "(empty)".
std::string vk_format_features_name(VkFormatFeatureFlags flags) {
  // Names are written in table order, not bit order, so 0x00810000 gives "COSITED_CHROMA_SAMPLES |
  // SAMPLED_IMAGE_FILTER_MINMAX".
  static const struct {
    VkFormatFeatureFlags bit;
    const char* name;
  } kBits[] = {
      {0x00000001u, "SAMPLED_IMAGE"},
      {0x00000002u, "STORAGE_IMAGE"},
      {0x00000004u, "STORAGE_IMAGE_ATOMIC"},
      {0x00000008u, "UNIFORM_TEXEL_BUFFER"},
      {0x00000010u, "STORAGE_TEXEL_BUFFER"},
      {0x00000020u, "STORAGE_TEXEL_BUFFER_ATOMIC"},
      {0x00000040u, "VERTEX_BUFFER"},
      {0x00000080u, "COLOR_ATTACHMENT"},
      {0x00000100u, "COLOR_ATTACHMENT_BLEND"},
      {0x00000200u, "DEPTH_STENCIL_ATTACHMENT"},
      {0x00000400u, "BLIT_SRC"},
      {0x00000800u, "BLIT_DST"},
      {0x00001000u, "SAMPLED_IMAGE_FILTER_LINEAR"},
      {0x00004000u, "TRANSFER_SRC"},
      {0x00008000u, "TRANSFER_DST"},
      {0x00020000u, "MIDPOINT_CHROMA_SAMPLES"},
      {0x00040000u, "SAMPLED_IMAGE_YCBCR_CONVERSION_LINEAR_FILTER"},
      {0x00080000u, "SAMPLED_IMAGE_YCBCR_CONVERSION_SEPARATE_RECONSTRUCTION_FILTER"},
      {0x00100000u, "SAMPLED_IMAGE_YCBCR_CONVERSION_CHROMA_RECONSTRUCTION_EXPLICIT"},
      {0x00200000u, "SAMPLED_IMAGE_YCBCR_CONVERSION_CHROMA_RECONSTRUCTION_EXPLICIT_FORCEABLE"},
      {0x00400000u, "DISJOINT"},
      {0x00800000u, "COSITED_CHROMA_SAMPLES"},
      {0x00010000u, "SAMPLED_IMAGE_FILTER_MINMAX"},
      {0x02000000u, "VIDEO_DECODE_OUTPUT_KHR"},
      {0x04000000u, "VIDEO_DECODE_DPB_KHR"},
      {0x20000000u, "ACCELERATION_STRUCTURE_VERTEX_BUFFER_KHR"},
      {0x00002000u, "SAMPLED_IMAGE_FILTER_CUBIC_EXT"},
      {0x01000000u, "FRAGMENT_DENSITY_MAP_EXT"},
      {0x40000000u, "FRAGMENT_SHADING_RATE_ATTACHMENT_KHR"},
      {0x08000000u, "VIDEO_ENCODE_INPUT_KHR"},
      {0x10000000u, "VIDEO_ENCODE_DPB_KHR"},
  };
  std::string out;
  // rest starts with every bit set in flags and loses each named one, so it ends up holding only
  // the unnamed bits.
  VkFormatFeatureFlags rest = flags;
  for (const auto& b : kBits) {
    // An entry whose bit is clear is skipped without adding a separator.
    if ((flags & b.bit) == 0) continue;
    // The separator goes before every name except the first.
    if (!out.empty()) out += " | ";
    out += b.name;
    rest &= ~b.bit;
  }
  // 0x80000001 gives "SAMPLED_IMAGE | 0x80000000", because only the lowest bit has a name in the
  // table.
  if (rest != 0) {
    if (!out.empty()) out += " | ";
    // The leftover bits are printed in lowercase hexadecimal without leading zeros, through a
    // 16-byte buffer that is large enough for any 32-bit value.
    out += "0x" + [](uint32_t v) { char buf[16]; std::snprintf(buf, sizeof buf, "%x", v); return std::string(buf); }(rest);
  }
  // Zero flags add nothing in either step, so they print as "(empty)" rather than as an empty
  // string.
  return out.empty() ? "(empty)" : out;
}

// Returns a short name for each listed color space and "VkColorSpaceKHR(N)" for any other value.
std::string vk_color_space_name(VkColorSpaceKHR space) {
  // The same 64-bit cast as in vk_format_name lets the large extension values and any unknown
  // value go through one switch.
  switch (static_cast<int64_t>(space)) {
    case 0: return "SRGB_NONLINEAR";
    case 1000104001: return "DISPLAY_P3_NONLINEAR_EXT";
    case 1000104002: return "EXTENDED_SRGB_LINEAR_EXT";
    case 1000104003: return "DISPLAY_P3_LINEAR_EXT";
    case 1000104004: return "DCI_P3_NONLINEAR_EXT";
    case 1000104005: return "BT709_LINEAR_EXT";
    case 1000104006: return "BT709_NONLINEAR_EXT";
    case 1000104007: return "BT2020_LINEAR_EXT";
    case 1000104008: return "HDR10_ST2084_EXT";
    case 1000104009: return "DOLBYVISION_EXT";
    case 1000104010: return "HDR10_HLG_EXT";
    case 1000104011: return "ADOBERGB_LINEAR_EXT";
    case 1000104012: return "ADOBERGB_NONLINEAR_EXT";
    case 1000104013: return "PASS_THROUGH_EXT";
    case 1000104014: return "EXTENDED_SRGB_NONLINEAR_EXT";
    case 1000213000: return "DISPLAY_NATIVE_AMD";
    default: return "VkColorSpaceKHR(" + std::to_string(static_cast<int64_t>(space)) + ")";
  }
}

// Follows the same scheme for present modes: each listed value gets a short name, and anything
// else prints as "VkPresentModeKHR(N)".
std::string vk_present_mode_name(VkPresentModeKHR mode) {
  switch (static_cast<int64_t>(mode)) {
    case 0: return "IMMEDIATE";
    case 1: return "MAILBOX";
    case 2: return "FIFO";
    case 3: return "FIFO_RELAXED";
    case 1000111000: return "SHARED_DEMAND_REFRESH";
    case 1000111001: return "SHARED_CONTINUOUS_REFRESH";
    default: return "VkPresentModeKHR(" + std::to_string(static_cast<int64_t>(mode)) + ")";
  }
}

}  // namespace ostrel_render
