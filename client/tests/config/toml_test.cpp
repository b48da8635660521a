/*
 * Exercises the TOML parser through parse(): scalar decoding, multiline strings, arrays and inline
 * tables, the order in which keys and tables come out, and the exact message and line of each
 * syntax fault. The helpers parse_ok, only and keys turn a parse result into a Value tree and look
 * up or list its entries, so each test reads as expectations on that tree. Repeated keys and bad
 * table headers do not fail the parse. Headers are recorded in place as HeaderFault values for a
 * later reader. Error display is checked to put a key path before the line number.
 */
#include "ostrel/client/config/toml.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace ostrel_client::toml {
namespace {

// On a failed parse this records a non-fatal failure carrying the error's display text and returns
// a default Value, so the test goes on and its later lookups fail instead of crashing.
Value parse_ok(std::string_view text) {
  auto r = parse(text);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
  return r.ok() ? std::move(r).value() : Value{};
}

// Scans entries in order and returns the first match, so later entries with a repeated key are
// unreachable through this helper. On a miss it reports a failure and returns one static default
// Value, whose reference stays valid after return.
const Value& only(const Value& table, std::string_view key) {
  for (const auto& e : table.entries)
    if (e.key == key) return e.value;
  static const Value missing;
  ADD_FAILURE() << "no key " << key;
  return missing;
}

// Keeps stored order and duplicates, so a comparison checks both order and repetition.
std::vector<std::string> keys(const Value& table) {
  std::vector<std::string> out;
  for (const auto& e : table.entries) out.push_back(e.key);
  return out;
}

TEST(Toml, ScalarKinds) {
  Value doc = parse_ok(
      "i = -42\n"
      "h = 0xff\n"
      "o = 0o17\n"
      "b = 0b101\n"
      "big = 9_223_372_036_854_775_807\n"
      "f = 1.5e3\n"
      "g = -0.25\n"
      "inf = -inf\n"
      "t = true\n"
      "s = \"a\\tb\\u00e9\\U0001F600\"\n"
      "l = 'C:\\path'\n"
      "d = 1979-05-27T07:32:00Z\n"
      "d2 = 1979-05-27 07:32:00.5-07:00\n"
      "d3 = 1979-05-27\n"
      "tm = 07:32:00\n");
  EXPECT_EQ(only(doc, "i").integer, -42);
  // 0xff gives 255, 0o17 gives 15 and 0b101 gives 5. Underscores between digits are dropped, so
  // big equals INT64_MAX.
  EXPECT_EQ(only(doc, "h").integer, 255);
  EXPECT_EQ(only(doc, "o").integer, 15);
  EXPECT_EQ(only(doc, "b").integer, 5);
  EXPECT_EQ(only(doc, "big").integer, INT64_MAX);
  EXPECT_EQ(only(doc, "f").kind, Kind::Float);
  EXPECT_EQ(only(doc, "f").floating, 1500.0);
  EXPECT_EQ(only(doc, "g").floating, -0.25);
  EXPECT_TRUE(std::isinf(only(doc, "inf").floating));
  EXPECT_EQ(only(doc, "t").kind, Kind::Boolean);
  EXPECT_TRUE(only(doc, "t").boolean);
  EXPECT_EQ(only(doc, "s").text, "a\tb\xC3\xA9\xF0\x9F\x98\x80");
  // A single-quoted string keeps its backslash as written.
  EXPECT_EQ(only(doc, "l").text, "C:\\path");
  EXPECT_EQ(only(doc, "d").kind, Kind::DateTime);
  EXPECT_EQ(only(doc, "d2").kind, Kind::DateTime);
  // Date-times keep their source text verbatim, including the space separator, the fraction and
  // the offset.
  EXPECT_EQ(only(doc, "d2").text, "1979-05-27 07:32:00.5-07:00");
  EXPECT_EQ(only(doc, "d3").kind, Kind::DateTime);
  EXPECT_EQ(only(doc, "tm").kind, Kind::DateTime);
}

TEST(Toml, MultilineStrings) {
  Value doc = parse_ok(
      "a = \"\"\"\nline one\nline \\\n    two\"\"\"\n"
      "b = '''\nraw \\n ''text'''''\n"
      "c = \"\"\"quote\"\"\"\"\n");
  // The newline right after the opening quotes is dropped. A backslash at line end removes the
  // newline and the next line's leading spaces, which gives "line two".
  EXPECT_EQ(only(doc, "a").text, "line one\nline two");
  // The \n stays as two characters. Of the five closing quotes, the first two are content and the
  // last three end the string; in c, one quote is content.
  EXPECT_EQ(only(doc, "b").text, "raw \\n ''text''");
  EXPECT_EQ(only(doc, "c").text, "quote\"");
}

TEST(Toml, ArraysAndInlineTables) {
  Value doc = parse_ok(
      "a = [ 1, 2,\n  # comment\n  3, ]\n"
      "n = [[1], ['x', 'y']]\n"
      "t = { x = 1, \"y z\" = 'w', x = 2 }\n"
      "e = []\n");
  const Value& a = only(doc, "a");
  // A trailing comma and a comment line inside an array are both accepted.
  ASSERT_EQ(a.kind, Kind::Array);
  ASSERT_EQ(a.items.size(), 3u);
  EXPECT_EQ(a.items[2].integer, 3);
  EXPECT_EQ(only(doc, "n").items.size(), 2u);
  const Value& t = only(doc, "t");
  EXPECT_EQ(t.kind, Kind::InlineTable);
  // A repeated key stays for the record reader to refuse.
  EXPECT_EQ(keys(t), (std::vector<std::string>{"x", "y z", "x"}));
  EXPECT_TRUE(only(doc, "e").items.empty());
}

TEST(Toml, KeysArriveInFileOrderWithTablesAtTheirFirstHeader) {
  Value doc = parse_ok(
      "top = 1\n"
      "[graphics.renderer]\n"
      "fps_cap = 60\n"
      "[window]\n"
      "width = 1\n"
      "[graphics]\n"
      "star_pixelation = 'SubPixel'\n"
      "\"quoted key\" = 2\n"
      "[[list]]\n"
      "v = 1\n"
      "[[list]]\n"
      "v = 2\n"
      "[list.sub]\n"
      "w = 3\n");
  // Top-level keys follow first appearance. graphics is placed by [graphics.renderer], before
  // window, even though its own header comes later.
  EXPECT_EQ(keys(doc), (std::vector<std::string>{"top", "graphics", "window", "list"}));
  const Value& graphics = only(doc, "graphics");
  EXPECT_EQ(graphics.kind, Kind::Table);
  // renderer, created by the earlier dotted header, stays first. The keys under [graphics] follow
  // it.
  EXPECT_EQ(keys(graphics), (std::vector<std::string>{"renderer", "star_pixelation", "quoted key"}));
  const Value& list = only(doc, "list");
  ASSERT_EQ(list.kind, Kind::ArrayOfTables);
  ASSERT_EQ(list.items.size(), 2u);
  // [list.sub] attaches to the most recent [[list]] element, items[1].
  EXPECT_EQ(keys(list.items[1]), (std::vector<std::string>{"v", "sub"}));
}

TEST(Toml, RepeatedKeyValueLinesAreKept) {
  // Both lines survive, even with differing value types.
  Value doc = parse_ok("a = 1\na = 'x'\n");
  EXPECT_EQ(keys(doc), (std::vector<std::string>{"a", "a"}));
}

TEST(Toml, CommentsBlankLinesAndCrlf) {
  // CRLF endings, indentation, trailing comments and whitespace-only lines are all skipped.
  Value doc = parse_ok("# only a comment\r\n\r\n  a = 1 # trailing\r\n\t\n");
  EXPECT_EQ(only(doc, "a").integer, 1);
  EXPECT_TRUE(parse_ok("").entries.empty());
}

TEST(Toml, TableHeaderFaultsWaitForTheReader) {
  // A table defined twice or redefined as an array of tables is parsed; the
  // fault stands where the second header is, with its line.
  Value doc = parse_ok("[a]\nx = 1\n[a]\ny = 2\n[b]\n[[b]]\n");
  // The entries are a, the fault for the second [a], b, and the fault for [[b]], in that order.
  ASSERT_EQ(doc.entries.size(), 4u);
  EXPECT_EQ(doc.entries[1].value.kind, Kind::HeaderFault);
  EXPECT_EQ(doc.entries[1].value.text, "redefinition of table `a`");
  EXPECT_EQ(doc.entries[1].value.line, 3u);
  EXPECT_EQ(doc.entries[3].value.kind, Kind::HeaderFault);
  EXPECT_EQ(doc.entries[3].value.text, "table redefined as array");
  EXPECT_EQ(doc.entries[3].value.line, 6u);
  // A table first named by a header below it may get its own header once.
  EXPECT_EQ(parse_ok("[a.b]\n[a]\n").entries.size(), 1u);
}

TEST(Toml, ManyHeadersFindTheirTablesAndKeepTheirLines) {
  // Enough tables that every header, dotted header and fault must still find its own table and
  // line at scale.
  constexpr int kTables = 3000;
  std::string text;
  for (int i = 0; i < kTables; ++i) text += "[t" + std::to_string(i) + "]\nv = " + std::to_string(i) + "\n";
  text += "[t7]\n";  // defined twice, on line 2 * kTables + 1
  text += "[t1234.sub]\nw = 1\n";
  for (int i = 0; i < 3; ++i) text += "[[arr]]\n[arr.x]\nn = " + std::to_string(i) + "\n";
  text += "[t7]\n[u]\n[u]\n";  // two more faults, further down
  const Value doc = parse_ok(text);
  // There are 3000 tables plus five more entries: the t7 fault, arr, the second t7 fault, u and
  // the u fault. [t1234.sub] adds to an existing table rather than a new entry.
  ASSERT_EQ(doc.entries.size(), static_cast<size_t>(kTables + 5));
  EXPECT_EQ(keys(doc.entries[1234].value), (std::vector<std::string>{"v", "sub"}));
  EXPECT_EQ(only(doc.entries[1234].value, "sub").entries.at(0).key, "w");
  const Value& fault = doc.entries[kTables].value;
  EXPECT_EQ(fault.kind, Kind::HeaderFault);
  EXPECT_EQ(fault.text, "redefinition of table `t7`");
  EXPECT_EQ(fault.line, static_cast<uint32_t>(2 * kTables + 1));
  const Value& arr = only(doc, "arr");
  ASSERT_EQ(arr.items.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(only(only(arr.items[i], "x"), "n").integer, i);
  const uint32_t after_arrays = 2 * kTables + 1 + 2 + 9;
  EXPECT_EQ(doc.entries[kTables + 2].value.line, after_arrays + 1);
  EXPECT_EQ(doc.entries[kTables + 3].value.kind, Kind::Table);
  EXPECT_EQ(doc.entries[kTables + 4].value.text, "redefinition of table `u`");
  EXPECT_EQ(doc.entries[kTables + 4].value.line, after_arrays + 3);
  // A fault of the text after all of them still names its own line.
  auto r = parse(text + "x = $\n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "unexpected character found: `$` at line " + std::to_string(after_arrays + 4));
}

// Pairs an input with the full displayed error it must produce.
struct SyntaxCase {
  const char* text;
  const char* message;
};

class TomlSyntax : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(TomlSyntax, ReportsTheFaultWithItsLine) {
  auto r = parse(GetParam().text);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TomlSyntax,
    ::testing::Values(
        SyntaxCase{"a = [1,", "unexpected eof encountered at line 1"},
        SyntaxCase{"a = 1\nb = \"x\x01\"", "invalid character in string: `\\u{1}` at line 2"},
        SyntaxCase{"a = 'tab\tok'\nb = 'x\x7f'", "invalid character in string: `\\u{7f}` at line 2"},
        SyntaxCase{"a = \"\\q\"", "invalid escape character in string: `q` at line 1"},
        SyntaxCase{"a = \"\\'\"", "invalid escape character in string: `\\'` at line 1"},
        SyntaxCase{"a = \"\\u12g4\"", "invalid hex escape character in string: `g` at line 1"},
        SyntaxCase{"a = \"\\uD800\"", "invalid escape value: `55296` at line 1"},
        SyntaxCase{"a = \"\\U00110000\"", "invalid escape value: `1114112` at line 1"},
        SyntaxCase{"\n\na = \"open\nb = 1\n", "newline in string found at line 3"},
        SyntaxCase{"a = 'open\n", "newline in string found at line 1"},
        SyntaxCase{"a = 1\nb = $\n", "unexpected character found: `$` at line 2"},
        SyntaxCase{"a = 1 \xC3\xA9\n", "unexpected character found: `\\u{e9}` at line 1"},
        SyntaxCase{"a = \"open", "unterminated string at line 1"},
        SyntaxCase{"a = \"\"\"open\n\n", "unterminated string at line 1"},
        SyntaxCase{"[window\nwidth = 1\n", "found newline in table key at line 1"},
        SyntaxCase{"a = 1\n\nb =\n", "expected a value, found a newline at line 3"},
        SyntaxCase{"a = 1 b = 2\n", "expected newline, found an identifier at line 1"},
        SyntaxCase{"a 1\n", "expected an equals, found an identifier at line 1"},
        SyntaxCase{"a.b = 1\n", "expected an equals, found a period at line 1"},
        SyntaxCase{"= 1\n", "expected a table key, found an equals at line 1"},
        SyntaxCase{"a = ]\n", "expected a value, found a right bracket at line 1"},
        SyntaxCase{"a = [1 2]\n", "expected a right bracket, found an identifier at line 1"},
        SyntaxCase{"a = {x = 1 y = 2}\n", "expected a comma, found an identifier at line 1"},
        SyntaxCase{"[a] x = 1\n", "expected newline, found an identifier at line 1"},
        SyntaxCase{"[[a]\n", "expected a right bracket, found a newline at line 1"},
        SyntaxCase{"a = 01\n", "invalid number at line 1"},
        SyntaxCase{"a = 1__0\n", "invalid number at line 1"},
        SyntaxCase{"a = 9223372036854775808\n", "invalid number at line 1"},
        SyntaxCase{"a = 1.\n", "invalid number at line 1"},
        SyntaxCase{"a = yes\n", "invalid number at line 1"},
        SyntaxCase{"a = 1979-13-01\n", "invalid date at line 1"},
        SyntaxCase{"a = 1979-02-29\n", "invalid date at line 1"},
        SyntaxCase{"a = 25:00:00\n", "invalid date at line 1"},
        SyntaxCase{"x = 1\nextra = [\n  1,\n  'a',\n]\n", "mixed types in an array at line 2"},
        SyntaxCase{"a = [1, 1.0]\n", "mixed types in an array at line 1"},
        SyntaxCase{"[]\n", "empty table key found at line 1"},
        SyntaxCase{"[a.]\n", "empty table key found at line 1"}));

TEST(Toml, NestingIsBounded) {
  auto nested = [](int depth) {
    std::string text = "\n\na = ";
    for (int i = 0; i < depth; ++i) text += i % 2 == 0 ? "[" : "{b = ";
    text += "1";
    for (int i = depth - 1; i >= 0; --i) text += i % 2 == 0 ? "]" : "}";
    return text + "\n";
  };
  // 128 levels are accepted, and 129 fail on the value's line.
  EXPECT_TRUE(parse(nested(128)).ok());
  auto r = parse(nested(129));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "nested too deeply at line 3");
  // A long run of unclosed brackets must fail without the test breaking.
  EXPECT_FALSE(parse(std::string(100000, '[')).ok());
  // Table headers: one level per key.
  std::string header = "[a";
  for (int i = 1; i < 128; ++i) header += ".a";
  EXPECT_TRUE(parse(header + "]\n").ok());
  auto deep = parse("x = 1\n" + header + ".a]\n");
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().display(), "nested too deeply at line 2");
}

TEST(Toml, ArraysOfArraysAndOfInlineTablesAreOneKindEach) {
  // Arrays whose elements are all arrays, or all inline tables, count as one kind each, even when
  // the inner contents differ.
  EXPECT_TRUE(parse("a = [[1], ['x']]\nb = [{x = 1}, {y = 'z'}]\n").ok());
}

TEST(Toml, ErrorDisplayPutsThePathBeforeTheLine) {
  // The path from prepend_key goes between the message and the line.
  Error e = Error::at_line("redefinition of table `graphics.renderer`", 7);
  e.prepend_key("graphics");
  EXPECT_EQ(e.display(), "redefinition of table `graphics.renderer` for key `graphics` at line 7");
  // With no line, the "at line" part is left out. Each prepend_key adds a leading segment, so b
  // and then a give a.b.
  Error plain{"duplicate field `width`", {}, std::nullopt};
  EXPECT_EQ(plain.display(), "duplicate field `width`");
  plain.prepend_key("b");
  plain.prepend_key("a");
  EXPECT_EQ(plain.display(), "duplicate field `width` for key `a.b`");
}

}  // namespace
}  // namespace ostrel_client::toml
