#pragma once
// The µPD765 / IBM System/34 track at the bitcell level, MFM and FM: a model track becomes
// one or more revolutions of cells (weak sectors differ between them), and cells or flux
// timings become a model track again, with the status bytes the controller would report.
//
// A cell is one clock period of the recorded stream: 1 when a flux transition falls in it.
// Cells are counted from the index. Nothing here reads or writes files; containers (HFE,
// SCP, MFI) turn their bytes into cells or flux intervals and call in.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quilvane {

class TDSKTrack;

namespace flux {

enum class TEncoding : uint8_t { MFM, FM };

// CRC-16/CCITT (poly 0x1021), continued from Crc; a field's CRC starts at 0xFFFF.
uint16_t Crc16(std::span<const uint8_t> Bytes, uint16_t Crc = 0xFFFF);

// One revolution of cells, earliest first, packed eight to a byte with the earliest cell in
// the most significant bit.
class TBitstream {
 public:
  size_t Size() const { return FCells; }
  bool Empty() const { return FCells == 0; }
  bool Cell(size_t Index) const { return (FBytes[Index >> 3] >> (7 - (Index & 7))) & 1; }
  void Push(bool Cell) {
    if ((FCells & 7) == 0) FBytes.push_back(0);
    if (Cell) FBytes.back() |= static_cast<uint8_t>(0x80 >> (FCells & 7));
    ++FCells;
  }
  // Count cells of 0 at once.
  void PushZeros(size_t Count);
  // Count − 1 cells of 0, then a 1 (Count ≥ 1): one flux interval. Inline: the PLL calls
  // it for every transition, and a run mostly adds a byte or none.
  void PushRun(size_t Count) {
    const size_t end = FCells + Count;
    const size_t bytes = (end + 7) / 8;
    if (bytes - FBytes.size() <= 2)
      while (FBytes.size() < bytes) FBytes.push_back(0);
    else
      FBytes.resize(bytes, 0);
    const size_t one = end - 1;
    FBytes[one >> 3] |= static_cast<uint8_t>(0x80 >> (one & 7));
    FCells = end;
  }
  void Reserve(size_t Cells) { FBytes.reserve((Cells + 7) / 8); }
  // Cells made elsewhere: Bytes holds (Cells + 7) / 8 bytes, the cells past Cells 0.
  void Assign(std::vector<uint8_t> Bytes, size_t Cells) {
    FBytes = std::move(Bytes);
    FCells = Cells;
  }
  // Cells Count from Index on, as the low bits of the result (at most 32), wrapping at the end.
  uint32_t Word(size_t Index, unsigned Count) const;
  const std::vector<uint8_t>& Bytes() const { return FBytes; }
  bool operator==(const TBitstream&) const = default;

