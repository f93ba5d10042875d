// Raw, SAD and IMD files of every real image: each reads back through this program's own
// reader, and every way the read-back image differs from the original is one the loss
// list named before the file was written.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "Containers.h"
#include "DskBuilder.h"

using namespace quilvane;

namespace {

// What changed between two images, by kind, each with the first place it happens.
class TChanges {
 public:
  void Add(const std::string& Kind, const std::string& Where) { FFirst.emplace(Kind, Where); }
  const std::map<std::string, std::string>& Kinds() const { return FFirst; }

 private:
  std::map<std::string, std::string> FFirst;
};

std::vector<const TDSKSector*> ById(const TDSKTrack& Track) {
  std::vector<const TDSKSector*> sectors;
  for (const auto& sector : Track.Sector) sectors.push_back(sector.get());
  std::stable_sort(sectors.begin(), sectors.end(), [](auto* A, auto* B) { return A->ID < B->ID; });
  return sectors;
}

// Recording as a reader of these files gives it back: "unknown" reads as double density MFM.
int Rate(const TDSKTrack& Track) { return Track.DataRate == 0 ? 1 : Track.DataRate; }
int Mode(const TDSKTrack& Track) { return Track.RecordingMode == 0 ? 2 : Track.RecordingMode; }

// Sectors are matched in ID order: raw and SAD files keep no other.
TChanges Compare(const TDSKImage& Original, const TDSKImage& Back) {
  TChanges changes;
  const TDSKDisk& a = Original.Disk();
  const TDSKDisk& b = Back.Disk();
  if (a.GetSides() != b.GetSides()) changes.Add("sides", "");
  const size_t sides = std::min(a.Side.size(), b.Side.size());
  for (size_t s = 0; s < sides; ++s) {
    const size_t tracks = std::max(a.Side[s]->Track.size(), b.Side[s]->Track.size());
    for (size_t t = 0; t < tracks; ++t) {
      const std::string at = "side " + std::to_string(s) + " track " + std::to_string(t);
      const TDSKTrack* ta = t < a.Side[s]->Track.size() ? a.Side[s]->Track[t].get() : nullptr;
      const TDSKTrack* tb = t < b.Side[s]->Track.size() ? b.Side[s]->Track[t].get() : nullptr;
      const size_t na = ta ? ta->GetSectors() : 0, nb = tb ? tb->GetSectors() : 0;
      if (na != nb) {
        changes.Add("count", at);
        continue;
      }
      if (!na) continue;
      if (ta->GapLength != tb->GapLength || ta->Filler != tb->Filler) changes.Add("gap", at);
      if (Rate(*ta) != Rate(*tb) || Mode(*ta) != Mode(*tb)) changes.Add("rate", at);
      const std::vector<const TDSKSector*> sa = ById(*ta), sb = ById(*tb);
      for (size_t k = 0; k < na; ++k)
        if (std::find(sa.begin(), sa.end(), ta->Sector[k].get()) - sa.begin() !=
            std::find(sb.begin(), sb.end(), tb->Sector[k].get()) - sb.begin())
          changes.Add("order", at);
      for (size_t k = 0; k < na; ++k) {
        const TDSKSector& x = *sa[k];
        const TDSKSector& y = *sb[k];
        const std::string in = at + " ID " + std::to_string(x.ID);
        if (x.ID != y.ID) changes.Add("ids", in);
        if (x.Track != y.Track || x.Side != y.Side) changes.Add("ch", in);
        if (x.FDCSize != y.FDCSize) changes.Add("n", in);
        if (x.FDCStatus[1] != y.FDCStatus[1] || x.FDCStatus[2] != y.FDCStatus[2]) changes.Add("fdc", in);
        bool same = x.DataSize() == y.DataSize();
        for (size_t i = 0; same && i < x.DataSize(); ++i) same = x.Data[i] == y.Data[i];
        if (!same) changes.Add("data", in);
      }
    }
  }
  return changes;
}

// The loss lines that account for each kind of change.
const std::map<std::string, std::vector<std::string>> kListedAs = {
    {"sides", {}},
    {"count", {"sector count", "left out"}},
    {"gap", {"gap lengths"}},
    {"rate", {"double density"}},
    {"order", {"sector order"}},
    {"ids", {"sector IDs", "sector numbering"}},
    {"ch", {"cylinder or head"}},
    {"n", {"sector sizes", "size codes"}},
    {"fdc", {"FDC status", "deleted data"}},
    {"data", {"stored length", "sector sizes", "sector count", "sector IDs", "left out"}},
};

bool Listed(const std::vector<std::string>& Losses, const std::string& Kind) {
  for (const std::string& word : kListedAs.at(Kind))
    for (const std::string& line : Losses)
      if (line.find(word) != std::string::npos) return true;
  return false;
}

std::string Joined(const std::vector<std::string>& Lines) {
  std::string all;
  for (const std::string& line : Lines) all += "  " + line + "\n";
  return all.empty() ? "  (nothing)" : all;
}

// A raw file holds no IDs: read it with the geometry that gives the disk's first ID back,
// as a user told the format would.
TContainerOptions ReadOptions(const TDSKImage& Original, TContainerTarget Target, size_t Bytes) {
  TContainerOptions options;
  if (Target != ctRaw) return options;
  const TDSKSector* first = nullptr;
  for (const auto& side : Original.Disk().Side)
    for (const auto& track : side->Track)
      if (!first && track->GetIsFormatted()) first = track->Sector[0].get();
  const uint8_t low = first ? first->ParentTrack()->GetLowSectorID() : 1;
  const std::span<const TRawFormat> formats = RawFormats();
  for (size_t i = 0; i < formats.size(); ++i)
    if (formats[i].Bytes() == Bytes && formats[i].Order == roAlternate &&
        (options.RawFormat < 0 || formats[i].FirstID == low))
      options.RawFormat = static_cast<int>(i);
  return options;
}

}  // namespace

