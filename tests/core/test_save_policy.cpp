// The questions a save asks, in order, for each kind of image, way of saving and target.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Containers.h"
#include "DskBuilder.h"
#include "SavePolicy.h"

using namespace quilvane;

namespace {

// A damaged load: a sector declaring more than a sector can hold.
std::unique_ptr<TDSKImage> DamagedImage() {
  test::TrackSpec track;
  track.Sectors = {{.C = 0, .H = 0, .R = 1, .N = 2, .ST1 = 0, .ST2 = 0, .Length = 512, .Bytes = {}}};
  std::vector<uint8_t> block = test::TrackBlock(track, true);
  // The sector information list starts at 0x18 in the track block, and bytes 6 and 7 of an entry
  // hold the stored length, low byte first: 0x01 + 0x81 * 256 = 33025. Patching in place leaves
  // the block's size alone, so the size given to the disk header still fits.
  block[0x18 + 6] = 0x01;  // data length 0x8101: past 32768
  block[0x18 + 7] = 0x81;
  // The header gives a track's size in units of 256 bytes, hence the division.
  std::vector<uint8_t> file = test::DiskHeader(true, 1, 1, 0, {static_cast<uint8_t>(block.size() / 256)});
  test::Append(file, block);
  test::Loaded loaded = test::LoadBytes(file);
  // ASSERT macros return void and so cannot be used in a function that returns a value. The load
  // has to succeed and still mark the image corrupt; a rejected file would give the cases nothing
  // to save.
  EXPECT_TRUE(loaded.Ok && loaded.Image->Corrupt());
  // The image is a member of a local, not a local itself, so it isn't moved implicitly, and a
  // unique_ptr cannot be copied.
  return std::move(loaded.Image);
}

// One side, two tracks, nine sectors of 512 bytes. Two tracks are the least that lets a variant
// below change one and leave the other to differ from it.
std::unique_ptr<TDSKImage> PlainImage() { return test::MakeImage(1, 2, 9, 512); }

// A sector with no bytes, which a standard file stores at its size anyway.
std::unique_ptr<TDSKImage> StandardCannotHold() {
  auto image = PlainImage();
  image->Disk().Side[0]->Track[1]->Sector[3]->Unformat();
  return image;
}

// Tracks of different sizes: a standard file gives every one the largest.
std::unique_ptr<TDSKImage> VariableTracks() {
  auto image = PlainImage();
  // Track 0 keeps nine sectors, so the two tracks now differ in size.
  image->Disk().Side[0]->Track[1]->SetSectors(4);
  return image;
}

// The two identities differ in their second value alone, 2 against 9, so one differing field has
// to count as a changed file.
const TFileIdentity Then{1, 2, 3, 4, 5};
const TFileIdentity Now{1, 9, 3, 4, 5};

// One row of the table. The image is held as a factory because gtest copies its parameters, which
// a unique_ptr member would prevent; it also gives each test a fresh image. Names become test name
// suffixes, so they must be unique and made of letters, digits or underscores.
struct TCase {
  const char* Name;
  std::function<std::unique_ptr<TDSKImage>()> Image;
  std::function<void(TSaveRequest&)> Facts;
  std::vector<TSaveQuestionKind> Questions;
};

// gtest finds this through the namespace of TCase, so the two must stay together. Without it a
// failure would print the raw bytes of the struct.
void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SavePolicy : public testing::TestWithParam<TCase> {};

TEST_P(SavePolicy, AsksTheseQuestionsInThisOrder) {
  const TCase& c = GetParam();
  const std::unique_ptr<TDSKImage> image = c.Image();
  TSaveRequest request;
  // The request holds a plain pointer; the local above owns the image and must outlive the call.
  request.Image = image.get();
  // Facts starts from a default request, so whatever a row leaves out keeps its default. Save sets
  // no Target, for example, yet its rows expect the standard file question.
  c.Facts(request);
  std::vector<TSaveQuestionKind> kinds;
  for (const TSaveQuestion& question : SaveQuestions(request)) kinds.push_back(question.Kind);
  // Comparing whole vectors makes an extra, missing or reordered question fail. Wording is left to
  // the SavePolicyText tests.
  EXPECT_EQ(kinds, c.Questions);
}

// Rows that change Way must call this first, as in "Save(R), R.Way = swSaveBack", or it would
// overwrite their value.
const auto Save = [](TSaveRequest& R) { R.Way = swSave, R.OverOwnFile = true, R.OverSource = true; };
// Returns a setter with Target captured by value, so a row can use it directly as its Facts or
// call it inside a longer one. OverOwnFile and OverSource stay at their defaults.
const auto SaveAs = [](TSaveKind Target) { return [Target](TSaveRequest& R) { R.Way = swSaveAs, R.Target = Target; }; };

// Together the rows fix the order: changed on disk, then damaged, then refused or losses, where a
// refusal leaves the losses unasked.
INSTANTIATE_TEST_SUITE_P(
    Table, SavePolicy,
    testing::Values(
        TCase{"SaveOfAPlainImageAsksNothing", PlainImage, Save, {}},
        TCase{"SaveOverAFileAnotherProgramChanged",
              PlainImage,
              [](TSaveRequest& R) { Save(R), R.Known = Then, R.OnDisk = Now; },
              {sqChangedOnDisk}},
        TCase{"SameVersionOnDiskAsksNothing",
              PlainImage,
              [](TSaveRequest& R) { Save(R), R.Known = R.OnDisk = Then; },
              {}},
        // Nothing known (never read), or nothing there now: nothing a save could lose.
        TCase{"NoVersionKnownAsksNothing", PlainImage, [](TSaveRequest& R) { Save(R), R.OnDisk = Now; }, {}},
        TCase{"GoneFromDiskAsksNothing", PlainImage, [](TSaveRequest& R) { Save(R), R.Known = Then; }, {}},
        TCase{"ChangedOnDiskOnlyCountsForTheImagesOwnFile",
              PlainImage,
              [](TSaveRequest& R) { SaveAs(skStandardDSK)(R), R.Known = Then, R.OnDisk = Now; },
              {}},
        TCase{"SaveOfAStandardFileThatCannotHoldItOffersExtended", StandardCannotHold, Save, {sqStandardCannotHold}},
        TCase{"ChangedOnDiskComesFirst",
              StandardCannotHold,
              [](TSaveRequest& R) { Save(R), R.Known = Then, R.OnDisk = Now; },
              {sqChangedOnDisk, sqStandardCannotHold}},
        TCase{"SaveOfAnExtendedFileAsksNothing",
              StandardCannotHold,
              [](TSaveRequest& R) { Save(R), R.Target = skExtendedDSK; },
              {}},
        // Over its own file a damaged image goes to the writer, which refuses.
        TCase{"SaveOfADamagedImageAsksNothing", DamagedImage, Save, {}},
        TCase{"SaveBackWithLossesListsThem",
              PlainImage,
              [](TSaveRequest& R) { Save(R), R.Way = swSaveBack, R.Target = skRaw, R.Losses = {"x"}; },
              {sqLosses}},
        TCase{"SaveBackSideBySideSaysTheOrderGoes",
              PlainImage,
              [](TSaveRequest& R) { Save(R), R.Way = swSaveBack, R.Target = skRaw, R.SideBySide = true; },
              {sqLosses}},
        TCase{"SaveBackIntoAGzippedStandardFileOffersExtended",
              StandardCannotHold,
              [](TSaveRequest& R) { Save(R), R.Way = swSaveBack; },
              {sqStandardCannotHold}},
        TCase{"SaveAsStandardThatCannotHoldOffersExtended",
              StandardCannotHold,
              SaveAs(skStandardDSK),
              {sqStandardCannotHold}},
        TCase{"SaveAsStandardWithVariableTracksAsks", VariableTracks, SaveAs(skStandardDSK), {sqVariableTrackSizes}},
        TCase{"VariableTracksUnaskedWhenTheWarningIsOff",
              VariableTracks,
              [](TSaveRequest& R) { SaveAs(skStandardDSK)(R), R.WarnConversion = false; },
              {}},
        TCase{"SaveAsExtendedHoldsVariableTracks", VariableTracks, SaveAs(skExtendedDSK), {}},
        TCase{"SaveAsAnArchiveIsRefused", PlainImage, SaveAs(skArchive), {sqRefused}},
        TCase{"AContainerThatCannotTakeItIsRefusedBeforeItsLosses",
              PlainImage,
              [](TSaveRequest& R) { SaveAs(skSAD)(R), R.Refusal = "no", R.Losses = {"x"}; },
              {sqRefused}},
        TCase{"SaveAsWithLossesAsks",
              PlainImage,
              [](TSaveRequest& R) { SaveAs(skIMD)(R), R.Losses = {"x"}; },
              {sqLosses}},
        TCase{"SaveAsADamagedImageElsewhereAsksFirst",
              DamagedImage,
              [](TSaveRequest& R) { SaveAs(skRaw)(R), R.Losses = {"x"}; },
              {sqDamaged, sqLosses}},
        TCase{"SaveAsADamagedImageOverItsSourceGoesToTheWriter",
              DamagedImage,
              [](TSaveRequest& R) { SaveAs(skRaw)(R), R.OverSource = true, R.Losses = {"x"}; },
              {}},
        TCase{"SaveAsOverItsOwnChangedFileAsksThatFirst",
              DamagedImage,
              [](TSaveRequest& R) { SaveAs(skArchive)(R), R.OverOwnFile = true, R.Known = Then, R.OnDisk = Now; },
              {sqChangedOnDisk, sqDamaged, sqRefused}}),
    [](const testing::TestParamInfo<TCase>& Info) { return std::string(Info.param.Name); });

// One request is reused throughout, so facts set for an earlier step still hold in later ones, and
// the expectations rely on that.
TEST(SavePolicyText, SaysWhatEachQuestionNeeds) {
  const auto image = StandardCannotHold();
  TSaveRequest request;
  request.Image = image.get();
  request.Way = swSaveBack;
  request.Target = skRaw;
  request.Losses = {"the creator"};
  request.SideBySide = true;
  const std::vector<TSaveQuestion> back = SaveQuestions(request);
  // Stops the test here on a wrong count, before back[0] is read from an empty vector.
  ASSERT_EQ(back.size(), 1u);
  // The side by side line joins the caller's losses, after them, instead of becoming a second
  // question. The outer parentheses keep the comma in the braces from splitting the macro's
  // arguments.
  EXPECT_EQ(back[0].Lines, (std::vector<std::string>{"the creator", SideBySideLoss}));

  request.Way = swSaveAs;
  request.Target = skStandardDSK;
  request.Notes = {"gaps"};
  const std::vector<TSaveQuestion> as = SaveQuestions(request);
  ASSERT_EQ(as.size(), 2u);
  // SideBySide is still true, but its line is gone: the lost order is reported when saving back,
  // not for this Save As.
  EXPECT_EQ(as[0].Lines, std::vector<std::string>{"the creator"});
  EXPECT_EQ(as[0].Notes, std::vector<std::string>{"gaps"});
  EXPECT_EQ(as[1].Text, image->CheckStandardSectors());
  // Without this, two empty strings would satisfy the comparison above.
  EXPECT_FALSE(as[1].Text.empty());

  request.Target = skArchive;
  // Losses and notes are still set, so the empty lists show that a refusal carries neither.
  // Comparing whole questions checks the text as well.
  EXPECT_EQ(SaveQuestions(request), (std::vector<TSaveQuestion>{{sqRefused, ArchiveRefusal, {}, {}}}));
}

// The facts as the window gathers them from the containers library: a dskform-like plain
// image loses nothing to raw or IMD, so a Save As there asks nothing.
TEST(SavePolicyText, APlainImageToRawOrImdAsksNothing) {
  const auto image = test::MakeImage(1, 40, 9, 512);
  for (const TContainerTarget target : {ctRaw, ctIMD}) {
    TSaveRequest request;
    request.Image = image.get();
    request.Way = swSaveAs;
    // Whatever is not ctRaw becomes skIMD, so a third target in the loop needs its own mapping
    // here.
    request.Target = target == ctRaw ? skRaw : skIMD;
    // Losses and refusal come from the real container checks, not from hand-set values, so a new
    // loss reported for a plain image would fail this test.
    request.Losses = ContainerLosses(*image, target);
    request.Refusal = ContainerRefusal(*image, target);
    EXPECT_TRUE(request.Refusal.empty()) << request.Refusal;
    // The body runs just when something is asked, and reports the first line of the question, or
    // its text if it has no lines.
    for (const TSaveQuestion& q : SaveQuestions(request))
      ADD_FAILURE() << ContainerTargetNames[target] << " asks " << int(q.Kind) << ": "
                    << (q.Lines.empty() ? q.Text : q.Lines[0]);
  }
}

}  // namespace
