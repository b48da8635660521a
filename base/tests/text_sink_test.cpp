/*
 * Checks that a StringSink written through its TextSink base appends every write, empty ones
 * included, in order.
 */
#include "ostrel/base/text_sink.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(StringSink, CollectsWritesInOrder) {
  StringSink sink;
  TextSink& out = sink;
  EXPECT_TRUE(out.write("ab").ok());
  EXPECT_TRUE(out.write("").ok());
  EXPECT_TRUE(out.write("c\n").ok());
  EXPECT_EQ(sink.text(), "abc\n");
}

}  // namespace
}  // namespace ostrel
