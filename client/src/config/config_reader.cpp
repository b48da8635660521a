// Maps the parsed TOML document onto the configuration records: unknown keys
// are skipped, a repeated known key is refused, absent keys keep their
// defaults, and every fault ends the whole reading.
#include <array>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "ostrel/base/text.hpp"
#include "ostrel/client/config/config.hpp"
#include "ostrel/client/config/toml.hpp"

namespace ostrel_client {

namespace {

using toml::Entry;
using toml::Error;
using toml::Kind;
using toml::Value;
using Void = ostrel::Result<void, Error>;
template <class T>
using Res = ostrel::Result<T, Error>;

// Builds an error holding only a message, with no key path and no line; keys are added by
// prepend_key as the error passes out through header-form tables in read_entries and through skip.
Error fault(std::string message) { return Error{std::move(message), {}, std::nullopt}; }

// Characters that are shown escaped in a found string: controls and the
// invisible format and separator characters.
bool printable(uint32_t c) {
  // C0 controls, DEL and the C1 range are refused first; the second test refuses the single format
  // and separator code points, so they appear as escapes instead of vanishing from the message.
  if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return false;
  if (c == 0xad || (c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e) ||
      (c >= 0x2060 && c <= 0x2064) || c == 0xfeff) {
    return false;
  }
  return true;
}

// A string value as it is described in a message: "string " and the text in
// double quotes with quotes, apostrophes and backslashes escaped.
std::string found_string(std::string_view s) {
  std::string out = "string \"";
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // Decodes one UTF-8 sequence from its lead byte. Example: bytes C3 A9 give len 2 and c = (0xC3
    // & 0x1F) << 6 | (0xA9 & 0x3F) = 0xE9. A sequence cut short by the end of the string keeps the
    // bits it has, and i then jumps past the end, which ends the loop.
    size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    uint32_t c = len == 1 ? b : b & (len == 4 ? 0x07 : len == 3 ? 0x0F : 0x1F);
    for (size_t k = 1; k < len && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (printable(c)) {
          out.append(s.substr(i, len));
        } else {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

// What was found, as the messages describe a value.
std::string found(const Value& v) {
  // An integer 5 gives "integer `5`"; both kinds of array read as "sequence", and any kind not
  // listed, such as a table or a date-time, reads as "map".
  switch (v.kind) {
    case Kind::Integer: return "integer `" + std::to_string(v.integer) + "`";
    case Kind::Float: return "floating point `" + ostrel::float_display(v.floating) + "`";
    case Kind::Boolean: return v.boolean ? "boolean `true`" : "boolean `false`";
    case Kind::String: return found_string(v.text);
    case Kind::Array:
    case Kind::ArrayOfTables: return "sequence";
    default: return "map";
  }
}

Error invalid_type(const Value& v, std::string_view expected) {
  return fault("invalid type: " + found(v) + ", expected " + std::string(expected));
}
Error invalid_length(size_t count, std::string_view expected) {
  return fault("invalid length " + std::to_string(count) + ", expected " + std::string(expected));
}

bool is_sequence(const Value& v) { return v.kind == Kind::Array || v.kind == Kind::ArrayOfTables; }

Res<bool> read_bool(const Value& v) {
  if (v.kind != Kind::Boolean) return ostrel::Err{invalid_type(v, "a boolean")};
  return v.boolean;
}

template <class T>
Res<T> read_unsigned(const Value& v, std::string_view expected) {
  if (v.kind != Kind::Integer) return ostrel::Err{invalid_type(v, expected)};
  // The sign test comes first because -1 cast to uint64_t equals the uint64_t maximum and would
  // pass the range test for T = uint64_t. Example: with T = uint8_t, 300 gives "invalid value:
  // integer `300`, expected u8", while a string gives an "invalid type" message.
  if (v.integer < 0 || static_cast<uint64_t>(v.integer) > std::numeric_limits<T>::max()) {
    return ostrel::Err{fault("invalid value: " + found(v) + ", expected " + std::string(expected))};
  }
  return static_cast<T>(v.integer);
}

Res<std::string> read_string(const Value& v, std::string_view expected) {
  if (v.kind != Kind::String) return ostrel::Err{invalid_type(v, expected)};
  return v.text;
}

Res<std::vector<std::string>> read_string_list(const Value& v) {
  if (!is_sequence(v)) return ostrel::Err{invalid_type(v, "a sequence")};
  std::vector<std::string> out;
  // The first item that is not a string stops the whole list with its own type error; an empty
  // array yields an empty list.
  for (const auto& item : v.items) out.push_back(OSTREL_TRY(read_string(item, "a string")));
  return out;
}

Res<std::array<uint8_t, 32>> read_key(const Value& v) {
  constexpr std::string_view kExpected = "an array of length 32";
  if (!is_sequence(v)) return ostrel::Err{invalid_type(v, kExpected)};
  std::array<uint8_t, 32> key{};
  const size_t n = v.items.size();
  // Elements are checked before the count, so a bad byte among the first 32 is reported ahead of a
  // wrong length, and items past the 32nd are never read. Example: 31 valid bytes give "invalid
  // length 31, expected an array of length 32"; 33 give "invalid length 33, expected 32 elements
  // in sequence".
  for (size_t i = 0; i < n && i < key.size(); ++i) key[i] = OSTREL_TRY(read_unsigned<uint8_t>(v.items[i], "u8"));
  if (n < key.size()) return ostrel::Err{invalid_length(n, kExpected)};
  if (n > key.size()) return ostrel::Err{invalid_length(n, "32 elements in sequence")};
  return key;
}

Res<SocketAddr> read_socket_addr(const Value& v) {
  if (v.kind != Kind::String) return ostrel::Err{invalid_type(v, "a string")};
  auto addr = SocketAddr::parse(v.text);
  if (!addr) return ostrel::Err{fault(addr.error().display())};
  return addr.value();
}

// ---- enumerations ----

template <class E>
struct Word {
  std::string_view word;
  E value;
};

template <class E, size_t N>
Res<E> read_enum(const Value& v, std::string_view name, const std::array<Word<E>, N>& words) {
  // Only tables and arrays of tables get a typed message; every other non-string kind, inline
  // tables and plain arrays included, gets the bare "expected string".
  if (v.kind == Kind::Table) return ostrel::Err{fault("invalid type: map, expected enum " + std::string(name))};
  if (v.kind == Kind::ArrayOfTables) {
    return ostrel::Err{fault("invalid type: sequence, expected enum " + std::string(name))};
  }
  if (v.kind != Kind::String) return ostrel::Err{fault("expected string")};
  for (const auto& w : words)
    if (w.word == v.text) return w.value;
  // Matching is exact and case-sensitive. The refusal lists every word in table order: "Pixel" for
  // StarPixelation gives "unknown variant `Pixel`, expected `SinglePixel` or `SubPixel`", while a
  // five-word table gives "expected one of `error`, `warn`, ...".
  std::string list;
  if (N == 1) {
    list = "`" + std::string(words[0].word) + "`";
  } else if (N == 2) {
    list = "`" + std::string(words[0].word) + "` or `" + std::string(words[1].word) + "`";
  } else {
    list = "one of ";
    for (size_t i = 0; i < N; ++i) {
      if (i != 0) list += ", ";
      list += "`" + std::string(words[i].word) + "`";
    }
  }
  return ostrel::Err{fault("unknown variant `" + v.text + "`, expected " + list)};
}

constexpr std::array<Word<CodeLogLevel>, 5> kCodeLogLevelWords{{
    {"error", CodeLogLevel::Error},
    {"warn", CodeLogLevel::Warn},
    {"info", CodeLogLevel::Info},
    {"debug", CodeLogLevel::Debug},
    {"trace", CodeLogLevel::Trace},
}};
constexpr std::array<Word<StarPixelation>, 2> kStarPixelationWords{{
    {"SinglePixel", StarPixelation::SinglePixel},
    {"SubPixel", StarPixelation::SubPixel},
}};
constexpr std::array<Word<ForceExposure>, 3> kForceExposureWords{{
    {"None", ForceExposure::None},
    {"Night", ForceExposure::Night},
    {"Day", ForceExposure::Day},
}};
using ostrel_render::Tonemapper;
using ostrel_render::VulkanLogLevel;
constexpr std::array<Word<Tonemapper>, 5> kTonemapperWords{{
    {"Clamp", Tonemapper::Clamp},
    {"Reinhard", Tonemapper::Reinhard},
    {"Exposure", Tonemapper::Exposure},
    {"HybridLogGamma", Tonemapper::HybridLogGamma},
    {"Falsecolor", Tonemapper::Falsecolor},
}};
constexpr std::array<Word<VulkanLogLevel>, 5> kVulkanLogLevelWords{{
    {"error", VulkanLogLevel::Error},
    {"warning", VulkanLogLevel::Warning},
    {"performance_warning", VulkanLogLevel::PerformanceWarning},
    {"information", VulkanLogLevel::Information},
    {"debug", VulkanLogLevel::Debug},
}};

// ---- records ----

template <class R>
struct Field {
  std::string_view key;
  // Reads one value into the record and returns the read error unchanged on failure.
  Void (*read)(R&, const Value&);
};

// Walks the value of a skipped key: the table header faults inside it still
// count.
Void skip(const Value& v) {
  // Only tables and arrays of tables are walked, because header() places HeaderFault entries only
  // in header-made tables. Example: [extra.sub] written twice, with extra an unknown top-level
  // key, fails as "redefinition of table `extra.sub` for key `extra` at line N": the fault entry
  // adds no key of its own, and the root's read_entries adds extra.
  if (v.kind == Kind::Table) {
    for (const Entry& e : v.entries) {
      if (e.value.kind == Kind::HeaderFault) return ostrel::Err{Error::at_line(e.value.text, e.value.line)};
      auto r = skip(e.value);
      if (!r) {
        r.error().prepend_key(e.key);
        return r;
      }
    }
  } else if (v.kind == Kind::ArrayOfTables) {
    for (const Value& item : v.items) OSTREL_TRY(skip(item));
  }
  return {};
}

// The keys of a table, in file order. A table written with headers adds
// each key to the path of the errors raised under it; an inline table
// does not.
template <class R, size_t N>
Void read_entries(R& record, const Value& table, bool header_form, const std::array<Field<R>, N>& fields) {
  // seen marks known fields already read; unknown keys are never marked, so they may repeat.
  std::array<bool, N> seen{};
  for (const Entry& e : table.entries) {
    // A refused header fails as soon as its entry is reached, before the key is looked up, so it
    // fails even under a known key.
    if (e.value.kind == Kind::HeaderFault) return ostrel::Err{Error::at_line(e.value.text, e.value.line)};
    size_t index = N;
    for (size_t i = 0; i < N; ++i) {
      if (fields[i].key == e.key) {
        index = i;
        break;
      }
    }
    Void r;
    if (index == N) {
      r = skip(e.value);
    } else if (seen[index]) {
      // Returning here skips the prepend below, so the message carries only the enclosing keys:
      // width written twice under [window] gives "duplicate field `width` for key `window`".
      return ostrel::Err{fault("duplicate field `" + e.key + "`")};
    } else {
      seen[index] = true;
      r = fields[index].read(record, e.value);
    }
    if (!r) {
      // Example: server_socket_addr = 5 under [network] gives "invalid type: integer `5`, expected
      // a string for key `network.server_socket_addr`"; written as network = { server_socket_addr
      // = 5 }, the path is only `network`.
      if (header_form) r.error().prepend_key(e.key);
      return r;
    }
  }
  return {};
}

// A record written as a table, an inline table, an array of its fields in
// order, or a date-time (which leaves every field at its default).
template <class R, size_t N>
Res<R> read_record(const Value& v, std::string_view name, const std::array<Field<R>, N>& fields) {
  R record{};
  switch (v.kind) {
    case Kind::Table: OSTREL_TRY(read_entries(record, v, true, fields)); return record;
    case Kind::InlineTable: OSTREL_TRY(read_entries(record, v, false, fields)); return record;
    case Kind::DateTime: return record;
    // Elements fill the fields by position in field-table order, each read before the count is
    // checked; because the parser refuses mixed-kind arrays, this succeeds only where those fields
    // share one kind. Example: window = [] gives "invalid length 0, expected tuple of 4 elements".
    case Kind::Array:
    case Kind::ArrayOfTables: {
      const size_t n = v.items.size();
      for (size_t i = 0; i < n && i < N; ++i) OSTREL_TRY(fields[i].read(record, v.items[i]));
      if (n < N) return ostrel::Err{invalid_length(n, "tuple of " + std::to_string(N) + " elements")};
      if (n > N) return ostrel::Err{invalid_length(n, std::to_string(N) + " elements in sequence")};
      return record;
    }
    // A plain scalar fails with the record's name, e.g. "invalid type: integer `1`, expected
    // struct WindowConfig".
    default: return ostrel::Err{invalid_type(v, "struct " + std::string(name))};
  }
}

// The key is the stringized member name, so the file key always equals the member's name; the
// unary + turns the captureless lambda into the function pointer Field stores, and OSTREL_TRY
// returns the reader's error from the lambda.
#define OSTREL_FIELD(Record, name, expr)                    \
  Field<Record> {                                           \
    #name, +[](Record& r, const Value& v) -> Void {         \
      r.name = OSTREL_TRY(expr);                            \
      return {};                                            \
    }                                                       \
  }

using ostrel_render::Config;

// Each field table's order is also the element order that read_record uses for the array form of
// its record.
const std::array<Field<Config>, 23> kRendererFields{{
    OSTREL_FIELD(Config, app_name, read_string(v, "a string")),
    OSTREL_FIELD(Config, major_version, read_unsigned<uint32_t>(v, "u32")),
    OSTREL_FIELD(Config, minor_version, read_unsigned<uint32_t>(v, "u32")),
    OSTREL_FIELD(Config, patch_version, read_unsigned<uint32_t>(v, "u32")),
    OSTREL_FIELD(Config, asset_path, read_string(v, "path string")),
    OSTREL_FIELD(Config, vulkan_debug_output, read_bool(v)),
    OSTREL_FIELD(Config, vulkan_log_level, read_enum(v, "VulkanLogLevel", kVulkanLogLevelWords)),
    OSTREL_FIELD(Config, vulkan_layers, read_string_list(v)),
    OSTREL_FIELD(Config, fps_cap, read_unsigned<uint32_t>(v, "u32")),
    OSTREL_FIELD(Config, reversed_depth_buffer, read_bool(v)),
    OSTREL_FIELD(Config, width, read_unsigned<uint32_t>(v, "u32")),
    OSTREL_FIELD(Config, height, read_unsigned<uint32_t>(v, "u32")),
    OSTREL_FIELD(Config, display_luminance, read_unsigned<uint32_t>(v, "u32")),
    OSTREL_FIELD(Config, gpu_memory_required, read_unsigned<uint64_t>(v, "u64")),
    OSTREL_FIELD(Config, max_descriptor_sets, read_unsigned<uint32_t>(v, "u32")),
    OSTREL_FIELD(Config, max_uniform_buffers, read_unsigned<uint32_t>(v, "u32")),
    OSTREL_FIELD(Config, max_uniform_texel_buffers, read_unsigned<uint32_t>(v, "u32")),
    OSTREL_FIELD(Config, max_dynamic_uniform_buffers, read_unsigned<uint32_t>(v, "u32")),
    OSTREL_FIELD(Config, max_samplers, read_unsigned<uint32_t>(v, "u32")),
    OSTREL_FIELD(Config, max_sampled_images, read_unsigned<uint32_t>(v, "u32")),
    OSTREL_FIELD(Config, max_combined_image_samplers, read_unsigned<uint32_t>(v, "u32")),
    OSTREL_FIELD(Config, timing_setup, read_bool(v)),
    OSTREL_FIELD(Config, tonemapper, read_enum(v, "Tonemapper", kTonemapperWords)),
}};

const std::array<Field<WindowConfig>, 4> kWindowFields{{
    OSTREL_FIELD(WindowConfig, fullscreen, read_bool(v)),
    OSTREL_FIELD(WindowConfig, width, read_unsigned<uint32_t>(v, "u32")),
    OSTREL_FIELD(WindowConfig, height, read_unsigned<uint32_t>(v, "u32")),
    OSTREL_FIELD(WindowConfig, screen_number, read_unsigned<uint64_t>(v, "usize")),
}};

// renderer is itself a record, so under headers its faults carry the path graphics.renderer.
const std::array<Field<GraphicsConfig>, 3> kGraphicsFields{{
    OSTREL_FIELD(GraphicsConfig, renderer, read_record(v, "Config", kRendererFields)),
    OSTREL_FIELD(GraphicsConfig, star_pixelation, read_enum(v, "StarPixelation", kStarPixelationWords)),
    OSTREL_FIELD(GraphicsConfig, force_exposure, read_enum(v, "ForceExposure", kForceExposureWords)),
}};

const std::array<Field<NetworkConfig>, 4> kNetworkFields{{
    OSTREL_FIELD(NetworkConfig, server_public_key, read_key(v)),
    OSTREL_FIELD(NetworkConfig, server_socket_addr, read_socket_addr(v)),
    OSTREL_FIELD(NetworkConfig, connect_on_startup, read_bool(v)),
    OSTREL_FIELD(NetworkConfig, packet_message_buffer_size, read_unsigned<uint64_t>(v, "usize")),
}};

const std::array<Field<ClientConfig>, 6> kTopLevelFields{{
    OSTREL_FIELD(ClientConfig, code_log_level, read_enum(v, "CodeLogLevel", kCodeLogLevelWords)),
    OSTREL_FIELD(ClientConfig, code_log_fileline, read_bool(v)),
    OSTREL_FIELD(ClientConfig, code_log_detailed_errors, read_bool(v)),
    OSTREL_FIELD(ClientConfig, window, read_record(v, "WindowConfig", kWindowFields)),
    OSTREL_FIELD(ClientConfig, graphics, read_record(v, "GraphicsConfig", kGraphicsFields)),
    OSTREL_FIELD(ClientConfig, network, read_record(v, "NetworkConfig", kNetworkFields)),
}};

#undef OSTREL_FIELD

}  // namespace

// The whole text is parsed before any mapping, so a syntax error anywhere takes precedence over a
// type error earlier in the file. The root is read in header form, so each error path begins with
// a top-level key, and both kinds of error reach the caller only as display text.
ostrel::Result<ClientConfig, TomlError> ClientConfig::from_text(std::string_view text) {
  auto doc = toml::parse(text);
  if (!doc) return ostrel::Err{TomlError(doc.error().display())};
  ClientConfig config{};
  auto r = read_entries(config, doc.value(), true, kTopLevelFields);
  if (!r) return ostrel::Err{TomlError(r.error().display())};
  return config;
}

}  // namespace ostrel_client
