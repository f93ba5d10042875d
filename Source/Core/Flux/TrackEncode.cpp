// A model track as revolutions of MFM or FM cells, laid out as FORMAT TRACK writes it.

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>

#include "DSKFormat.h"
#include "DskImage.h"
#include "Flux/TrackCodec.h"

namespace quilvane::flux {

namespace {

constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i << 8);
    for (int k = 0; k < 8; ++k) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    table[i] = crc;
  }
  return table;
}
constexpr std::array<uint16_t, 256> CrcTable = MakeCrcTable();

// The sizes of the layout's parts, in bytes of data (16 cells each).
struct TGaps {
  uint32_t Gap4a, Sync, Gap1, Gap2;
  uint8_t GapByte;
};
constexpr TGaps MfmGaps{80, 12, 50, 22, 0x4E};
constexpr TGaps FmGaps{40, 6, 26, 11, 0xFF};

// Writes bytes as cells, dropping what passes the end of the revolution.
class TCellWriter {
 public:
  TCellWriter(TBitstream& Out, TEncoding Encoding, size_t Limit) : FOut(Out), FEncoding(Encoding), FLimit(Limit) {
    FOut.Reserve(Limit);
  }
  size_t Cells() const { return FOut.Size(); }
  void Byte(uint8_t Value) {
    if (FEncoding == TEncoding::FM) return Marked(Value, 0xFF);
    uint16_t word = 0;
    for (int bit = 7; bit >= 0; --bit) {
      const bool data = (Value >> bit) & 1;
      const bool clock = !FPrevious && !data;
      word = static_cast<uint16_t>((word << 2) | (clock << 1) | data);
      FPrevious = data;
    }
    Raw(word);
  }
  void Bytes(uint8_t Value, size_t Count) {
    for (size_t k = 0; k < Count; ++k) Byte(Value);
  }
  void Bytes(std::span<const uint8_t> Values) {
    for (uint8_t value : Values) Byte(value);
  }
  // An FM byte with its own clock bits (the marks: clock C7 or D7).
  void Marked(uint8_t Value, uint8_t Clock) {
    uint16_t word = 0;
    for (int bit = 7; bit >= 0; --bit)
      word = static_cast<uint16_t>((word << 2) | (((Clock >> bit) & 1) << 1) | ((Value >> bit) & 1));
    FPrevious = Value & 1;
    Raw(word);
  }
  // An MFM sync byte: its word with the clock cell left out.
  void Sync(uint16_t Word, uint8_t Value) {
    Raw(Word);
    FPrevious = Value & 1;
  }
  // Fills to the end of the revolution with the gap byte.
  void Finish(uint8_t GapByte) {
    while (FOut.Size() < FLimit) Byte(GapByte);
  }

 private:
  void Raw(uint16_t Word) {
    for (int k = 15; k >= 0 && FOut.Size() < FLimit; --k) FOut.Push((Word >> k) & 1);
  }
  TBitstream& FOut;
  TEncoding FEncoding;
  size_t FLimit;
  bool FPrevious = false;
};

// What one sector puts on the track, decided from the model once for every revolution.
struct TSectorPlan {
  bool WritesId = false;
  bool IdCrcBad = false;
  bool WritesData = false;
  bool Deleted = false;
  bool DataCrcBad = false;
  uint32_t Length = 0;  // the data field's bytes
  std::vector<std::vector<uint8_t>> Copies;
  int32_t StoredCrc = -1;  // the record's own CRC bytes, kept after its data
  // An oversized field whose data hold the fields of the sectors listed after it, as a
  // controller reads them: its A1 marks are written as syncs, and those sectors not again.
  bool HoldsMarks = false;
  bool Embedded = false;  // this sector's ID lies in an earlier sector's data
  size_t Container = 0;   // that sector
  size_t EmbeddedAt = 0;  // where in its data the ID's A1 A1 A1 FE begins
};

