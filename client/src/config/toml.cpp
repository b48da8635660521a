/*
 * Parses TOML text into a tree of Values in one forward pass over a single position, pos_.
 * document reads the text line by line, sending bracket lines to header and key lines to
 * key_value, which calls value for strings, arrays, inline tables and bare words. A header that
 * redefines a table does not stop parsing: it leaves a HeaderFault entry with its message and line
 * in the parent table and sends the lines below it to a scratch table, so the fault surfaces only
 * when the config reader reaches that entry. Each table made by new_table owns a slot in tables_
 * that indexes its header-made children by name.
 */
#include "ostrel/client/config/toml.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel_client::toml {

std::string Error::display() const {
  std::string out = message;
  if (!keys.empty()) {
    out += " for key `";
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i != 0) out += '.';
      out += keys[i];
    }
    out += '`';
  }
  if (line) out += " at line " + std::to_string(*line);
  return out;
}

namespace {

using Res = ostrel::Result<Value, Error>;
using Void = ostrel::Result<void, Error>;

bool is_ws(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_keylike(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '_' || c == '-';
}
// Characters of a bare value: numbers, booleans and date-times.
bool is_value_char(char c) { return is_keylike(c) || c == '+' || c == '.' || c == ':'; }

// Returns -1 for a non-hex character; digit_run also refuses values not below its radix, so '9'
// fails in octal and 'a' in decimal.
int hex_digit(uint32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// A character as the reader's messages show it.
std::string show_char(uint32_t c) {
  switch (c) {
    case '\t': return "\\t";
    case '\r': return "\\r";
    case '\n': return "\\n";
    case '"': return "\\\"";
    case '\'': return "\\'";
    case '\\': return "\\\\";
    default: break;
  }
  if (c >= 0x20 && c < 0x7f) return std::string(1, static_cast<char>(c));
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", c);
  return buf;
}

// Example: 0xE9 is below 0x800 and becomes 0xC0 | 0x03 = C3, then 0x80 | 0x29 = A9. Callers must
// pass at most 0x10FFFF; escape checks this before calling.
void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

class Parser {
 public:
  explicit Parser(std::string_view src) : src_(src) {}

  Res document() {
    Value root = new_table(true);
    Value* current = &root;
    for (;;) {
      skip_ws();
      if (eof()) break;
      char c = peek();
      if (c == '#') {
        skip_comment();
      } else if (at_newline()) {
        consume_newline();
        continue;
      } else if (c == '[') {
        current = OSTREL_TRY(header(root));
      } else if (is_keylike(c) || c == '"' || c == '\'') {
        OSTREL_TRY(key_value(*current));
      } else {
        return ostrel::Err{wanted("a table key")};
      }
      // The rest of the line: blanks and an optional comment.
      skip_ws();
      if (!eof() && peek() == '#') skip_comment();
      if (eof()) break;
      if (!at_newline()) return ostrel::Err{wanted("newline")};
      consume_newline();
    }
    return root;
  }

 private:
  // ---- position and tokens ----

  bool eof() const { return pos_ >= src_.size(); }
  // Returns '\0' past the end, so tests that a NUL byte in the text could also satisfy check eof()
  // as well.
  char peek(size_t ahead = 0) const { return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0'; }
  // A lone \r does not end a line; at the end of a value it is reported as "unexpected character
  // found: `\r`".
  bool at_newline() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }
  void consume_newline() { pos_ += peek() == '\r' ? 2 : 1; }
  void skip_ws() {
    while (!eof() && is_ws(peek())) ++pos_;
  }
  void skip_comment() {
    while (!eof() && peek() != '\n') ++pos_;
    if (pos_ > 0 && src_[pos_ - 1] == '\r' && !eof()) --pos_;  // leave "\r\n" for the newline
  }
  // Blanks, newlines and comments, as allowed between array elements.
  void skip_ws_comments_newlines() {
    // A comment here runs up to the \n and takes any \r before it, and the next pass then consumes
    // that \n as the newline.
    for (;;) {
      skip_ws();
      if (at_newline()) {
        consume_newline();
      } else if (peek() == '#' && !eof()) {
        while (!eof() && peek() != '\n') ++pos_;
      } else {
        return;
      }
    }
  }

  // Lines are counted on from the last position asked about: refused headers
  // ask in file order, so many of them cost one pass over the text.
  uint32_t line_at(size_t at) const {
    // Lines are 1-based and counted from the \n bytes before at. Asking about an earlier position
    // restarts the count: after line_at(500), line_at(20) recounts from 0.
    at = std::min(at, src_.size());
    if (at < counted_to_) {
      counted_to_ = 0;
      counted_lines_ = 1;
    }
    for (size_t i = counted_to_; i < at; ++i)
      if (src_[i] == '\n') ++counted_lines_;
    counted_to_ = at;
    return counted_lines_;
  }
  Error error_at(size_t at, std::string message) const { return Error::at_line(std::move(message), line_at(at)); }
  Error error_here(std::string message) const { return error_at(pos_, std::move(message)); }

  // The code point at `at` (the text is valid UTF-8) and its length.
  std::pair<uint32_t, size_t> decode(size_t at) const {
    auto b = static_cast<unsigned char>(src_[at]);
    if (b < 0x80) return {b, 1};
    size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    uint32_t c = b & (len == 4 ? 0x07 : len == 3 ? 0x0F : 0x1F);
    for (size_t i = 1; i < len && at + i < src_.size(); ++i)
      c = (c << 6) | (static_cast<unsigned char>(src_[at + i]) & 0x3F);
    return {c, len};
  }

  // The token that begins at the current position, described for the
  // "expected ..., found ..." message; empty when no token begins there.
  std::string describe_here() const {
    // A NUL, a lone \r or any non-ASCII byte matches none of these checks and yields empty.
    if (eof()) return "eof";
    char c = peek();
    if (is_ws(c)) return "whitespace";
    if (at_newline()) return "a newline";
    switch (c) {
      case '#': return "a comment";
      case '=': return "an equals";
      case '.': return "a period";
      case ',': return "a comma";
      case ':': return "a colon";
      case '+': return "a plus";
      case '{': return "a left brace";
      case '}': return "a right brace";
      case '[': return "a left bracket";
      case ']': return "a right bracket";
      case '"':
      case '\'': return "a string";
      default: break;
    }
    if (is_keylike(c)) return "an identifier";
    return {};
  }

  // The fault of finding something other than `expected` here.
  Error wanted(const char* expected) const {
    if (eof()) return error_here("unexpected eof encountered");
    std::string found = describe_here();
    if (found.empty()) return error_here("unexpected character found: `" + show_char(decode(pos_).first) + "`");
    return error_here(std::string("expected ") + expected + ", found " + found);
  }

  // ---- keys ----

  ostrel::Result<std::string, Error> key() {
    // Keys on key/value lines are single, so "a.b = 1" fails with "expected an equals, found a
    // period"; escapes apply only to double-quoted keys.
    char c = peek();
    if (c == '"' || c == '\'') return quoted_string(c);
    if (!eof() && is_keylike(c)) {
      size_t start = pos_;
      while (!eof() && is_keylike(peek())) ++pos_;
      return std::string(src_.substr(start, pos_ - start));
    }
    return ostrel::Err{wanted("a table key")};
  }

  // Repeated keys are kept; the config reader refuses a repeated known key and skips unknown ones.
  // These entries are not indexed in tables_.
  Void key_value(Value& table) {
    std::string k = OSTREL_TRY(key());
    skip_ws();
    if (peek() != '=' || eof()) return ostrel::Err{wanted("an equals")};
    ++pos_;
    skip_ws();
    Value v = OSTREL_TRY(value());
    table.entries.push_back(Entry{std::move(k), std::move(v)});
    return {};
  }

  // ---- table headers ----

  // Tables and arrays of tables enter a table only through headers, at most
  // one of each name, and each table's index maps those names to their
  // entries: a header finds its tables in constant time, so a file with many
  // headers is read in linear time.
  Value* find_table(Value& parent, const std::string& k) {
    const auto& index = tables_[parent.table_slot];
    auto it = index.find(k);
    return it == index.end() ? nullptr : &parent.entries[it->second].value;
  }

  Value& add_table_entry(Value& parent, const std::string& k, Value v) {
    parent.entries.push_back(Entry{k, std::move(v)});
    // Stores the entry's position rather than a pointer, so the index stays right as entries
    // grows.
    tables_[parent.table_slot][k] = parent.entries.size() - 1;
    return parent.entries.back().value;
  }

  // Prefix-only tables start undefined, so one later explicit header may still claim them. Every
  // call adds a slot to tables_, including calls for the scratch tables of refused headers.
  Value new_table(bool defined) {
    Value t;
    t.kind = Kind::Table;
    t.defined = defined;
    t.table_slot = static_cast<uint32_t>(tables_.size());
    tables_.emplace_back();
    return t;
  }

  // Parses "[a.b]" or "[[a.b]]" and returns the table its key/value lines go to.
  ostrel::Result<Value*, Error> header(Value& root) {
    size_t start = pos_;
    ++pos_;
    bool array = false;
    // Two brackets open an array-of-tables header, and then two closing brackets are required with
    // nothing between them.
    if (peek() == '[' && !eof()) {
      array = true;
      ++pos_;
    }
    std::vector<std::string> path;
    for (;;) {
      skip_ws();
      if (eof()) return ostrel::Err{error_here("unexpected eof encountered")};
      if (at_newline()) return ostrel::Err{error_here("found newline in table key")};
      // Blanks around each part are allowed, but "[a..b]" and "[]" fail with "empty table key
      // found".
      if (peek() == ']' || peek() == '.') return ostrel::Err{error_here("empty table key found")};
      // Each key of a header is one more level of tables.
      if (path.size() >= kMaxNesting) return ostrel::Err{error_here("nested too deeply")};
      path.push_back(OSTREL_TRY(key()));
      skip_ws();
      if (eof()) return ostrel::Err{error_here("unexpected eof encountered")};
      if (at_newline()) return ostrel::Err{error_here("found newline in table key")};
      if (peek() == '.') {
        ++pos_;
        continue;
      }
      if (peek() != ']') return ostrel::Err{wanted("a right bracket")};
      ++pos_;
      if (array) {
        if (peek() != ']' || eof()) return ostrel::Err{wanted("a right bracket")};
        ++pos_;
      }
      break;
    }

    Value* parent = &root;
    // Missing prefixes are created undefined; an array of tables is entered through its latest
    // element, so [fruit.info] after two [[fruit]] headers attaches to the second fruit.
    for (size_t i = 0; i + 1 < path.size(); ++i) {
      Value* next = find_table(*parent, path[i]);
      if (next == nullptr) next = &add_table_entry(*parent, path[i], new_table(false));
      if (next->kind == Kind::ArrayOfTables) next = &next->items.back();
      parent = next;
    }

    const std::string& last = path.back();
    Value* existing = find_table(*parent, last);
    // The fault entry is named by the last part and carries the line of the '['. scratch_ is
    // replaced by a fresh table on each refusal, so the lines under a refused header go nowhere.
    auto fault = [&](std::string message) -> Value* {
      Value f;
      f.kind = Kind::HeaderFault;
      f.text = std::move(message);
      f.line = line_at(start);
      parent->entries.push_back(Entry{last, std::move(f)});
      // The lines under a refused header are parsed but kept nowhere.
      scratch_ = new_table(true);
      return &scratch_;
    };
    if (array) {
      if (existing == nullptr) {
        Value aot;
        aot.kind = Kind::ArrayOfTables;
        aot.items.push_back(new_table(true));
        return &add_table_entry(*parent, last, std::move(aot)).items.back();
      }
      // [[a]] is refused only where a header already made a plain table named a.
      if (existing->kind == Kind::Table) return fault("table redefined as array");
      existing->items.push_back(new_table(true));
      return &existing->items.back();
    }
    if (existing == nullptr) return &add_table_entry(*parent, last, new_table(true));
    if (existing->kind == Kind::Table && !existing->defined) {
      existing->defined = true;
      return existing;
    }
    // A table that a header has already defined, or an array of tables, cannot be claimed again:
    // [a.b] written twice gives "redefinition of table `a.b`".
    std::string joined;
    for (size_t i = 0; i < path.size(); ++i) {
      if (i != 0) joined += '.';
      joined += path[i];
    }
    return fault("redefinition of table `" + joined + "`");
  }

  // ---- values ----

  Res value() {
    if (eof()) return ostrel::Err{error_here("unexpected eof encountered")};
    char c = peek();
    if (c == '"' || c == '\'') {
      Value v;
      v.kind = Kind::String;
      // "" followed by another character is an empty one-line string, because only three quotes
      // open a multi-line one.
      if (peek(1) == c && peek(2) == c) {
        v.text = OSTREL_TRY(multiline_string(c));
      } else {
        v.text = OSTREL_TRY(quoted_string(c));
      }
      return v;
    }
    if (c == '[' || c == '{') {
      // Arrays and inline tables are read recursively; a bound on their
      // depth keeps a hostile file from exhausting the stack.
      if (depth_ >= kMaxNesting) return ostrel::Err{error_here("nested too deeply")};
      ++depth_;
      Res r = c == '[' ? array() : inline_table();
      --depth_;
      return r;
    }
    if (is_keylike(c) || c == '+') return bare_value();
    return ostrel::Err{wanted("a value")};
  }

  Res array() {
    size_t start = pos_;
    ++pos_;
    Value arr;
    arr.kind = Kind::Array;
    // Blanks, comments and line breaks may surround the elements, and a trailing comma before ']'
    // is accepted.
    for (;;) {
      skip_ws_comments_newlines();
      if (eof()) return ostrel::Err{error_here("unexpected eof encountered")};
      if (peek() == ']') {
        ++pos_;
        break;
      }
      arr.items.push_back(OSTREL_TRY(value()));
      skip_ws_comments_newlines();
      if (eof()) return ostrel::Err{error_here("unexpected eof encountered")};
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        break;
      }
      return ostrel::Err{wanted("a right bracket")};
    }
    // "[1, 2.0]" fails, reported at the line of the '['. An array of inline tables keeps the kind
    // Array.
    for (const auto& item : arr.items) {
      if (item.kind != arr.items.front().kind) return ostrel::Err{error_at(start, "mixed types in an array")};
    }
    return arr;
  }

  // Only blanks are skipped between pairs, so an inline table stays on one line; "{ a = 1, }"
  // fails with "expected a table key, found a right brace". Its entries get no tables_ slot.
  Res inline_table() {
    ++pos_;
    Value table;
    table.kind = Kind::InlineTable;
    skip_ws();
    if (peek() == '}' && !eof()) {
      ++pos_;
      return table;
    }
    for (;;) {
      skip_ws();
      OSTREL_TRY(key_value(table));
      skip_ws();
      if (eof()) return ostrel::Err{error_here("unexpected eof encountered")};
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        return table;
      }
      return ostrel::Err{wanted("a comma")};
    }
  }

  // true, false, numbers and date-times.
  Res bare_value() {
    // The word is classed in this order: true or false, then a date-time by shape (four digits and
    // '-', or two digits and ':'), and anything else as a number.
    size_t start = pos_;
    while (!eof() && is_value_char(peek())) ++pos_;
    std::string_view word = src_.substr(start, pos_ - start);
    Value v;
    if (word == "true" || word == "false") {
      v.kind = Kind::Boolean;
      v.boolean = word == "true";
      return v;
    }
    bool date = word.size() >= 5 && is_digit(word[0]) && is_digit(word[1]) && is_digit(word[2]) &&
                is_digit(word[3]) && word[4] == '-';
    bool time = word.size() >= 3 && is_digit(word[0]) && is_digit(word[1]) && word[2] == ':';
    if (date || time) {
      // A date and a time may also be separated by one blank.
      if (date && word.size() == 10 && peek() == ' ' && is_digit(peek(1)) && is_digit(peek(2)) && peek(3) == ':') {
        ++pos_;
        while (!eof() && is_value_char(peek())) ++pos_;
        word = src_.substr(start, pos_ - start);
      }
      if (!valid_date_time(word)) return ostrel::Err{error_at(start, "invalid date")};
      v.kind = Kind::DateTime;
      v.text = std::string(word);
      return v;
    }
    if (!number(word, v)) return ostrel::Err{error_at(start, "invalid number")};
    return v;
  }

  static bool digits(std::string_view s, size_t at, size_t n) {
    if (at + n > s.size()) return false;
    for (size_t i = 0; i < n; ++i)
      if (!is_digit(s[at + i])) return false;
    return true;
  }
  static int num(std::string_view s, size_t at, size_t n) {
    int v = 0;
    for (size_t i = 0; i < n; ++i) v = v * 10 + (s[at + i] - '0');
    return v;
  }

  // "HH:MM:SS" with an optional fraction, from `at`; moves `at` past it.
  static bool valid_time(std::string_view s, size_t& at) {
    // Seconds may reach 60. A '.' needs at least one digit after it: "07:32:00." fails and
    // "07:32:00.5" passes.
    if (!digits(s, at, 2) || at + 2 >= s.size() || s[at + 2] != ':' || !digits(s, at + 3, 2) ||
        at + 5 >= s.size() || s[at + 5] != ':' || !digits(s, at + 6, 2)) {
      return false;
    }
    if (num(s, at, 2) > 23 || num(s, at + 3, 2) > 59 || num(s, at + 6, 2) > 60) return false;
    at += 8;
    if (at < s.size() && s[at] == '.') {
      ++at;
      size_t from = at;
      while (at < s.size() && is_digit(s[at])) ++at;
      if (at == from) return false;
    }
    return true;
  }

  static bool valid_date_time(std::string_view s) {
    size_t at = 0;
    if (s.size() >= 3 && s[2] == ':') return valid_time(s, at) && at == s.size();
    if (!digits(s, 0, 4) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' || !digits(s, 8, 2)) {
      return false;
    }
    int year = num(s, 0, 4), month = num(s, 5, 2), day = num(s, 8, 2);
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    // Example: 2000-02-29 passes and 1900-02-29 fails.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > days) return false;
    at = 10;
    if (at == s.size()) return true;
    // After the date there may be nothing, or 'T', 't' or a blank followed by a time, and then
    // optionally 'Z', 'z' or a six-character offset such as +05:30.
    if (s[at] != 'T' && s[at] != 't' && s[at] != ' ') return false;
    ++at;
    if (!valid_time(s, at)) return false;
    if (at == s.size()) return true;
    if ((s[at] == 'Z' || s[at] == 'z') && at + 1 == s.size()) return true;
    if (s[at] != '+' && s[at] != '-') return false;
    if (at + 6 != s.size() || !digits(s, at + 1, 2) || s[at + 3] != ':' || !digits(s, at + 4, 2)) return false;
    return num(s, at + 1, 2) <= 23 && num(s, at + 4, 2) <= 59;
  }

  // Digits of `radix` with single underscores only between digits; the
  // digits without the underscores go to `out`.
  static bool digit_run(std::string_view s, int radix, std::string& out) {
    if (s.empty()) return false;
    // Example: "1_000" appends "1000"; "_1", "1__0" and "1_" fail, as does an empty run.
    bool prev_digit = false;
    for (char c : s) {
      if (c == '_') {
        if (!prev_digit) return false;
        prev_digit = false;
        continue;
      }
      int d = hex_digit(static_cast<unsigned char>(c));
      if (d < 0 || d >= radix) return false;
      out += c;
      prev_digit = true;
    }
    return prev_digit;
  }

  static bool number(std::string_view s, Value& v) {
    std::string_view body = s;
    bool negative = false;
    bool sign = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
      negative = body[0] == '-';
      sign = true;
      body.remove_prefix(1);
    }
    if (body == "inf" || body == "nan") {
      v.kind = Kind::Float;
      v.floating = body == "inf" ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
      if (negative) v.floating = -v.floating;
      return true;
    }
    // A sign is refused here, so "-0x1" is an invalid number. "0xff" gives 255, and a value above
    // the int64_t maximum fails. "0x" alone is too short for this branch and fails as a decimal.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
      if (sign) return false;
      int radix = body[1] == 'x' ? 16 : body[1] == 'o' ? 8 : 2;
      std::string clean;
      if (!digit_run(body.substr(2), radix, clean)) return false;
      uint64_t u = 0;
      auto r = std::from_chars(clean.data(), clean.data() + clean.size(), u, radix);
      if (r.ec != std::errc{} || r.ptr != clean.data() + clean.size() ||
          u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return false;
      }
      v.kind = Kind::Integer;
      v.integer = static_cast<int64_t>(u);
      return true;
    }
    // Decimal: integer part, optional fraction, optional exponent.
    size_t dot = body.find('.');
    size_t exp = body.find_first_of("eE");
    size_t int_end = std::min(dot, exp);
    std::string clean = negative ? "-" : "";
    std::string_view int_part = body.substr(0, int_end);
    // The integer part must be present, so ".5" fails; "0" and "0.5" pass, and "007" fails below.
    if (!digit_run(int_part, 10, clean)) return false;
    if (int_part.size() > 1 && int_part[0] == '0') return false;  // no leading zeros
    bool is_float = false;
    if (dot != std::string_view::npos) {
      // The fraction needs digits, so "1." and "1.e5" fail.
      if (exp != std::string_view::npos && exp < dot) return false;
      clean += '.';
      if (!digit_run(body.substr(dot + 1, exp == std::string_view::npos ? std::string_view::npos : exp - dot - 1),
                     10, clean)) {
        return false;
      }
      is_float = true;
    }
    if (exp != std::string_view::npos) {
      std::string_view e = body.substr(exp + 1);
      clean += 'e';
      if (!e.empty() && (e[0] == '+' || e[0] == '-')) {
        clean += e[0];
        e.remove_prefix(1);
      }
      if (!digit_run(e, 10, clean)) return false;
      is_float = true;
    }
    // Example: "+1_000.5e-2" cleans to "1000.5e-2" and parses to the double nearest 10.005.
    if (is_float) {
      double d = 0;
      auto r = std::from_chars(clean.data(), clean.data() + clean.size(), d);
      if (r.ec != std::errc{} || r.ptr != clean.data() + clean.size()) return false;
      v.kind = Kind::Float;
      v.floating = d;
      return true;
    }
    int64_t i = 0;
    // from_chars refuses values outside int64_t, so 9223372036854775808 fails while
    // -9223372036854775808 fits.
    auto r = std::from_chars(clean.data(), clean.data() + clean.size(), i);
    if (r.ec != std::errc{} || r.ptr != clean.data() + clean.size()) return false;
    v.kind = Kind::Integer;
    v.integer = i;
    return true;
  }

  // ---- strings ----

  // A control character that may not stand in a string (tab may).
  static bool forbidden_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

  Error invalid_char_here() const {
    return error_here("invalid character in string: `" + show_char(decode(pos_).first) + "`");
  }

  // After a backslash; appends the escaped character.
  Void escape(std::string& out, size_t string_start) {
    if (eof()) return ostrel::Err{error_at(string_start, "unterminated string")};
    auto [c, len] = decode(pos_);
    switch (c) {
      case 'b': out += '\b'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'f': out += '\f'; break;
      case 'r': out += '\r'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'u':
      case 'U': {
        ++pos_;
        int n = c == 'u' ? 4 : 8;
        uint32_t value = 0;
        for (int i = 0; i < n; ++i) {
          if (eof()) return ostrel::Err{error_at(string_start, "unterminated string")};
          auto [h, hlen] = decode(pos_);
          int d = hex_digit(h);
          if (d < 0) return ostrel::Err{error_here("invalid hex escape character in string: `" + show_char(h) + "`")};
          value = value * 16 + static_cast<uint32_t>(d);
          pos_ += hlen;
        }
        if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
          return ostrel::Err{error_here("invalid escape value: `" + std::to_string(value) + "`")};
        }
        append_utf8(out, value);
        return {};
      }
      default:
        return ostrel::Err{error_here("invalid escape character in string: `" + show_char(c) + "`")};
    }
    pos_ += len;
    return {};
  }

  // A one-line string opening here: basic ("...") with escapes, or literal
  // ('...') taking every character as it stands.
  ostrel::Result<std::string, Error> quoted_string(char quote) {
    // Reads quoted keys as well as one-line values. A literal string keeps backslashes as plain
    // characters, and an unterminated string is reported at the line of its opening quote.
    const bool basic = quote == '"';
    size_t start = pos_;
    ++pos_;
    std::string out;
    for (;;) {
      if (eof()) return ostrel::Err{error_at(start, "unterminated string")};
      auto c = static_cast<unsigned char>(peek());
      if (c == static_cast<unsigned char>(quote)) {
        ++pos_;
        return out;
      }
      if (at_newline()) return ostrel::Err{error_here("newline in string found")};
      if (basic && c == '\\') {
        ++pos_;
        OSTREL_TRY(escape(out, start));
        continue;
      }
      if (forbidden_control(c)) return ostrel::Err{invalid_char_here()};
      out += static_cast<char>(c);
      ++pos_;
    }
  }

  // Counts the run of `quote` characters here; a run of three or more closes
  // the string, keeping up to two of them as content.
  bool closes_multiline(char quote, std::string& out) {
    // Example with ": four in a row keep one as content and close the string, and five keep two.
    // With fewer than three, the caller takes one quote as content and looks again.
    size_t n = 0;
    while (peek(n) == quote && pos_ + n < src_.size()) ++n;
    if (n < 3) return false;
    size_t kept = std::min<size_t>(n - 3, 2);
    out.append(kept, quote);
    pos_ += 3 + kept;
    return true;
  }

  // A multi-line string opening here (three quotes; a line break right
  // after them is dropped): basic (""") with escapes and line-ending
  // backslashes, or literal (''') taking every character as it stands.
  ostrel::Result<std::string, Error> multiline_string(char quote) {
    const bool basic = quote == '"';
    size_t start = pos_;
    pos_ += 3;
    if (at_newline()) consume_newline();
    std::string out;
    for (;;) {
      if (eof()) return ostrel::Err{error_at(start, "unterminated string")};
      auto c = static_cast<unsigned char>(peek());
      if (c == static_cast<unsigned char>(quote)) {
        if (closes_multiline(quote, out)) return out;
        out += quote;
        ++pos_;
        continue;
      }
      // Both \n and \r\n are stored as \n.
      if (at_newline()) {
        out += '\n';
        consume_newline();
        continue;
      }
      if (basic && c == '\\') {
        ++pos_;
        // A backslash at the end of a line trims the line break and the
        // blanks and line breaks after it.
        size_t look = pos_;
        while (look < src_.size() && is_ws(src_[look])) ++look;
        // Blanks may stand between the backslash and the line break. Example: a, a blank, a
        // backslash, a line break and three blanks before b read as "a b".
        if (look < src_.size() && (src_[look] == '\n' || (src_[look] == '\r' && look + 1 < src_.size() &&
                                                           src_[look + 1] == '\n'))) {
          pos_ = look;
          while (!eof() && (is_ws(peek()) || at_newline())) {
            if (at_newline()) {
              consume_newline();
            } else {
              ++pos_;
            }
          }
          continue;
        }
        OSTREL_TRY(escape(out, start));
        continue;
      }
      if (forbidden_control(c)) return ostrel::Err{invalid_char_here()};
      out += static_cast<char>(c);
      ++pos_;
    }
  }

  static constexpr size_t kMaxNesting = 128;

  std::string_view src_;
  size_t pos_ = 0;
  size_t depth_ = 0;
  Value scratch_;
  // By table slot: the names of the tables and arrays of tables below that
  // table, with their entries' positions.
  std::vector<std::unordered_map<std::string, size_t>> tables_;
  // These hold the line_at cache; they are mutable because the const error helpers update them.
  mutable size_t counted_to_ = 0;
  mutable uint32_t counted_lines_ = 1;
};

}  // namespace

// A fresh Parser for each call, so no index or line cache carries over between texts.
Res parse(std::string_view text) { return Parser(text).document(); }

}  // namespace ostrel_client::toml
