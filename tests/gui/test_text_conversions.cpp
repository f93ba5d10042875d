// The window's one home for text conversions: the core's single-byte texts as Latin-1
// (every byte value, NUL included, kept both ways) and file names in the system's
// encoding.

#include <gtest/gtest.h>

#include <string>

#include "GuiUtils.h"

TEST(TextConversions, Latin1KeepsEveryByte) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  const QString text = Latin1(bytes);
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(text[0xE9], QChar(0xE9));
  EXPECT_EQ(text[0], QChar(0));
  EXPECT_EQ(Latin1Bytes(text), bytes);
  // A character Latin-1 lacks cannot reach the disk as itself.
  EXPECT_EQ(Latin1Bytes(QString::fromUtf8("A\u20AC")), "A?");
}

TEST(TextConversions, FileNamesKeepTheirSpelling) {
  const std::string name = "/tmp/d\xC3\xAFsk \xE2\x82\xAC.dsk";  // UTF-8, as the system spells it
  EXPECT_EQ(PathText(name), QString::fromUtf8(name.c_str()));
  EXPECT_EQ(LocalText(name), PathText(name));
  EXPECT_EQ(LocalBytes(PathText(name)), name);
}