// Whether Data[At…] is a mark as a controller reads one: 00, A1 A1 A1, then FE, FB or F8.
bool IsMarkAt(const std::vector<uint8_t>& Data, size_t At) {
  if (At == 0 || At + 3 >= Data.size() || Data[At - 1] != 0x00) return false;
  if (Data[At] != 0xA1 || Data[At + 1] != 0xA1 || Data[At + 2] != 0xA1) return false;
  const uint8_t mark = Data[At + 3];
  return mark == 0xFE || mark == 0xFB || mark == 0xF8;
}

// The shortest period of a list of copies: they repeat every that many.
size_t CopyPeriod(const std::vector<std::vector<uint8_t>>& Copies) {
  for (size_t p = 1; p < Copies.size(); ++p) {
    if (Copies.size() % p) continue;
    bool repeats = true;
    for (size_t k = p; k < Copies.size() && repeats; ++k) repeats = Copies[k] == Copies[k % p];
    if (repeats) return p;
  }
  return Copies.size();
}

std::string Text(const char* Format, long A = 0, long B = 0) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, Format, A, B);
  return buffer;
}

}  // namespace

uint16_t Crc16(std::span<const uint8_t> Bytes, uint16_t Crc) {
  for (uint8_t value : Bytes) Crc = static_cast<uint16_t>((Crc << 8) ^ CrcTable[(Crc >> 8) ^ value]);
  return Crc;
}

void TBitstream::PushZeros(size_t Count) {
  while (Count && (FCells & 7)) {
    Push(false);
    --Count;
  }
  FBytes.resize(FBytes.size() + Count / 8, 0);
  FCells += Count / 8 * 8;
  for (Count &= 7; Count; --Count) Push(false);
}

uint32_t TBitstream::Word(size_t Index, unsigned Count) const {
  uint32_t word = 0;
  if (!FCells) return 0;
  if (Index + Count <= FCells && Count <= 32) {
    // Within the stream: the bytes that hold the cells, at most five, shifted into place.
    const size_t first = Index >> 3, last = (Index + Count - 1) >> 3;
    uint64_t bits = 0;
    for (size_t b = first; b <= last; ++b) bits = bits << 8 | FBytes[b];
    const unsigned after = static_cast<unsigned>(7 - ((Index + Count - 1) & 7));
    return static_cast<uint32_t>((bits >> after) & ((uint64_t{1} << Count) - 1));
  }
  Index %= FCells;
  for (unsigned k = 0; k < Count; ++k) {
    word = (word << 1) | static_cast<uint32_t>(Cell(Index));
    if (++Index == FCells) Index = 0;
  }
  return word;
}

TTrackFormat TrackFormatOf(const TDSKTrack& Track) {
  TTrackFormat format;
  const uint32_t scale = Track.DataRate == 2 ? 2 : Track.DataRate == 3 ? 4 : 1;
  format.CellsPerRevolution = 100000 * scale;
  format.CellNs = 2000.0 / scale;
  if (Track.RecordingMode == 1) {
    format.Encoding = TEncoding::FM;
    format.CellsPerRevolution /= 2;
    format.CellNs *= 2;
  }
  return format;
}

TEncodedTrack EncodeTrack(const TDSKTrack& Track) { return EncodeTrack(Track, TrackFormatOf(Track)); }

