// The features of a track that a faithful copy must keep (weak sectors, big sectors,
// oversized tracks, duplicate IDs, ...), as data and as one line of text each.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DskImage.h"
#include "FormatAnalysis.h"
#include "TrackIdIndex.h"
#include "TrackTraits.h"
#include "Utils.h"

namespace quilvane {

namespace {

using namespace track_traits;

// Finds what sets a track apart from one of plain sectors, for checking what a copy would lose.
// TrackCopyFeatures tests one track for one kind after another and records each finding with its
// slots, a count, the IDs or cylinders concerned and a finished sentence. DiskCopyFeatures gathers
// these for the whole disk and drops tracks with none. From that list CopyFeaturesSummary makes a
// single line grouped by kind, while CopyFeatureLosses runs the scan itself and reports the
// features that a target's limits would cut down.
std::string IdList(const std::vector<int>& Ids) {
  std::string text;
  for (size_t i = 0; i < Ids.size(); ++i) {
    if (i == 6) return text + ", ...";
    text += (i ? ", " : "") + std::to_string(Ids[i]);
  }
  return text;
}

// Takes the number of slots sharing an ID, which is at least 2 when there is a duplicate.
std::string Times(size_t N) { return N == 2 ? std::string("twice") : Format("%zu times", N); }

// Sectors storing no data and no status (what some dumpers write for an ID seen without
// data) are not features of the disk.
bool IsPlaceholder(const TDSKSector& S) { return S.DataSize() == 0 && S.FDCStatus[1] == 0 && S.FDCStatus[2] == 0; }

}  // namespace

// Features come out in a fixed order of kinds, and an empty result means nothing special was
// found. Slots are positions in TrackRef.Sector, stored as bytes. The count depends on the kind:
// copies for weak sectors, bytes for big, oversized and gap features, and a number of sectors or
// IDs for the rest.
std::vector<TCopyFeature> TrackCopyFeatures(const TDSKTrack& TrackRef) {
  std::vector<TCopyFeature> features;
  const auto& sectors = TrackRef.Sector;
  const size_t count = sectors.size();
  auto sectorName = [](const TDSKSector& s, size_t k) { return Format("ID %d (slot %zu)", s.ID, k); };
  // Most tracks hold only plain sectors, which none of the per-sector features below can
  // name (copies and gap bytes need a record longer than its size code, the rest a big
  // size code, a status bit or another cylinder): one look at each sector says so.
  const bool plain = std::none_of(sectors.begin(), sectors.end(), [&TrackRef](const auto& s) {
    return s->StoredSize() > s->NativeSize() || s->FDCSize >= 6 || s->FDCStatus[1] || s->FDCStatus[2] ||
           s->Track != TrackRef.Track;
  });
  // Zero skips the per-sector loops altogether. A new per-sector check must therefore have its
  // trigger in the test above, or it will not run on tracks judged plain. The capacity and
  // duplicate ID checks go through all sectors, since plain sectors can cause both.
  const size_t listed = plain ? 0 : count;  // the sectors the per-sector lists look at

  for (size_t k = 0; k < listed; ++k) {
    const TDSKSector& s = *sectors[k];
    if (s.GetCopyCount() > 1)
      features.push_back({TCopyFeatureKind::WeakSector,
                          {static_cast<uint8_t>(k)},
                          s.GetCopyCount(),
                          {s.ID},
                          Format("weak sector %s with %u copies", sectorName(s, k).c_str(), s.GetCopyCount())});
  }
  for (size_t k = 0; k < listed; ++k) {
    const TDSKSector& s = *sectors[k];
    // Placeholders are left out here and below, because an ID seen without data would otherwise
    // count as a sector to be kept.
    if (s.FDCSize < 6 || IsPlaceholder(s)) continue;
    const std::string what = s.FDCSize == 6   ? std::string("8K sector")
                             : s.FDCSize <= 8 ? Format("%uK sector", CodedSize(s.FDCSize) / 1024)
                                              : Format("sector of size code %d", s.FDCSize);
    // The count holds the bytes stored, not the nominal size. CopyFeatureLosses compares it with
    // the largest sector a target can keep.
    features.push_back({TCopyFeatureKind::BigSector,
                        {static_cast<uint8_t>(k)},
                        s.StoredSize(),
                        {s.ID},
                        Format("%s %s storing %u bytes", what.c_str(), sectorName(s, k).c_str(), s.StoredSize())});
  }
  {
    // Adds up the size each sector's code stands for plus a fixed overhead, whatever number of
    // bytes is stored, and compares the sum with the capacity of the track.
    uint32_t need = 0;
    for (const auto& s : sectors)
      if (!IsPlaceholder(*s)) need += CodedSize(s->FDCSize) + SectorOverhead;
    // One big sector alone overruns the track too, but the feature above already says so.
    if (need > TrackCapacity(TrackRef) && count > 1)
      features.push_back({TCopyFeatureKind::OversizedTrack,
                          {},
                          need,
                          {},
                          Format("oversized track: %zu sectors need %u bytes, a track holds about %u", count, need,
                                 TrackCapacity(TrackRef))});
  }
  {
    std::vector<uint8_t> slots;
    std::vector<int> ids;
    // Only the sectors that share an ID are compared, so a track of many sectors with
    // few repeats costs one pass.
    const TTrackIdIndex index(TrackRef);
    // Without repeated IDs the loop ends before its first step. Otherwise every sector looks for
    // one partner among those with its ID.
    for (size_t a = 0; index.Repeats() && a < count; ++a) {
      const TDSKSector& x = *sectors[a];
      if (IsPlaceholder(x)) continue;
      for (int32_t b = index.First(x.ID); b != TTrackIdIndex::None; b = index.Next(static_cast<size_t>(b))) {
        const TDSKSector& y = *sectors[static_cast<size_t>(b)];
        // A sector does not match itself, and the same ID under another cylinder or side number is
        // a different address, not a duplicate.
        if (static_cast<size_t>(b) == a || IsPlaceholder(y) || x.Track != y.Track || x.Side != y.Side) continue;
        slots.push_back(static_cast<uint8_t>(a));
        // The ID is noted when the partner lies in a later slot, and once only. If slots 0, 3 and
        // 5 hold ID 1, slots becomes 0, 3, 5 and ids just 1, so the text says ID 1 was found 3
        // times.
        if (static_cast<size_t>(b) > a && std::find(ids.begin(), ids.end(), x.ID) == ids.end()) ids.push_back(x.ID);
        // One partner is enough; going on would list slot a more than once.
        break;
      }
    }
    if (!ids.empty())
      features.push_back({TCopyFeatureKind::DuplicateIDs, slots, static_cast<uint32_t>(ids.size()), ids,
                          ids.size() == 1
                              ? Format("ID %d found %s", ids[0], Times(slots.size()).c_str())
                              : Format("%zu IDs found more than once (%s)", ids.size(), IdList(ids).c_str())});
  }
  {
    std::vector<uint8_t> slots;
    std::vector<int> cylinders;
    for (size_t k = 0; k < listed; ++k) {
      const TDSKSector& s = *sectors[k];
      // Compares the cylinder written in the sector's ID with the one the track itself carries.
      if (s.Track == TrackRef.Track || IsPlaceholder(s)) continue;
      slots.push_back(static_cast<uint8_t>(k));
      // Cylinders are listed once each in the order met, while slots keeps every sector. The
      // feature therefore counts sectors but carries cylinder numbers where other kinds carry IDs.
      if (std::find(cylinders.begin(), cylinders.end(), s.Track) == cylinders.end()) cylinders.push_back(s.Track);
    }
    if (!slots.empty()) {
      const std::string named =
          cylinders.size() == 1 ? Format("cylinder %d", cylinders[0]) : "cylinders " + IdList(cylinders);
      features.push_back({TCopyFeatureKind::OtherCylinder, slots, static_cast<uint32_t>(slots.size()), cylinders,
                          slots.size() == 1
                              ? Format("%s names %s", sectorName(*sectors[slots[0]], slots[0]).c_str(), named.c_str())
                              : Format("%zu sectors name %s", slots.size(), named.c_str())});
    }
  }
  // Makes a single feature from all sectors that satisfy Has. The formats must fit the arguments:
  // One gets the sector's name as a string, Many gets a count and then the ID list.
  auto grouped = [&](TCopyFeatureKind Kind, auto Has, const char* One, const char* Many) {
    std::vector<uint8_t> slots;
    std::vector<int> ids;
    for (size_t k = 0; k < listed; ++k)
      if (Has(*sectors[k])) {
        slots.push_back(static_cast<uint8_t>(k));
        ids.push_back(sectors[k]->ID);
      }
    if (slots.empty()) return;
    const std::string text = slots.size() == 1 ? Format(One, sectorName(*sectors[slots[0]], slots[0]).c_str())
                                               : Format(Many, slots.size(), IdList(ids).c_str());
    features.push_back({Kind, slots, static_cast<uint32_t>(slots.size()), ids, text});
  };
  grouped(TCopyFeatureKind::DeletedData, IsDeleted, "deleted data in %s", "%zu sectors with deleted data (IDs %s)");
  // A CRC error counts only when the sector has data, because without data there are no bytes for
  // a copy to keep.
  grouped(
      TCopyFeatureKind::CrcError, [](const TDSKSector& s) { return IsCrcError(s) && s.DataSize() > 0; },
      "CRC error with data in %s", "%zu sectors with CRC errors and data (IDs %s)");
  for (size_t k = 0; k < listed; ++k) {
    const TDSKSector& s = *sectors[k];
    if (s.GapSize() > 0)
      features.push_back(
          {TCopyFeatureKind::GapData,
           {static_cast<uint8_t>(k)},
           s.GapSize(),
           {s.ID},
           Format("%s keeps %u bytes of CRC and gap after its data", sectorName(s, k).c_str(), s.GapSize())});
  }
  return features;
}

// The side and track numbers stored are positions in the model's lists, not the numbers written in
// the track or in its sector IDs.
std::vector<TTrackCopyFeatures> DiskCopyFeatures(const TDSKDisk& DiskRef) {
  std::vector<TTrackCopyFeatures> tracks;
  for (size_t s = 0; s < DiskRef.Side.size(); ++s) {
    const TDSKSide& side = *DiskRef.Side[s];
    for (size_t t = 0; t < side.Track.size(); ++t) {
      std::vector<TCopyFeature> features = TrackCopyFeatures(*side.Track[t]);
      if (!features.empty()) tracks.push_back({static_cast<uint8_t>(s), static_cast<uint8_t>(t), std::move(features)});
    }
  }
  return tracks;
}

// Gives the plural used when a kind occurs on several tracks. A value outside the listed kinds
// gives an empty text.
const char* CopyFeatureKindText(TCopyFeatureKind Kind) {
  switch (Kind) {
    case TCopyFeatureKind::WeakSector:
      return "weak sectors";
    case TCopyFeatureKind::BigSector:
      return "8K or larger sectors";
    case TCopyFeatureKind::OversizedTrack:
      return "oversized tracks";
    case TCopyFeatureKind::DuplicateIDs:
      return "duplicate IDs";
    case TCopyFeatureKind::OtherCylinder:
      return "sectors naming another cylinder";
    case TCopyFeatureKind::DeletedData:
      return "deleted data";
    case TCopyFeatureKind::CrcError:
      return "CRC errors with data";
    case TCopyFeatureKind::GapData:
      return "gap bytes kept after data";
  }
  return "";
}

std::string CopyFeaturesSummary(const std::vector<TTrackCopyFeatures>& Tracks,
                                const std::function<bool(TCopyFeatureKind)>& Wanted) {
  std::string summary;
  // Relies on the kinds being numbered without gaps from 0 and on GapData being the last. A kind
  // added after it would be left out of the summary.
  for (int kind = 0; kind <= static_cast<int>(TCopyFeatureKind::GapData); ++kind) {
    const auto k = static_cast<TCopyFeatureKind>(kind);
    // An empty Wanted lets all kinds through.
    if (Wanted && !Wanted(k)) continue;
    std::vector<std::string> where;
    const TCopyFeature* first = nullptr;
    for (const TTrackCopyFeatures& t : Tracks)
      for (const TCopyFeature& f : t.Features)
        if (f.Kind == k) {
          // Points into Tracks, which does not change during the call.
          if (!first) first = &f;
          // Side 0 gives just the track, such as 5; side 1 gives 1:5.
          const std::string place = t.Side ? Format("%d:%d", t.Side, t.Track) : std::to_string(t.Track);
          // Features of one track are adjacent, so comparing with the last place is enough to
          // count a track with several weak sectors once.
          if (where.empty() || where.back() != place) where.push_back(place);
        }
    if (where.empty()) continue;
    if (!summary.empty()) summary += "; ";
    if (where.size() == 1) {
      // With a single place the feature's own sentence is used, and a colon in the place decides
      // the wording.
      summary += first->Text + (where[0].find(':') == std::string::npos ? " on track " : " on side:track ") + where[0];
      continue;
    }
    summary += Format("%s on %zu tracks (", CopyFeatureKindText(k), where.size());
    // Names at most six places: with eight tracks the text ends in 0, 1, 2, 3, 4, 5, ...).
    for (size_t i = 0; i < where.size() && i < 6; ++i) summary += (i ? ", " : "") + where[i];
    summary += where.size() > 6 ? ", ...)" : ")";
  }
  return summary;
}

std::vector<std::string> CopyFeatureLosses(const TDSKDisk& DiskRef, const TFeatureLimits& Limits) {
  std::vector<std::string> lines;
  std::string scheme;
  for (const auto& side : DiskRef.Side)
    if (!side->Track.empty() && side->Track[0]->GetSectors() > 0) {
      // Only the first side whose first track holds sectors is examined, and the search stops
      // there whether or not a scheme is found. With several matches the last one names the prefix
      // put before each line.
      if (const std::vector<TProtectionMatch> found = DetectProtections(*side); !found.empty())
        scheme = found.back().Scheme + ": ";
      break;
    }
  for (const TTrackCopyFeatures& track : DiskCopyFeatures(DiskRef))
    for (const TCopyFeature& feature : track.Features) {
      std::string keeps;
      // These three kinds are the ones a target can cut down. For other kinds keeps stays empty,
      // and the feature is passed over below.
      if (feature.Kind == TCopyFeatureKind::WeakSector && !Limits.KeepsCopies) keeps = "keeps one";
      if (feature.Kind == TCopyFeatureKind::DuplicateIDs && !Limits.KeepsDuplicateIDs) keeps = "keeps one of each";
      if (feature.Kind == TCopyFeatureKind::BigSector && feature.Count > Limits.LargestSector)
        keeps = Format("keeps %u bytes of it", Limits.LargestSector);
      if (keeps.empty()) continue;
      // The side is named only when the disk has more than one.
      const std::string where = DiskRef.Side.size() > 1 ? Format(" on side %d track %d", track.Side, track.Track)
                                                        : Format(" on track %d", track.Track);
      lines.push_back(scheme + feature.Text + where + ": " + Limits.Target + " " + keeps);
    }
  return lines;
}

}  // namespace quilvane
