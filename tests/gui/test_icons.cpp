#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "Main.h"

namespace {

// On a 2x screen a node icon is drawn with 32 device pixels across, not a blurred 16.
TEST(NodeIcons, AreDrawnForTheDevicePixelRatio) {
  const auto Icons = MakeNodeIcons();
  for (int I = 0; I < ItemTypeCount; ++I) {
    SCOPED_TRACE(I);
    const QIcon& Icon = Icons[static_cast<size_t>(I)];
    const QPixmap Single = Icon.pixmap(QSize(16, 16), 1.0);
    const QPixmap Double = Icon.pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(Single.size(), QSize(16, 16));
    EXPECT_EQ(Double.size(), QSize(32, 32));
    EXPECT_DOUBLE_EQ(Double.devicePixelRatio(), 2.0);
    // Drawn, not scaled: the 2x picture is not the 1x one smoothed up.
    const QImage Scaled = Single.toImage().scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_NE(Double.toImage().convertToFormat(QImage::Format_ARGB32), Scaled.convertToFormat(QImage::Format_ARGB32));
  }
}

}  // namespace
