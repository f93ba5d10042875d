// The About box: its texts, the fade driven tick by tick, the window font and the link.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <vector>

#include "About.h"
#include "GuiTest.h"

namespace {

using guitest::WindowTest;

// Checks a dialog that fades in when shown and, on OK or Escape, fades out before it closes. Each
// fixture test opens a main window and builds the box from it. Where the fade matters, the timer
// handler is called by hand, so no event loop is needed and the alphas are the same on each run.
// Run collects those alphas and Steps builds the list to compare them with. FadeTag is the signed
// change per tick, 4 on the way in and -4 on the way out.
class AboutTest : public WindowTest {
 protected:
  // Ticks the fade until the timer stops (at most Limit ticks); the alphas seen.
  static std::vector<int> Run(TfrmAbout& Box, int Limit = 1000) {
    // The limit is for a fade that never stops its timer: the loop then ends after 1000 ticks and
    // the comparison fails instead of the test hanging.
    std::vector<int> Seen;
    while (Box.timFade->isActive() && Limit-- > 0) {
      Box.timFadeTimer();
      Seen.push_back(Box.Alpha());
    }
    return Seen;
  }
  static std::vector<int> Steps(int From, int To, int Step) {
    std::vector<int> Values;
    // Both ends are included when Step lands on them, so Steps(28, 4, -4) gives the seven values
    // from 28 to 4. Step must not be 0, or the loop would not end.
    for (int V = From; Step > 0 ? V <= To : V >= To; V += Step) Values.push_back(V);
    return Values;
  }
};

TEST_F(AboutTest, NamesTheProgramItsBuildAndItsLink) {
  auto Window = Open({});
  TfrmAbout Box(Window.get());
  EXPECT_EQ(Box.windowTitle(), "About Quilvane");
  EXPECT_EQ(Box.lblTitle->text(), "Quilvane");
  EXPECT_TRUE(QRegularExpression("^Compiled: \\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}$")
                  .match(Box.lblVersion->text())
                  .hasMatch())
      << Box.lblVersion->text().toStdString();
  EXPECT_EQ(Box.lblVersion->text(), BuildStampText());
  // Run from the build tree, the link is the repository's README.
  EXPECT_EQ(Box.lblWeb->text(), "README.md");
  EXPECT_FALSE(Box.lblWeb->isHidden());
  EXPECT_EQ(Box.btnOK->text(), "OK");
  EXPECT_TRUE(Box.btnOK->isDefault());
  EXPECT_EQ(Box.timFade->interval(), 10);
  EXPECT_FALSE(Box.timFade->isActive());
  EXPECT_EQ(frmAbout, &Box);
}

TEST_F(AboutTest, ShowsTheVersionTheLicenceAndTheCredits) {
  auto Window = Open({});
  TfrmAbout Box(Window.get());
  Box.show();
  EXPECT_TRUE(
      QRegularExpression("^Version \\d+\\.\\d+\\.\\d+, Qt 6\\.\\d+\\.\\d+$").match(Box.lblRelease->text()).hasMatch())
      << Box.lblRelease->text().toStdString();
  EXPECT_EQ(Box.lblLicence->text(), LicenceText());
  EXPECT_EQ(Box.lblCredits->text(), CreditsText());
  EXPECT_TRUE(Box.lblCredits->text().contains("Quilvane developers"));
  // heightForWidth is -1 for a label without word wrap, so such a label is measured by its size
  // hint instead. The box has to be shown first, since that lays the labels out.
  for (QLabel* Label : {Box.lblRelease, Box.lblVersion, Box.lblLicence, Box.lblCredits}) {
    EXPECT_TRUE(Label->isVisible()) << Label->text().toStdString();
    // Nothing is cut: the box gives every text the room it asks for.
    EXPECT_GE(Label->height(), Label->heightForWidth(Label->width()) > 0 ? Label->heightForWidth(Label->width())
                                                                         : Label->sizeHint().height())
        << Label->text().toStdString();
  }
}

// The licence is stated both in the metadata and in the box. One check pins the identifier, the
// other the matching words, so changing one place alone fails.
TEST(AboutLicence, IsTheOneThePackageMetadataNames) {
  // The source tree's metadata, found beside the README the build tree links to.
  const QString Readme = FindReadme(QCoreApplication::applicationDirPath());
  ASSERT_FALSE(Readme.isEmpty());
  QFile Meta(QFileInfo(Readme).dir().filePath("packaging/org.quilvane.quilvane.metainfo.xml.in"));
  ASSERT_TRUE(Meta.open(QIODevice::ReadOnly));
  const QString Text = QString::fromUtf8(Meta.readAll());
  ASSERT_TRUE(Text.contains("<project_license>GPL-3.0-or-later</project_license>"));
  EXPECT_TRUE(LicenceText().contains("GNU General Public License, version 3 or later"));
}

TEST_F(AboutTest, FadesInOverSixtyFourTicksToOpaque) {
  auto Window = Open({});
  TfrmAbout Box(Window.get());
  Box.show();
  EXPECT_EQ(Box.Alpha(), 0);
  EXPECT_EQ(Box.FadeTag(), 4);
  EXPECT_TRUE(Box.timFade->isActive());
  // 4 to 252 in fours is 63 values. The 64th tick would reach 256 and is held at 255, hence the
  // separate last entry.
  std::vector<int> Expected = Steps(4, 252, 4);
  Expected.push_back(255);
  EXPECT_EQ(Run(Box), Expected);
  EXPECT_EQ(Expected.size(), 64u);
  EXPECT_TRUE(Box.isVisible());
}

TEST_F(AboutTest, OkFadesOutOverSixtyFourTicksAndCloses) {
  auto Window = Open({});
  TfrmAbout Box(Window.get());
  Box.show();
  Run(Box);
  Box.btnOK->click();
  EXPECT_EQ(Box.FadeTag(), -4);
  // From 255 the first tick gives 251 and the 63rd gives 3. The next would be -1 and is held at 0,
  // where the box closes.
  std::vector<int> Expected = Steps(251, 3, -4);
  Expected.push_back(0);
  EXPECT_EQ(Run(Box), Expected);
  EXPECT_EQ(Expected.size(), 64u);
  EXPECT_FALSE(Box.isVisible());
  EXPECT_EQ(Box.result(), QDialog::Accepted);
}

TEST_F(AboutTest, OkDuringFadeInFadesOutFromTheValueReachedAndASecondOkChangesNothing) {
  auto Window = Open({});
  TfrmAbout Box(Window.get());
  Box.show();
  for (int I = 0; I < 10; ++I) Box.timFadeTimer();
  ASSERT_EQ(Box.Alpha(), 40);
  // OK reverses the fade from the alpha reached, without a jump to 255: 40 becomes 32 after two
  // ticks. The second click leaves the tag at -4, so the fade neither restarts nor speeds up.
  Box.btnOK->click();
  Box.timFadeTimer();
  Box.timFadeTimer();
  EXPECT_EQ(Box.Alpha(), 32);
  Box.btnOK->click();
  EXPECT_EQ(Box.Alpha(), 32);
  EXPECT_EQ(Box.FadeTag(), -4);
  std::vector<int> Expected = Steps(28, 4, -4);
  Expected.push_back(0);
  EXPECT_EQ(Run(Box), Expected);
  EXPECT_FALSE(Box.isVisible());
}

TEST_F(AboutTest, CloseBoxClosesAtOnce) {
  auto Window = Open({});
  TfrmAbout Box(Window.get());
  Box.show();
  // Closing directly skips the fade-out, so the timer has to stop here too, or it would go on
  // ticking for a hidden box.
  Box.close();
  EXPECT_FALSE(Box.isVisible());
  EXPECT_FALSE(Box.timFade->isActive());
}

TEST_F(AboutTest, EscapeClosesLikeOk) {
  auto Window = Open({});
  TfrmAbout Box(Window.get());
  Box.show();
  Run(Box);
  QKeyEvent Escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&Box, &Escape);
  EXPECT_EQ(Box.FadeTag(), -4);
  Run(Box);
  EXPECT_FALSE(Box.isVisible());
  EXPECT_EQ(Box.Alpha(), 0);
}

