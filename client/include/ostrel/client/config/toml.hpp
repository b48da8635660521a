// Our TOML reader. It parses the whole configuration text into tables whose
// keys keep the order of the file (a table's own key/value lines at the place
// of its header, each table below it at the place of the first header that
// names it). Repeated key/value lines are kept, so that the record readers
// decide about duplicates; arrays that mix kinds are refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/base/result.hpp"

namespace ostrel_client::toml {

enum class Kind : uint8_t {
  Integer,
  Float,
  Boolean,
  String,
  DateTime,
  Array,
  InlineTable,
  // A table given by headers ([a], or present through [a.b]).
  Table,
  // [[a]]: the elements are tables, in file order.
  ArrayOfTables,
  // A table header fault (a table defined twice, a table redefined as an
  // array of tables), raised when the reading reaches its place.
  HeaderFault,
};

struct Entry;

struct Value {
  Kind kind = Kind::Table;
  int64_t integer = 0;
  double floating = 0.0;
  bool boolean = false;
  // The string's value, a date-time's text, or a header fault's message.
  std::string text;
  // Elements of Array and ArrayOfTables.
  std::vector<Value> items;
  // Keys of InlineTable and Table, in file order, repeats included.
  std::vector<Entry> entries;
  // Line of a header fault.
  uint32_t line = 0;
  // Parsing only: the table has a header of its own.
  bool defined = false;
  // Parsing only: where the reader keeps this table's index of the tables
  // below it (so that a header finds its tables without a search).
  uint32_t table_slot = 0;
};

struct Entry {
  std::string key;
  Value value;
};

// A fault of the text, or of a record read from it: the message, the key
// path (outermost key first) and the line where the text itself is at fault.
struct Error {
  std::string message;
  std::vector<std::string> keys;
  std::optional<uint32_t> line;

  static Error at_line(std::string message, uint32_t line) { return Error{std::move(message), {}, line}; }
  void prepend_key(std::string key) { keys.insert(keys.begin(), std::move(key)); }
  // The message, then " for key `a.b`" when there is a path, then
  // " at line N" when there is a line.
  std::string display() const;
};

// Parses a whole document (UTF-8 text) into its root table.
ostrel::Result<Value, Error> parse(std::string_view text);

}  // namespace ostrel_client::toml
