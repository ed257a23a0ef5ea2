/*
 * Checks the fixed-size send block. A write is cut to the free space after the written bytes, and
 * Remove advances the read position that Peek returns with its length. The space in front is
 * reused only once the block is empty again.
 */
#include <gtest/gtest.h>
#include <string>

#include "net/sendbuffer.h"

TEST(WSocketBuffer, TakesWhatFitsAndStartsOverWhenEmptied) {
  TBuffer b(8);
  EXPECT_EQ(b.Write("0123456789", 10), 8);
  EXPECT_EQ(b.Write("x", 1), 0);
  b.Remove(5);
  int len = 0;
  EXPECT_EQ(std::string(b.Peek(len), 3), "567");
  EXPECT_EQ(len, 3);
  EXPECT_EQ(b.Write("x", 1), 0) << "space freed at the front is not reused before the block empties";
  b.Remove(3);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.Write("abcdefgh", 8), 8);
}