TEncodedTrack EncodeTrack(const TDSKTrack& Track, const TTrackFormat& Asked) {
  TEncodedTrack out;
  TTrackFormat Format = Asked;
  out.Format = Format;
  const bool fm = Format.Encoding == TEncoding::FM;
  const TGaps& gaps = fm ? FmGaps : MfmGaps;
  const uint32_t markBytes = fm ? 1 : 4;                           // A1 A1 A1 + mark, or the FM mark
  const uint32_t idBytes = gaps.Sync + markBytes + 6 + gaps.Gap2;  // sync, IDAM, C H R N, CRC, gap 2
  const uint32_t dataExtra = gaps.Sync + markBytes + 2;            // sync, DAM, CRC
  uint32_t capacity = Format.BytesPerRevolution();
  const uint8_t filler = Track.Filler;

  // Decide every sector's fields and what of the model they cannot carry.
  std::vector<TSectorPlan> plans(Track.Sector.size());
  size_t revolutions = 1;
  for (size_t k = 0; k < Track.Sector.size(); ++k) {
    const TDSKSector& sector = *Track.Sector[k];
    TSectorPlan& plan = plans[k];
    const uint8_t st1 = sector.FDCStatus[1], st2 = sector.FDCStatus[2];
    auto limit = [&](std::string Reason) { out.Limits.push_back({k, std::move(Reason)}); };
    plan.WritesId = !(st1 & 0x01) || (st2 & 0x01);
    plan.IdCrcBad = (st1 & 0x20) && !(st2 & 0x20);
    plan.WritesData = plan.WritesId && !(st2 & 0x01);
    plan.Deleted = st2 & 0x40;
    plan.DataCrcBad = st2 & 0x20;
    plan.Length = sector.NativeSize();
    if (!plan.WritesId) {
      limit("no ID field: the controller found no address mark (ST1 01), so nothing is written");
      continue;
    }
    // The status the track gives back when read, against what the model says.
    uint8_t readSt1 = 0, readSt2 = 0;
    if (plan.IdCrcBad)
      readSt1 = 0x20;
    else if (!plan.WritesData)
      readSt1 = readSt2 = 0x01;
    else {
      readSt1 = plan.DataCrcBad ? 0x20 : 0;
      readSt2 = static_cast<uint8_t>((plan.DataCrcBad ? 0x20 : 0) | (plan.Deleted ? 0x40 : 0));
    }
    if (readSt1 != st1 || readSt2 != st2)
      limit(Text("status ST1 %02lX ST2 %02lX is not one a track can show", st1, st2));
    if (!plan.WritesData) {
      if (sector.StoredSize()) limit("the stored bytes of a sector without a data mark are not written");
      continue;
    }
    const uint16_t copies = sector.GetCopyCount();
    for (uint16_t c = 0; c < copies; ++c) plan.Copies.push_back(sector.CopyData(c));
    const uint32_t copySize = sector.CopySize();
    if (copies == 1 && copySize >= plan.Length + 2) {
      const std::vector<uint8_t>& copy = plan.Copies[0];
      plan.StoredCrc = copy[plan.Length] << 8 | copy[plan.Length + 1];
    }
    if (copySize < plan.Length)
      limit(
          Text("%ld of the data field's %ld bytes are stored; the track holds the whole field", copySize, plan.Length));
    else if (copies == 1 && copySize > plan.Length)
      limit(Text("the %ld bytes stored after the data field (CRC and gap) are not written", copySize - plan.Length));
    for (auto& copy : plan.Copies) copy.resize(plan.Length, filler);
    if (copies > 1) {
      if (!plan.DataCrcBad)
        limit("copies of a sector without a data error read back as one");
      else if (CopyPeriod(plan.Copies) != copies)
        limit("copies that repeat read back as fewer copies");
      const size_t both = std::lcm(revolutions, size_t{copies});
      revolutions = both <= MaxEncodedRevolutions ? both : std::max(revolutions, size_t{copies});
    }
  }
  for (const TSectorPlan& plan : plans)
    if (plan.Copies.size() > 1 && revolutions % plan.Copies.size()) {
      const size_t k = static_cast<size_t>(&plan - plans.data());
      out.Limits.push_back({k, "more copies than the revolutions written can show apart"});
    }

  // A data field that holds the ID fields of the sectors after it (an 8 KB sector read past
  // the ones inside it) writes them where they lie.
  for (size_t k = 0; k < plans.size(); ++k) {
    TSectorPlan& plan = plans[k];
    if (!plan.WritesData || plan.Embedded || plan.Length < 1024) continue;
    const std::vector<uint8_t>& data = plan.Copies[0];
    size_t from = 0;
    for (size_t next = k + 1; next < plans.size(); ++next) {
      if (!plans[next].WritesId) continue;
      const TDSKSector& inner = *Track.Sector[next];
      const std::array<uint8_t, 8> id = {0xA1, 0xA1, 0xA1, 0xFE, inner.Track, inner.Side, inner.ID, inner.FDCSize};
      const auto found =
          std::search(data.begin() + static_cast<std::ptrdiff_t>(from), data.end(), id.begin(), id.end());
      if (found == data.end() || !IsMarkAt(data, static_cast<size_t>(found - data.begin()))) break;
      plans[next].Embedded = true;
      plans[next].Container = k;
      plans[next].EmbeddedAt = static_cast<size_t>(found - data.begin());
      plan.HoldsMarks = true;
      from = plans[next].EmbeddedAt + id.size();
    }
  }

  // The gaps that let the sectors fit: the format's gap 3, else shorter, else no IAM either.
  uint32_t fields = 0, count = 0;
  for (const TSectorPlan& plan : plans) {
    if (!plan.WritesId || plan.Embedded) continue;
    ++count;
    fields += idBytes + (plan.WritesData ? plan.Length + dataExtra : 0);
  }
  const uint32_t fullPreamble = gaps.Gap4a + gaps.Sync + markBytes + gaps.Gap1;
  const uint32_t shortPreamble = gaps.Gap4a / 5;
  constexpr uint32_t MinGap3 = 2;
  uint32_t preamble = fullPreamble;
  uint32_t gap3 = Track.GapLength ? Track.GapLength : gaps.GapByte == 0x4E ? 0x4E : 0x1B;
  auto total = [&](uint32_t Pre, uint32_t Gap) { return Pre + fields + count * Gap; };
  // Shorter gaps help only a track they make fit; one that overflows anyway keeps its layout.
  if (total(preamble, gap3) > capacity && total(shortPreamble, MinGap3) <= capacity) {
    const uint32_t room = capacity > preamble + fields ? capacity - preamble - fields : 0;
    gap3 = std::max(MinGap3, count ? room / count : 0);
    if (total(preamble, gap3) > capacity) preamble = shortPreamble;
  }
  out.BytesNeeded = total(shortPreamble, MinGap3);
  std::vector<uint32_t> dataAt(plans.size());
  {
    uint32_t at = preamble;
    for (size_t k = 0; k < plans.size(); ++k) {
      if (!plans[k].WritesId || plans[k].Embedded) continue;
      dataAt[k] = at + idBytes + gaps.Sync + markBytes;
      at = dataAt[k] + (plans[k].WritesData ? plans[k].Length + 2 : 0) + gap3;
    }
  }
  // A sector read on past the index holds the track's start again: where its data show the
  // gap 4a, sync and IAM this layout begins with, the revolution ends (within 3 % of the
  // nominal length), and the read comes back whole.
  size_t wrapping = plans.size(), wrapAt = 0;
  if (!fm && preamble == fullPreamble)
    for (size_t k = 0; k < plans.size() && wrapping == plans.size(); ++k) {
      const TSectorPlan& plan = plans[k];
      if (!plan.WritesData || plan.Embedded || plan.Copies.size() != 1 || dataAt[k] + plan.Length <= capacity) continue;
      // The sync and IAM, with gap 4a's length before them (the write splice at the index may
      // have left odd bytes there: they are written as the data have them).
      std::vector<uint8_t> start(gaps.Sync, 0x00);
      start.insert(start.end(), {0xC2, 0xC2, 0xC2, 0xFC});
      const std::vector<uint8_t>& data = plan.Copies[0];
      const auto found = std::search(data.begin(), data.end(), start.begin(), start.end());
      const size_t iam = static_cast<size_t>(found - data.begin());
      if (found == data.end() || iam < gaps.Gap4a || iam - gaps.Gap4a + fullPreamble > data.size()) continue;
      const uint32_t length = dataAt[k] + static_cast<uint32_t>(iam - gaps.Gap4a);
      if (length * 100 < capacity * 97 || length * 100 > capacity * 103) continue;
      wrapping = k;
      wrapAt = iam - gaps.Gap4a;
      capacity = length;
      Format.CellsPerRevolution = length * 16;
      out.Format = Format;
    }
  out.Overflows = total(preamble, gap3) > capacity;

  // Where an Offset-Info block recorded each ID's place and the track's length, the track
  // keeps them: the revolution is that long (within 3 % of nominal) and each ID mark sits at
  // its offset, gap filling what lies between; when the fields do not fit those places, the
  // layout above stands.
  std::vector<uint32_t> markAt;
  if (!out.Overflows && wrapping == plans.size() && Track.HasSectorOffsets() && !Track.Sector.empty()) {
    const uint32_t length = Track.Kept.TrackLength;
    const uint32_t before = gaps.Sync + markBytes - 1;  // from the sync's start to the mark byte
    bool fits = length * 100 >= capacity * 97 && length * 100 <= capacity * 103;
    uint32_t free = fullPreamble;  // the first byte the next sector's sync may start at
    for (size_t k = 0; k < plans.size() && fits; ++k) {
      const TSectorPlan& plan = plans[k];
      const int32_t offset = Track.SectorOffset(k);
      if (!plan.WritesId) continue;
      if (plan.Embedded || offset < 0 || static_cast<uint32_t>(offset) < free + before) {
        fits = false;
        break;
      }
      markAt.resize(k + 1, 0);
      markAt[k] = static_cast<uint32_t>(offset);
      free = static_cast<uint32_t>(offset) + 7 + gaps.Gap2 +
             (plan.WritesData ? gaps.Sync + markBytes + plan.Length + 2 : 0);
      fits = free + 1 <= length;
    }
    if (fits) {
      capacity = length;
      Format.CellsPerRevolution = length * 16;
      out.Format = Format;
    } else {
      markAt.clear();
    }
  }
  {
    uint32_t at = preamble;
    for (size_t k = 0; k < plans.size(); ++k) {
      const TSectorPlan& plan = plans[k];
      if (!plan.WritesId) continue;
      if (plan.Embedded) {
        const uint32_t end = dataAt[plan.Container] + static_cast<uint32_t>(plan.EmbeddedAt) + 10;
        if (end > capacity)
          out.Limits.push_back(
              {k, Text("the sector lies inside sector %ld's data, %ld bytes past the end of the revolution",
                       static_cast<long>(plan.Container), end - capacity)});
        continue;
      }
      const uint32_t end = at + idBytes + (plan.WritesData ? plan.Length + dataExtra : 0);
      if (end - (plan.WritesData ? 0 : gaps.Gap2) > capacity && k != wrapping)
        out.Limits.push_back({k, Text("the sector ends %ld bytes past the end of the revolution (%ld bytes)",
                                      end - capacity, capacity)});
      at = end + gap3;
    }
  }

  // One revolution per copy.
  const std::array<uint8_t, 3> sync = {0xA1, 0xA1, 0xA1};
  for (size_t r = 0; r < revolutions; ++r) {
    TBitstream& cells = out.Revolutions.emplace_back();
    TCellWriter w(cells, Format.Encoding, Format.CellsPerRevolution);
    auto mark = [&](uint8_t Value) {
      if (fm) return w.Marked(Value, Value == 0xFC ? 0xD7 : 0xC7);
      for (int k = 0; k < 3; ++k) w.Sync(Value == 0xFC ? 0x5224 : 0x4489, Value == 0xFC ? 0xC2 : 0xA1);
      w.Byte(Value);
    };
    auto crcStart = [&](uint8_t Mark) {
      const uint16_t crc = fm ? 0xFFFF : Crc16(sync);
      const uint8_t m[1] = {Mark};
      return Crc16(m, crc);
    };
    if (wrapping < plans.size()) {
      // The track's start as the sector read past the index shows it.
      const std::vector<uint8_t>& data = plans[wrapping].Copies[0];
      for (size_t i = 0; i < fullPreamble; ++i) {
        const bool iamSync = i >= gaps.Gap4a + gaps.Sync && i < gaps.Gap4a + gaps.Sync + 3;
        if (iamSync)
          w.Sync(0x5224, 0xC2);
        else
          w.Byte(data[wrapAt + i]);
      }
    } else {
      w.Bytes(gaps.GapByte, preamble == fullPreamble ? gaps.Gap4a : shortPreamble);
    }
    if (preamble == fullPreamble && wrapping == plans.size()) {
      w.Bytes(0x00, gaps.Sync);
      mark(0xFC);
      w.Bytes(gaps.GapByte, gaps.Gap1);
    }
    for (size_t k = 0; k < plans.size(); ++k) {
      const TSectorPlan& plan = plans[k];
      if (!plan.WritesId || plan.Embedded) continue;
      const TDSKSector& sector = *Track.Sector[k];
      if (k < markAt.size()) {
        const size_t syncAt = size_t{markAt[k]} - (gaps.Sync + markBytes - 1);
        w.Bytes(gaps.GapByte, syncAt > w.Cells() / 16 ? syncAt - w.Cells() / 16 : 0);
      }
      w.Bytes(0x00, gaps.Sync);
      mark(0xFE);
      const std::array<uint8_t, 4> id = {sector.Track, sector.Side, sector.ID, sector.FDCSize};
      uint16_t crc = Crc16(id, crcStart(0xFE));
      if (plan.IdCrcBad) crc ^= 0xFFFF;
      w.Bytes(id);
      w.Byte(static_cast<uint8_t>(crc >> 8));
      w.Byte(static_cast<uint8_t>(crc));
      w.Bytes(gaps.GapByte, gaps.Gap2);
      if (!plan.WritesData) continue;
      const uint8_t dam = plan.Deleted ? 0xF8 : 0xFB;
      const std::vector<uint8_t>& data = plan.Copies[r % plan.Copies.size()];
      w.Bytes(0x00, gaps.Sync);
      mark(dam);
      if (!plan.HoldsMarks) w.Bytes(data);
      for (size_t i = 0; plan.HoldsMarks && i < data.size(); ++i) {
        if (!IsMarkAt(data, i)) {
          w.Byte(data[i]);
          continue;
        }
        for (int a = 0; a < 3; ++a) w.Sync(0x4489, 0xA1);
        i += 2;
      }
      crc = Crc16(data, crcStart(dam));
      if (plan.DataCrcBad)
        crc = plan.StoredCrc >= 0 && plan.StoredCrc != crc ? static_cast<uint16_t>(plan.StoredCrc)
                                                           : static_cast<uint16_t>(crc ^ 0xFFFF);
      w.Byte(static_cast<uint8_t>(crc >> 8));
      w.Byte(static_cast<uint8_t>(crc));
      if (markAt.empty()) w.Bytes(gaps.GapByte, gap3);
    }
    w.Finish(gaps.GapByte);
  }
  if (wrapping < plans.size()) {
    // The read past the index must be what this track begins with; else it is a limit.
    const std::vector<uint8_t>& data = plans[wrapping].Copies[0];
    const TBitstream& cells = out.Revolutions[0];
    bool same = true;
    for (size_t i = wrapAt; i < data.size() && same; ++i) {
      const uint32_t word = cells.Word((i - wrapAt) * 16, 16);
      uint8_t value = 0;
      for (int b = 7; b >= 0; --b) value = static_cast<uint8_t>(value << 1 | ((word >> (2 * b)) & 1));
      same = value == data[i];
    }
    if (!same)
      out.Limits.push_back({wrapping, "the data read past the index differ from the track's start as written"});
  }
  std::stable_sort(out.Limits.begin(), out.Limits.end(),
                   [](const TEncodeLimit& A, const TEncodeLimit& B) { return A.Slot < B.Slot; });
  return out;
}

std::vector<uint32_t> FluxFromCells(const TBitstream& Cells, double UnitsPerCell) {
  std::vector<uint32_t> out;
  double last = 0;
  for (size_t i = 0; i < Cells.Size(); ++i) {
    if (!Cells.Cell(i)) continue;
    const double at = (static_cast<double>(i) + 0.5) * UnitsPerCell;
    out.push_back(static_cast<uint32_t>(at - last + 0.5));
    last += out.back();
  }
  return out;
}

}  // namespace quilvane::flux
