/*
 * Checks the text, byte-block and processor-count helpers with literal inputs, mostly at their
 * limits: empty text, overflow, the end of a block and the last character compared. The helpers
 * are independent of one another. The processor test alone touches state outside itself, the
 * thread's affinity mask, and it puts that back before it ends.
 */
#include <gtest/gtest.h>

#include "DSKFormat.h"
#include "UsableCores.h"
#include "Utils.h"

using namespace quilvane;

namespace {
// A view, not a copy: the characters must outlive the span.
std::span<const uint8_t> Bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }
}  // namespace

TEST(Utils, NumberTexts) {
  EXPECT_EQ(StrInt(-5), "-5");
  EXPECT_EQ(StrInt(0), "0");
  EXPECT_EQ(StrHex(0), "00");
  EXPECT_EQ(StrHex(171), "AB");
  EXPECT_EQ(StrHex(10), "0A");
  EXPECT_EQ(StrHex(4096), "1000");
  // The whole text has to be a number, apart from leading spaces and a sign; otherwise the result
  // is 0, which looks the same as a real "0". One past the largest int32_t also gives 0, while the
  // smallest still fits.
  const std::pair<const char*, int32_t> cases[] = {{"12", 12},
                                                   {"", 0},
                                                   {"12pt", 0},
                                                   {"   12", 12},
                                                   {"-7", -7},
                                                   {"+3", 3},
                                                   {"2147483647", 2147483647},
                                                   {"2147483648", 0},
                                                   {"-2147483648", INT32_MIN},
                                                   {"-", 0},
                                                   {"1 2", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(IntStr(text), value) << text;
}

TEST(Utils, StrBlockCleanKeepsPrintableOnly) {
  const uint8_t field[14] = {'A', 'B', 'C', '\t', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(StrBlockClean(std::span(field), 0, 14), "ABC");
  // 0x7F is kept and 0x80 is dropped, so the upper limit lies between them.
  const uint8_t odd[3] = {0x7F, 0x80, 'x'};
  EXPECT_EQ(StrBlockClean(std::span(odd), 0, 3), "\x7Fx");
  uint8_t entry[32] = {};
  for (int i = 0; i < 32; ++i) entry[i] = static_cast<uint8_t>('a' + i % 26);
  EXPECT_EQ(StrBlockClean(std::span(entry), 1, 8), "bcdefghi");
  EXPECT_EQ(StrBlockClean(std::span(entry), 1, 0), "");
}

TEST(Utils, CompareBlockIgnoresTheLastCharacter) {
  std::string block(DiskInfoStandard);
  EXPECT_TRUE(CompareBlock(Bytes(block), "MV - CPC"));
  // The text has eight characters and the first seven are compared, so index 7 may differ but
  // index 6 may not.
  block[7] = 'X';
  EXPECT_TRUE(CompareBlock(Bytes(block), "MV - CPC"));
  block[6] = 'X';
  EXPECT_FALSE(CompareBlock(Bytes(block), "MV - CPC"));
  // One character less than "a" leaves nothing to compare, so any block matches; empty text must
  // do so as well.
  EXPECT_TRUE(CompareBlock(Bytes("zz"), "a"));
  EXPECT_TRUE(CompareBlock(Bytes("zz"), ""));
  // Position 16 with a 19-character text looks at 16..33 only.
  std::string header(256, '\0');
  header.replace(16, 18, std::string(CreatorDU54.substr(0, 18)));
  EXPECT_TRUE(CompareBlockStart(Bytes(header), CreatorDU54, 16));
  header[33] = '?';
  EXPECT_FALSE(CompareBlockStart(Bytes(header), CreatorDU54, 16));
}

TEST(Utils, StrInByteArrayComparesEveryCharacter) {
  std::string sector(32, '\0');
  sector.replace(8, 4, "BDOS");
  EXPECT_TRUE(StrInByteArray(Bytes(sector), "BDOS", 8));
  EXPECT_FALSE(StrInByteArray(Bytes(sector), "BDOS", 7));
  EXPECT_FALSE(StrInByteArray(Bytes(sector), "BDOSX", 8));
  // The second character would lie at 32, past the end of the block, so this must fail without
  // reading it.
  EXPECT_FALSE(StrInByteArray(Bytes(sector), "AB", 31));
  EXPECT_TRUE(StrInByteArray(Bytes(sector), "", 4));
}

#if defined(__linux__)
TEST(UsableCores, CountsTheProcessorsThisThreadMayUse) {
  cpu_set_t saved;
  ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(UsableCores(), static_cast<unsigned>(CPU_COUNT(&saved)));
  // Picks a processor already in the mask, since one outside it might be refused.
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  // An EXPECT, so that a failure here still reaches the line that restores the mask for later
  // tests.
  EXPECT_EQ(UsableCores(), 1u);  // as under taskset or a runner limited to one processor
  ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
}
#endif

TEST(Utils, CountedNamesOneAndManyApart) {
  EXPECT_EQ(Counted(0, "entry", "entries"), "0 entries");
  EXPECT_EQ(Counted(1, "entry", "entries"), "1 entry");
  EXPECT_EQ(Counted(2, "entry", "entries"), "2 entries");
  // Only exactly 1 takes the singular; 0 and -1 are plural.
  EXPECT_EQ(Counted(-1, "track", "tracks"), "-1 tracks");
  EXPECT_EQ(Counted(1000000, "byte", "bytes"), "1000000 bytes");
}
