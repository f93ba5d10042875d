// Text search through sector data, and the order in which Find visits sectors.

#include <vector>

#include "DskImage.h"

namespace {
uint8_t Fold(uint8_t c, bool CaseSensitive) { return !CaseSensitive && c >= 'a' && c <= 'z' ? c - 32 : c; }
}  // namespace

int32_t TDSKSector::FindText(const std::string& Text, bool CaseSensitive) const {
  if (FDataSize == 0 || Text.empty()) return -1;
  const size_t n = Text.size();
  std::vector<uint8_t> pattern(n);
  for (size_t i = 0; i < n; ++i) pattern[i] = Fold(static_cast<uint8_t>(Text[i]), CaseSensitive);
  // Knuth-Morris-Pratt: one pass over the data that still finds a match starting
  // inside a partial match that failed.
  std::vector<size_t> fallback(n, 0);
  for (size_t i = 1, k = 0; i < n; ++i) {
    while (k > 0 && pattern[i] != pattern[k]) k = fallback[k - 1];
    if (pattern[i] == pattern[k]) ++k;
    fallback[i] = k;
  }
  size_t matched = 0;
  for (size_t i = 0; i < FDataSize; ++i) {
    const uint8_t c = Fold(Data[i], CaseSensitive);
    while (matched > 0 && c != pattern[matched]) matched = fallback[matched - 1];
    if (c == pattern[matched]) ++matched;
    if (matched == n) return static_cast<int32_t>(i);
  }
  return -1;
}

TDSKSector* TDSKImage::GetNextLogicalSector(const TDSKSector* Sector) const {
  if (!Sector || !Sector->ParentTrack() || !Sector->ParentTrack()->ParentSide()) return nullptr;
  const TDSKTrack* track = Sector->ParentTrack();
  const TDSKSide* side = track->ParentSide();
  size_t p = static_cast<size_t>(Sector->Sector) + 1;
  if (p < track->Sector.size()) return track->Sector[p].get();
  // Find the track's own position: its list index is what the order follows.
  size_t t = 0;
  while (t < side->Track.size() && side->Track[t].get() != track) ++t;
  ++t;
  const TDSKDisk& disk = Disk();
  for (size_t s = side->Side; s < disk.Side.size(); ++s, t = 0)
    for (; t < disk.Side[s]->Track.size(); ++t)
      if (disk.Side[s]->Track[t]->GetIsFormatted()) return disk.Side[s]->Track[t]->Sector[0].get();
  return nullptr;
}

TDSKSector* TDSKImage::FindText(const TDSKSector* From, const std::string& Text, bool CaseSensitive) const {
  TDSKSector* candidate = From ? GetNextLogicalSector(From) : Disk().FirstSector();
  while (candidate && candidate->FindText(Text, CaseSensitive) < 0) candidate = GetNextLogicalSector(candidate);
  return candidate;
}
