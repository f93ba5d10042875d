// Text search on loaded images. The input's tail picks the text: its last byte gives
// the length L (0 to 16) and case sensitivity, the L bytes before it are the text, and
// the rest is the image. Every hit must really hold the text, the search must visit
// each sector at most once, and no sector it passed over may hold the text.

#include <string>

#include "FuzzCommon.h"

using namespace quilvane;

namespace {

uint8_t Fold(uint8_t c, bool CaseSensitive) { return !CaseSensitive && c >= 'a' && c <= 'z' ? c - 32 : c; }

// Plain search: the index of the last byte of the first match, or -1. A search reads a
// weak sector's first copy only, without gap bytes.
int32_t NaiveFind(const TDSKSector& SectorRef, const std::string& Text, bool CaseSensitive) {
  if (Text.empty()) return -1;
  const size_t n = Text.size();
  for (size_t start = 0; start + n <= SectorRef.FirstCopySize(); ++start) {
    size_t i = 0;
    while (i < n &&
           Fold(SectorRef.Data[start + i], CaseSensitive) == Fold(static_cast<uint8_t>(Text[i]), CaseSensitive))
      ++i;
    if (i == n) return static_cast<int32_t>(start + n - 1);
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const uint8_t control = Data[Size - 1];
  const size_t length = std::min<size_t>(control % 17, Size - 1);
  const bool caseSensitive = control & 0x80;
  const std::string text(reinterpret_cast<const char*>(Data + Size - 1 - length), length);
  auto image = fuzz::Load({Data, Size - 1 - length});
  if (!image) return 0;

  size_t sectors = 0;
  for (const auto& side : image->Disk().Side)
    for (const auto& track : side->Track) sectors += track->Sector.size();

  // The next matching sector in logical order, walking at most every sector once.
  size_t walked = 0;
  auto nextMatch = [&](const TDSKSector* From) {
    const TDSKSector* s = From ? image->GetNextLogicalSector(From) : image->Disk().FirstSector();
    for (; s && NaiveFind(*s, text, caseSensitive) < 0; s = image->GetNextLogicalSector(s))
      fuzz::Check(++walked <= sectors, "logical order visits a sector twice");
    return s;
  };
  const TDSKSector* expected = nextMatch(nullptr);
  const TDSKSector* found = image->FindText(nullptr, text, caseSensitive);
  size_t hits = 0;
  while (found || expected) {
    fuzz::Check(found == expected, "search missed a match or found a false one");
    fuzz::Check(++hits <= sectors, "search finds a sector twice");
    fuzz::Check(found->FindText(text, caseSensitive) == NaiveFind(*found, text, caseSensitive), "match offset");
    expected = nextMatch(expected);
    found = image->FindText(found, text, caseSensitive);
  }
  return 0;
}
