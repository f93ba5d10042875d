#include <gtest/gtest.h>

#include "Containers.h"
#include "DskBuilder.h"

using namespace quilvane;

// What the window writes back into a gzip file is what gzip itself reads, and what the
// reader takes back as the same image.
TEST(GzipWrite, GzipReadsItAndSoDoesTheReader) {
  REQUIRE_PEER("gzip");
  test::TempDir dir;
  auto image = test::MakeImage(1, 40, 9, 512);
  const std::vector<uint8_t> dsk = test::SaveBytes(*image, diStandardDSK);
  const std::vector<uint8_t> packed = GzipBytes(dsk);
  ASSERT_GE(packed.size(), 18u);
  EXPECT_LT(packed.size(), dsk.size());
  const std::string path = dir.File("a.dsk.gz");
  test::WriteFile(path, packed);
  ASSERT_EQ(test::Run("gzip -t " + test::Quote(path)).Exit, 0);
  ASSERT_EQ(test::Run("gzip -dc " + test::Quote(path) + " > " + test::Quote(dir.File("a.dsk"))).Exit, 0);
  EXPECT_EQ(test::ReadFile(dir.File("a.dsk")), dsk);
  TContainerLoad back = LoadAnyFile(path);
  ASSERT_TRUE(back.Ok()) << back.Error;
  EXPECT_EQ(back.Images[0].Image->ContainerName, "Standard DSK in gzip");
  // An empty input still makes a whole gzip stream.
  const std::string empty = dir.File("empty.gz");
  test::WriteFile(empty, GzipBytes({}));
  EXPECT_EQ(test::Run("gzip -t " + test::Quote(empty)).Exit, 0);
}