TEST(ContainerProperties, EveryRealImageReadsBackAsItsLossListSays) {
  const std::vector<std::string> fixtures = test::RealFixtures();
  ASSERT_FALSE(fixtures.empty());
  size_t written = 0;
  for (const std::string& name : fixtures)
    for (const TContainerTarget target : {ctRaw, ctSAD, ctIMD}) {
      SCOPED_TRACE(name + " as " + ContainerTargetNames[target]);
      TLoadResult loaded = LoadImageFile(test::RealFixture(name));
      ASSERT_TRUE(loaded.Image);
      const TDSKImage& original = *loaded.Image;
      ASSERT_EQ(ContainerRefusal(original, target), "") << "every real image fits each target, with losses";
      std::vector<std::string> losses = ContainerLosses(original, target);
      for (std::string& note : ContainerNotes(original, target)) losses.push_back(std::move(note));
      const std::vector<uint8_t> bytes = ContainerBytes(original, target);
      const TContainerLoad back = LoadAnyBytes("back", bytes, ReadOptions(original, target, bytes.size()));
      ASSERT_TRUE(back.Ok()) << back.Error;
      ASSERT_EQ(back.Images.size(), 1u);
      ++written;
      const TChanges changes = Compare(original, *back.Images[0].Image);
      for (const auto& [kind, where] : changes.Kinds())
        EXPECT_TRUE(Listed(losses, kind)) << kind << " changed (first at " << where << ") but the losses say only:\n"
                                          << Joined(losses);
    }
  EXPECT_EQ(written, fixtures.size() * 3);
}

// An IMD file keeps each sector's size code wherever a length can say it, on tracks with a
// size table too: only codes past 8, which no length names, are read back otherwise.
TEST(ContainerProperties, ImdKeepsEverySizeCodeALengthCanSay) {
  size_t tables = 0;
  for (const std::string& name : test::RealFixtures()) {
    SCOPED_TRACE(name);
    TLoadResult loaded = LoadImageFile(test::RealFixture(name));
    ASSERT_TRUE(loaded.Image);
    const TDSKImage& original = *loaded.Image;
    for (const std::string& line : ContainerLosses(original, ctIMD))
      if (line.starts_with("tracks written with a size table")) ++tables;
    const TContainerLoad back = LoadAnyBytes("back", ContainerBytes(original, ctIMD));
    ASSERT_TRUE(back.Ok()) << back.Error;
    const TDSKDisk& a = original.Disk();
    const TDSKDisk& b = back.Images[0].Image->Disk();
    for (size_t s = 0; s < a.Side.size(); ++s)
      for (size_t t = 0; t < a.Side[s]->Track.size(); ++t)
        for (size_t k = 0; k < a.Side[s]->Track[t]->Sector.size(); ++k) {
          const uint8_t n = a.Side[s]->Track[t]->Sector[k]->FDCSize;
          const uint8_t got = b.Side[s]->Track[t]->Sector[k]->FDCSize;
          if (n > 8) {
            EXPECT_LE(got, 8) << "side " << s << " track " << t << " sector " << k;
          } else {
            EXPECT_EQ(got, n) << "side " << s << " track " << t << " sector " << k;
          }
        }
  }
  EXPECT_GE(tables, 4u) << "the real images need size tables";
}