TEST(Readme, IsFoundInstalledOrInTheSourceTreeAndNowhereElse) {
  struct Case {
    const char* Name;
    std::vector<std::string> Files;  // made under the folder, relative to it
    std::string Program;             // the program's folder
    std::string Found;               // empty: none
  };
  // An installed README sits in ../share/doc/quilvane seen from the program, a source one two
  // folders up with Source/Gui beside it. The third case has both and the installed one is taken.
  // The fourth has a README two folders up but no Source/Gui, so nothing is found.
  const std::vector<Case> Cases = {
      {"installed", {"usr/share/doc/quilvane/README.md"}, "usr/bin", "usr/share/doc/quilvane/README.md"},
      {"build tree", {"src/README.md", "src/Source/Gui/About.cpp"}, "src/build/bin", "src/README.md"},
      {"installed wins",
       {"p/share/doc/quilvane/README.md", "README.md", "Source/Gui/x"},
       "p/bin",
       "p/share/doc/quilvane/README.md"},
      {"another folder's README", {"README.md"}, "usr/bin", ""},
      {"nothing", {}, "usr/bin", ""},
  };
  for (const Case& C : Cases) {
    test::TempDir Dir;
    std::filesystem::create_directories(Dir.Path() / C.Program);
    for (const std::string& File : C.Files) {
      std::filesystem::create_directories((Dir.Path() / File).parent_path());
      test::WriteFile(Dir.File(File), {'#'});
    }
    const QString Found = FindReadme(QString::fromStdString(Dir.File(C.Program)));
    const QString Expected =
        C.Found.empty() ? QString() : QFileInfo(QString::fromStdString(Dir.File(C.Found))).canonicalFilePath();
    EXPECT_EQ(Found, Expected) << C.Name;
  }
}