 private:
  std::vector<uint8_t> FBytes;
  size_t FCells = 0;
};

// The recording a model track stands for: its header's data rate and recording mode.
struct TTrackFormat {
  TEncoding Encoding = TEncoding::MFM;
  uint32_t CellsPerRevolution = 100000;  // at 300 RPM
  double CellNs = 2000;                  // one cell's length in nanoseconds
  uint32_t BytesPerRevolution() const { return CellsPerRevolution / 16; }
};
// DD (250 kbit/s) MFM for rates 0 and 1 and modes 0 and 2; HD and ED from rates 2 and 3; FM
// from mode 1 at half the rate.
TTrackFormat TrackFormatOf(const TDSKTrack& Track);

// What an encoding could not put on the track as the model has it, per sector slot. Such a
// sector reads back different from the model (or not at all); every other one reads back
// with its ID, size code, stored bytes and ST1/ST2.
struct TEncodeLimit {
  size_t Slot = 0;
  std::string Reason;
};

struct TEncodedTrack {
  TTrackFormat Format;
  // Index to index. More than one when a weak sector's copies differ: revolution K holds
  // copy K of each (copies repeat when a sector has fewer than there are revolutions).
  std::vector<TBitstream> Revolutions;
  std::vector<TEncodeLimit> Limits;
  // The track's content was longer than a revolution: the fields past the end are cut.
  bool Overflows = false;
  uint32_t BytesNeeded = 0;  // what the content takes with the shortest gaps the layout allows
};

// The most revolutions an encoding makes for weak sectors.
inline constexpr size_t MaxEncodedRevolutions = 12;

// Builds the track as FORMAT TRACK lays it out (gap 4a, IAM, gap 1, then per sector sync,
// IDAM, ID, CRC, gap 2, sync, DAM, data, CRC, gap 3 from the track's gap byte; gap 4b to the
// index). Gap 3 (then gap 4a and the IAM) shrink when the sectors would not fit otherwise.
// Status bytes decide the fields: ST1 MA without ST2 MD writes no ID, MA with MD an ID
// without data, ST1 DE without ST2 DD an ID with a bad CRC, ST2 DD a data field with a bad
// CRC (the record's own CRC bytes where it keeps them), ST2 CM a deleted data mark. A data
// field of 1 KB or more that holds the ID fields of the sectors listed after it (an 8 KB
// sector read past them) writes their marks as syncs where its data have them, and those
// sectors are not written again. A sector read on past the index whose data show the start
// of this layout (gap 4a, sync, IAM) sets the revolution's length (within 3 %), so reading
// it through the index gives its stored bytes back.
TEncodedTrack EncodeTrack(const TDSKTrack& Track);
// The same with another recording (a different revolution length, say).
TEncodedTrack EncodeTrack(const TDSKTrack& Track, const TTrackFormat& Format);

// Flux intervals of the cells, each transition in the middle of its cell: the first from
// the index, then from one transition to the next, in units of UnitsPerCell per cell. The
// time from the last transition to the index is not an interval.
std::vector<uint32_t> FluxFromCells(const TBitstream& Cells, double UnitsPerCell);

// The cell length flux of this encoding shows, searched within ±20 % of Nominal (from the
// shortest intervals: two cells in MFM, one in FM); Nominal when the flux has too little.
double EstimateCell(std::span<const uint32_t> Intervals, double Nominal, TEncoding Encoding);

// Cells from flux intervals (any unit; Nominal is a cell in that unit) through a PLL that
// follows the speed from EstimateCell within ±10 % and absorbs jitter. Intervals of 0 join
// the next one; no more than MaxCells are made (Truncated then says so). RevolutionTime,
// when known (from the index, same unit), adds the cells after the last transition, so a
// field read through the index wraps where the track does.
struct TCellRead {
  TBitstream Cells;
  double Cell = 0;  // the estimate the PLL started from
  bool Truncated = false;
};
TCellRead CellsFromFlux(std::span<const uint32_t> Intervals, double Nominal, TEncoding Encoding, size_t MaxCells,
                        double RevolutionTime = 0);
// One revolution's flux and its length from the index (0: unknown).
struct TFluxRevolution {
  std::span<const uint32_t> Intervals;
  double Time = 0;
};
// The same for several revolutions, each as alone but run two at a time (faster).
std::vector<TCellRead> CellsFromFlux(std::span<const TFluxRevolution> Revolutions, double Nominal, TEncoding Encoding,
                                     size_t MaxCells);

// One ID field found on a revolution and what followed it.
struct TFoundSector {
  size_t IdCell = 0;  // the first cell of the ID's mark byte, from the index
  uint8_t C = 0, H = 0, R = 0, N = 0;
  bool IdCrcOk = false;
  bool HasData = false;  // a data mark followed within the controller's window
  bool Deleted = false;  // the mark was F8
  bool DataCrcOk = false;
  std::vector<uint8_t> Data;  // the data field's bytes (128 << N, at most 32768), wrapping at the index
  int32_t Gap3 = -1;          // gap bytes after the data CRC, when counted
};

struct TDecodedRevolution {
  TEncoding Encoding = TEncoding::MFM;
  size_t Cells = 0;
  std::vector<TFoundSector> Sectors;  // in track order from the index
  size_t DroppedIds = 0;              // IDs past the most a track can list
};

// The most ID fields a decoded revolution keeps (a model track lists at most this many).
inline constexpr size_t MaxTrackSectors = 255;

// Every ID field of the revolution in order, overlapping and repeated ones included.
TDecodedRevolution DecodeCells(const TBitstream& Cells, TEncoding Encoding);

// Flux of one revolution: tried as MFM with NominalMfmCell, then as FM at twice the cell
// when MFM finds no ID.
TDecodedRevolution DecodeFlux(std::span<const uint32_t> Intervals, double NominalMfmCell, size_t MaxCells,
                              bool* Truncated = nullptr, double RevolutionTime = 0);
// The same for several revolutions (Truncated: one flag each).
std::vector<TDecodedRevolution> DecodeFlux(std::span<const TFluxRevolution> Revolutions, double NominalMfmCell,
                                           size_t MaxCells, std::vector<bool>* Truncated = nullptr);

// The model track several reads of one track give (Track's number and side are left as
// they are). Each ID is matched across revolutions by its C H R N and place; a read with a
// good CRC wins; reads that all fail and differ become the sector's copies (a weak sector);
// the status bytes are what READ DATA reports: DE for a bad ID CRC, DE DD for a bad data
// CRC, MA MD for an ID without data, CM for a deleted mark. A model track holds at most
// 64 KB of sector data (as a DSK track): returns the bytes of the last sectors' fields that
// did not fit and were cut (their other copies first).
size_t BuildTrack(std::span<const TDecodedRevolution> Revolutions, TDSKTrack& Track);

}  // namespace flux
}  // namespace quilvane