TEST_F(AboutTest, UsesTheMainWindowFontButTheTitleKeepsItsOwn) {
  auto Window = Open({});
  QFont Large(QStringLiteral("DejaVu Sans"), 20);
  // The font is set before the box is built from the window. The title is exempt: its size is 24
  // pixels, which the window's 20 points do not replace.
  Window->setFont(Large);
  TfrmAbout Box(Window.get());
  Box.show();
  EXPECT_EQ(Box.font().pointSize(), 20);
  EXPECT_EQ(Box.lblVersion->font().pointSize(), 20);
  EXPECT_EQ(Box.lblWeb->font().pointSize(), 20);
  EXPECT_TRUE(Box.lblWeb->font().underline());
  EXPECT_EQ(Box.lblTitle->font().pixelSize(), 24);
  EXPECT_EQ(Box.lblTitle->font().family(), "Times New Roman");
}

QString Opened;
// Stands in for OpenWebAddress so that no browser starts. A plain function captures nothing, so it
// passes the address on through a namespace variable.
void RecordAddress(const QString& Address) { Opened = Address; }

TEST_F(AboutTest, ClickingTheLinkOpensTheReadme) {
  auto Window = Open({});
  TfrmAbout Box(Window.get());
  const TOpenAddress Previous = OpenWebAddress;
  OpenWebAddress = &RecordAddress;
  Opened.clear();
  const QPointF Inside(2, 2);
  QMouseEvent Press(QEvent::MouseButtonPress, Inside, Box.lblWeb->mapToGlobal(Inside), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent Release(QEvent::MouseButtonRelease, Inside, Box.lblWeb->mapToGlobal(Inside), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(Box.lblWeb, &Press);
  QApplication::sendEvent(Box.lblWeb, &Release);
  // Put back before the first ASSERT, which leaves the test at once on failure and would otherwise
  // keep the recorder in place for later tests.
  OpenWebAddress = Previous;
  const QString Readme = FindReadme(QCoreApplication::applicationDirPath());
  ASSERT_FALSE(Readme.isEmpty());
  EXPECT_EQ(Opened, QUrl::fromLocalFile(Readme).toString());
  EXPECT_TRUE(QFileInfo(QUrl(Opened).toLocalFile()).isFile());
  EXPECT_EQ(Box.lblWeb->cursor().shape(), Qt::PointingHandCursor);
}

}  // namespace
