// HFE versions 1 and 3: the file's blocks to cells and back, and a model image through the codec.

#include "Flux/Hfe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "DskImage.h"
#include "Flux/FluxDecode.h"
#include "TrackTraits.h"

namespace quilvane::flux {

namespace {

constexpr size_t Block = 512;
constexpr size_t Half = 256;
constexpr char Signature[] = "HXCPICFE";
constexpr char SignatureV3[] = "HXCHFEV3";

// Version 3 opcodes, as their bytes read in time order (the file holds them reversed).
// A valid MFM or FM stream never has four cells of 1 in a row, so no data byte is one.
constexpr uint8_t OpNop = 0xF0, OpIndex = 0xF1, OpBitRate = 0xF2, OpSkipBits = 0xF3, OpRandom = 0xF4;
// Reads of a side with random cells: three differing copies of each weak sector.
constexpr size_t WeakReads = 3;

uint8_t Reversed(uint8_t Value) {
  Value = static_cast<uint8_t>((Value & 0xF0) >> 4 | (Value & 0x0F) << 4);
  Value = static_cast<uint8_t>((Value & 0xCC) >> 2 | (Value & 0x33) << 2);
  return static_cast<uint8_t>((Value & 0xAA) >> 1 | (Value & 0x55) << 1);
}

uint16_t LE16(std::span<const uint8_t> Bytes, size_t At) {
  return static_cast<uint16_t>(Bytes[At] | Bytes[At + 1] << 8);
}
void PutLE16(std::vector<uint8_t>& Bytes, size_t At, uint32_t Value) {
  Bytes[At] = static_cast<uint8_t>(Value);
  Bytes[At + 1] = static_cast<uint8_t>(Value >> 8);
}

std::string Text(const char* Format, long A = 0, long B = 0, long C = 0) {
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, Format, A, B, C);
  return buffer;
}
std::string Where(size_t Cylinder, size_t Side) {
  return Text("Cylinder %ld side %ld", static_cast<long>(Cylinder), static_cast<long>(Side));
}

// Cells Factor times as long as the file's, as HFE stores them: each one as Factor cells,
// the transition in the last (an FM cell at the MFM rate is 0 then the cell).
TBitstream Stretched(const TBitstream& Cells, size_t Factor) {
  TBitstream out;
  out.Reserve(Cells.Size() * Factor);
  for (size_t i = 0; i < Cells.Size(); ++i) {
    out.PushZeros(Factor - 1);
    out.Push(Cells.Cell(i));
  }
  return out;
}
TBitstream Every(const TBitstream& Cells, size_t Factor, size_t Phase) {
  TBitstream out;
  out.Reserve(Cells.Size() / Factor);
  for (size_t i = Phase; i < Cells.Size(); i += Factor) out.Push(Cells.Cell(i));
  return out;
}
// The same cells starting at cell From (the end of the stream wraps to its start).
TBitstream Rotated(const TBitstream& Cells, size_t From) {
  if (!From || From >= Cells.Size()) return Cells;
  TBitstream out;
  out.Reserve(Cells.Size());
  for (size_t i = 0; i < Cells.Size(); ++i) out.Push(Cells.Cell((From + i) % Cells.Size()));
  return out;
}

// The index opcode starts the revolution: the cells before it are the end of the turn.
void StartAtIndex(THfeSide& Side, size_t Index) {
  const size_t n = Side.Cells.Size();
  if (!Index || Index >= n) return;
  Side.Cells = Rotated(Side.Cells, Index);
  if (!Side.Weak.Empty()) Side.Weak = Rotated(Side.Weak, Index);
  if (Side.Rates.empty()) return;
  auto rateAt = [&](size_t Cell) {
    double ns = Side.Rates[0].CellNs;
    for (const THfeSide::TRate& rate : Side.Rates)
      if (rate.Cell <= Cell) ns = rate.CellNs;
    return ns;
  };
  std::vector<THfeSide::TRate> rates = {{0, rateAt(Index)}};
  for (const THfeSide::TRate& rate : Side.Rates)
    if (rate.Cell > Index && rate.Cell < n) rates.push_back({rate.Cell - Index, rate.CellNs});
  rates.push_back({n - Index, Side.Rates[0].CellNs});
  for (const THfeSide::TRate& rate : Side.Rates)
    if (rate.Cell > 0 && rate.Cell < Index) rates.push_back({rate.Cell + n - Index, rate.CellNs});
  Side.Rates.clear();
  for (const THfeSide::TRate& rate : rates)
    if (Side.Rates.empty() || Side.Rates.back().CellNs != rate.CellNs) Side.Rates.push_back(rate);
}

// One version 3 side's bytes (time order) to cells, random cells, cell lengths and the
// index. Returns what made it stop before the end, or empty.
std::string ParseV3Side(const std::vector<uint8_t>& Stream, double HeaderCellNs, THfeSide& Side) {
  TBitstream& cells = Side.Cells;
  TBitstream weak;  // started at the first random cell
  bool anyWeak = false;
  cells.Reserve(Stream.size() * 8);
  Side.Rates = {{0, HeaderCellNs}};
  size_t index = 0;
  bool indexSeen = false;
  unsigned skip = 0;
  size_t unknown = 0;
  std::string stop;
  for (size_t i = 0; i < Stream.size() && stop.empty(); ++i) {
    const uint8_t value = Stream[i];
    const bool skipping = skip != 0;
    if (value < 0xF0 || value == OpRandom) {
      const unsigned count = 8 - skip;
      skip = 0;
      if (value == OpRandom && !anyWeak) {
        anyWeak = true;
        weak.Reserve(Stream.size() * 8);
        weak.PushZeros(cells.Size());
      }
      for (int bit = static_cast<int>(count) - 1; bit >= 0; --bit) {
        cells.Push(value != OpRandom && ((value >> bit) & 1));
        if (anyWeak) weak.Push(value == OpRandom);
      }
      continue;
    }
    if (skipping) {
      stop = Text("a partial byte (SKIPBITS) is followed by an opcode (%02lX) at byte %ld of the side", value,
                  static_cast<long>(i));
      break;
    }
    switch (value) {
      case OpNop:
        break;
      case OpIndex:
        if (!indexSeen) index = cells.Size();
        indexSeen = true;
        break;
      case OpBitRate: {
        if (i + 1 >= Stream.size()) {
          stop = Text("the track ends inside a SETBITRATE opcode (byte %ld of the side)", static_cast<long>(i));
          break;
        }
        const uint8_t units = Stream[++i];
        if (!units) {
          stop = Text("a bit rate of 0 (SETBITRATE) at byte %ld of the side", static_cast<long>(i - 1));
          break;
        }
        const double ns = units * 1000.0 / 36;  // a cell lasts Units / 36 MHz
        if (Side.Rates.back().Cell == cells.Size())
          Side.Rates.back().CellNs = ns;
        else if (Side.Rates.back().CellNs != ns)
          Side.Rates.push_back({cells.Size(), ns});
        break;
      }
      case OpSkipBits: {
        if (i + 1 >= Stream.size()) {
          stop = Text("the track ends inside a SKIPBITS opcode (byte %ld of the side)", static_cast<long>(i));
          break;
        }
        const uint8_t count = Stream[++i];
        if (count < 1 || count > 7) {
          stop = Text("SKIPBITS of %ld cells at byte %ld of the side, where a byte holds 8 and 1 to 7 may be skipped",
                      count, static_cast<long>(i - 1));
          break;
        }
        if (i + 1 >= Stream.size()) {
          stop = Text("the track ends after SKIPBITS (byte %ld of the side) without the byte it cuts",
                      static_cast<long>(i - 1));
          break;
        }
        skip = count;
        break;
      }
      default:
        ++unknown;  // undefined opcodes carry no cells (as HxC's own reader takes them)
    }
  }
  if (anyWeak) Side.Weak = std::move(weak);
  if (Side.Rates.size() == 1 && Side.Rates[0].CellNs == HeaderCellNs) Side.Rates.clear();
  StartAtIndex(Side, index);
  if (stop.empty() && unknown)
    return Text("%ld bytes of undefined opcodes (F5 to FF) were passed over", static_cast<long>(unknown));
  return stop.empty() ? stop : stop + "; the side is read up to there";
}

// The bytes of one side in time order, from the cylinder's interleaved blocks.
std::vector<uint8_t> SideBytes(std::span<const uint8_t> Bytes, size_t Start, size_t PerSide, size_t Side) {
  std::vector<uint8_t> out(PerSide);
  for (size_t i = 0; i < PerSide; ++i) out[i] = Reversed(Bytes[Start + i / Half * Block + Side * Half + i % Half]);
  return out;
}

// A version 3 side in time order: the index, the cell length, then the cells, 8 to a
// byte, random ones as RAND; a run that does not fill its last (or first) byte is cut
// with SKIPBITS. Short fixed runs between random cells become random too (one opcode per
// byte at most).
std::vector<uint8_t> V3Stream(const THfeSide& Side, uint8_t Units) {
  const TBitstream& cells = Side.Cells;
  const size_t n = cells.Size();
  std::vector<uint8_t> out = {OpIndex, OpBitRate, Units};
  out.reserve(n / 8 + 16);
  // No valid MFM or FM stream has four cells of 1 in a row; should cells have them, the
  // byte loses one rather than read as an opcode.
  auto fixed = [&](size_t At, unsigned Count) {
    const auto value = static_cast<uint8_t>(cells.Word(At, Count));
    return value >= 0xF0 ? static_cast<uint8_t>(value & 0xEF) : value;
  };
  auto partial = [&](size_t At, unsigned Count) {
    out.insert(out.end(), {OpSkipBits, static_cast<uint8_t>(8 - Count), fixed(At, Count)});
  };
  if (Side.Weak.Empty()) {
    for (const uint8_t value : cells.Bytes()) out.push_back(value >= 0xF0 ? static_cast<uint8_t>(value & 0xEF) : value);
    if (n % 8) {
      out.pop_back();
      partial(n / 8 * 8, static_cast<unsigned>(n % 8));
    }
    return out;
  }
  std::vector<bool> weak(n, false);
  size_t last = n;  // the last random cell seen
  for (size_t i = 0; i < n && i < Side.Weak.Size(); ++i) {
    if (!Side.Weak.Cell(i)) continue;
    if (last != n && i - last < 9)
      std::fill(weak.begin() + static_cast<ptrdiff_t>(last), weak.begin() + static_cast<ptrdiff_t>(i), true);
    weak[i] = true;
    last = i;
  }
  for (size_t i = 0; i < n;) {
    const bool random = weak[i];
    size_t j = i;
    while (j < n && weak[j] == random) ++j;
    const size_t length = j - i, whole = length / 8, rest = length % 8;
    if (random) {
      if (rest) out.insert(out.end(), {OpSkipBits, static_cast<uint8_t>(8 - rest), OpRandom});
      out.insert(out.end(), whole, OpRandom);
    } else {
      for (size_t k = 0; k < whole; ++k) out.push_back(fixed(i + 8 * k, 8));
      if (rest) partial(i + 8 * whole, static_cast<unsigned>(rest));
    }
    i = j;
  }
  return out;
}

// A side's cells with its random cells drawn anew (Seed changes them from read to read).
TBitstream Drawn(const THfeSide& Side, uint64_t& Seed) {
  TBitstream out;
  out.Reserve(Side.Cells.Size());
  for (size_t i = 0; i < Side.Cells.Size(); ++i) {
    if (i >= Side.Weak.Size() || !Side.Weak.Cell(i)) {
      out.Push(Side.Cells.Cell(i));
      continue;
    }
    Seed ^= Seed << 13, Seed ^= Seed >> 7, Seed ^= Seed << 17;
    out.Push(Seed & 1);
  }
  return out;
}

// Flux intervals of cells whose length changes along the side, in nanoseconds; the
// revolution's time in Revolution.
std::vector<uint32_t> TimedFlux(const TBitstream& Cells, const std::vector<THfeSide::TRate>& Rates,
                                double& Revolution) {
  std::vector<uint32_t> flux;
  double now = 0, last = 0;
  size_t rate = 0;
  for (size_t i = 0; i < Cells.Size(); ++i) {
    while (rate + 1 < Rates.size() && Rates[rate + 1].Cell <= i) ++rate;
    const double cell = Rates[rate].CellNs;
    if (Cells.Cell(i)) {
      const double at = now + cell / 2;
      flux.push_back(static_cast<uint32_t>(std::lround(at - last)));
      last = at;
    }
    now += cell;
  }
  Revolution = now;
  return flux;
}

// How one side decodes: the encoding and the file cells per track cell (each phase of
// them tried), or the flux of cells of changing length.
struct TSideDecode {
  TEncoding Encoding = TEncoding::MFM;
  size_t Factor = 1, Phase = 0;
  bool Timed = false;
  double CellNs = 2000;  // one file cell (the commonest where they vary)
};

TDecodedRevolution DecodeAs(const TBitstream& Cells, const THfeSide& Side, const TSideDecode& How) {
  if (How.Timed) {
    double revolution = 0;
    const std::vector<uint32_t> flux = TimedFlux(Cells, Side.Rates, revolution);
    return DecodeFlux(flux, How.CellNs, Cells.Size() * 2 + 64, nullptr, revolution);
  }
  return DecodeCells(How.Factor == 1 ? Cells : Every(Cells, How.Factor, How.Phase), How.Encoding);
}

// The first read of a side, and how it decoded. The cells are exact: MFM decodes them as
// they are. FM, and a slower track of a faster file, has cells two or four of the file's
// long: every second or fourth cell. Cells whose length changes go through the PLL.
TDecodedRevolution FirstRead(const TBitstream& Cells, const THfeSide& Side, double HeaderCellNs, TSideDecode& How) {
  How = {};
  How.CellNs = HeaderCellNs;
  if (!Side.Rates.empty()) {
    double low = Side.Rates[0].CellNs, high = low;
    std::vector<std::pair<double, size_t>> counts;
    for (size_t r = 0; r < Side.Rates.size(); ++r) {
      const size_t end = r + 1 < Side.Rates.size() ? Side.Rates[r + 1].Cell : Cells.Size();
      const size_t length = end - std::min(end, Side.Rates[r].Cell);
      low = std::min(low, Side.Rates[r].CellNs), high = std::max(high, Side.Rates[r].CellNs);
      auto found = std::find_if(counts.begin(), counts.end(), [&](auto& C) { return C.first == Side.Rates[r].CellNs; });
      if (found == counts.end())
        counts.emplace_back(Side.Rates[r].CellNs, length);
      else
        found->second += length;
    }
    How.CellNs =
        std::max_element(counts.begin(), counts.end(), [](auto& A, auto& B) { return A.second < B.second; })->first;
    How.Timed = high > low * 1.005;
    if (How.Timed) {
      TDecodedRevolution read = DecodeAs(Cells, Side, How);
      How.Encoding = read.Encoding;
      return read;
    }
  }
  TDecodedRevolution read = DecodeCells(Cells, TEncoding::MFM);
  for (size_t f = 1; f <= 4 && read.Sectors.empty(); f *= 2)
    for (size_t phase = 0; phase < f && read.Sectors.empty(); ++phase)
      for (TEncoding encoding : {TEncoding::FM, TEncoding::MFM}) {
        if (f == 1 && encoding == TEncoding::MFM) continue;
        TDecodedRevolution other = DecodeCells(f == 1 ? Cells : Every(Cells, f, phase), encoding);
        if (other.Sectors.empty()) continue;
        read = std::move(other);
        How.Factor = f, How.Phase = phase;
        break;
      }
  How.Encoding = read.Encoding;
  return read;
}

}  // namespace

std::string ParseHfe(std::span<const uint8_t> Bytes, THfeFile& Out, std::vector<std::string>* Notes) {
  Out = THfeFile{};
  const bool v1 = Bytes.size() >= Block && std::memcmp(Bytes.data(), Signature, 8) == 0;
  const bool v3 = Bytes.size() >= Block && std::memcmp(Bytes.data(), SignatureV3, 8) == 0;
  if (!v1 && !v3) return "The file is not an HFE image (no HXCPICFE or HXCHFEV3 header).";
  Out.Version = v3 ? 3 : 1;
  if (Bytes[8] != 0) return Text("The HFE header gives format revision %ld; only revision 0 is known.", Bytes[8]);
  const uint8_t cylinders = Bytes[9], sides = Bytes[10];
  if (!cylinders) return "The HFE header gives no tracks.";
  if (sides < 1 || sides > 2) return Text("The HFE header gives %ld sides; a disk has one or two.", sides);
  Out.Sides = sides;
  Out.Encoding = Bytes[11];
  Out.BitRate = LE16(Bytes, 12);
  Out.InterfaceMode = Bytes[16];
  if (!Out.BitRate) return "The HFE header gives a bit rate of 0.";
  const size_t list = size_t{LE16(Bytes, 18)} * Block;
  if (list < Block || list + 4u * cylinders > Bytes.size())
    return Text("The HFE track list (at offset %ld) lies past the end of the file.", static_cast<long>(list));
  const double headerCellNs = 500000.0 / Out.BitRate;
  Out.Cylinders.resize(cylinders);
  for (size_t c = 0; c < cylinders; ++c) {
    const size_t start = size_t{LE16(Bytes, list + 4 * c)} * Block;
    const size_t length = LE16(Bytes, list + 4 * c + 2);
    const size_t perSide = length / 2;
    const size_t blocks = (perSide + Half - 1) / Half;
    if (start < Block || start + blocks * Block > Bytes.size())
      return Text("The data of HFE cylinder %ld (offset %ld, %ld bytes) run past the end of the file.",
                  static_cast<long>(c), static_cast<long>(start), static_cast<long>(length));
    for (size_t s = 0; s < sides; ++s) {
      const std::vector<uint8_t> stream = SideBytes(Bytes, start, perSide, s);
      THfeSide& side = Out.Cylinders[c][s];
      if (v3) {
        const std::string stop = ParseV3Side(stream, headerCellNs, side);
        if (!stop.empty() && Notes) Notes->push_back(Where(c, s) + ": " + stop + ".");
        continue;
      }
      side.Cells.Reserve(perSide * 8);
      for (const uint8_t value : stream)
        for (int bit = 7; bit >= 0; --bit) side.Cells.Push((value >> bit) & 1);
    }
  }
  return {};
}

std::vector<uint8_t> HfeFileBytes(const THfeFile& File) {
  const bool v3 = File.Version == 3;
  const size_t cylinders = std::min<size_t>(File.Cylinders.size(), 255);
  const size_t listBlocks = (cylinders + 1) * 4 / Block + 1;
  std::vector<uint8_t> out(Block * (1 + listBlocks), 0xFF);
  std::memcpy(out.data(), v3 ? SignatureV3 : Signature, 8);
  out[8] = 0;
  out[9] = static_cast<uint8_t>(cylinders);
  out[10] = File.Sides;
  out[11] = File.Encoding;
  PutLE16(out, 12, File.BitRate);
  PutLE16(out, 14, 0);  // RPM: HxC, MAME and Greaseweazle write 0
  out[16] = File.InterfaceMode;
  out[17] = 0x01;
  PutLE16(out, 18, 1);  // the track list at block 1
  out[20] = 0xFF;       // writable
  out[21] = 0xFF;       // single step
  // A cell of the header's rate in SETBITRATE's units (72 for 250 kbit/s).
  const uint8_t units =
      static_cast<uint8_t>(std::clamp(std::lround(18000.0 / std::max<uint16_t>(File.BitRate, 1)), 1L, 255L));
  for (size_t c = 0; c < cylinders; ++c) {
    // Each side's bytes in time order: the cells as they are (v1), or with opcodes (v3).
    std::array<std::vector<uint8_t>, 2> streams;
    size_t perSide = 0;
    for (size_t s = 0; s < File.Sides; ++s) {
      streams[s] = v3 ? V3Stream(File.Cylinders[c][s], units) : File.Cylinders[c][s].Cells.Bytes();
      perSide = std::max(perSide, streams[s].size());
    }
    // Both sides as long as the longer, in whole bytes; at most what the length field holds.
    perSide = std::min<size_t>(perSide, 0x7FFF);
    const size_t blocks = (perSide + Half - 1) / Half;
    const size_t start = out.size();
    PutLE16(out, Block + 4 * c, static_cast<uint32_t>(start / Block));
    PutLE16(out, Block + 4 * c + 2, static_cast<uint32_t>(perSide * 2));
    out.resize(start + blocks * Block, 0);
    for (size_t s = 0; s < File.Sides; ++s) {
      const std::vector<uint8_t>& cells = streams[s];
      const size_t have = std::min(cells.size(), perSide);
      for (size_t i = 0; i < blocks * Half; ++i) {
        // Past the side's cells: NOPs in v3; in v1 the last two bytes again, so a reader
        // that runs on sees gap.
        uint8_t value = 0;
        if (i < have)
          value = cells[i];
        else if (v3)
          value = OpNop;
        else if (have >= 2)
          value = cells[have - 2 + (i - have) % 2];
        out[start + i / Half * Block + s * Half + i % Half] = Reversed(value);
      }
    }
  }
  return out;
}

std::unique_ptr<TDSKImage> ReadHfe(std::span<const uint8_t> Bytes, std::string& Error,
                                   std::vector<std::string>& Notes) {
  THfeFile file;
  Error = ParseHfe(Bytes, file, &Notes);
  if (!Error.empty()) return nullptr;
  auto image = std::make_unique<TDSKImage>();
  TDSKDisk& disk = image->Disk();
  disk.SetSides(file.Sides);
  for (auto& side : disk.Side) side->SetTracks(static_cast<uint8_t>(file.Cylinders.size()));
  const double headerCellNs = 500000.0 / file.BitRate;
  for (size_t c = 0; c < file.Cylinders.size(); ++c)
    for (size_t s = 0; s < file.Sides; ++s) {
      const THfeSide& side = file.Cylinders[c][s];
      // Random cells are drawn anew for every read, the same way each time the file is read.
      uint64_t seed = 0x9E3779B97F4A7C15ULL ^ (c << 8 | s);
      const bool weak = !side.Weak.Empty();
      std::vector<TDecodedRevolution> read;
      TSideDecode how;
      read.push_back(FirstRead(weak ? Drawn(side, seed) : side.Cells, side, headerCellNs, how));
      if (weak && !read[0].Sectors.empty())
        while (read.size() < WeakReads) read.push_back(DecodeAs(Drawn(side, seed), side, how));
      TDSKTrack& track = *disk.Side[s]->Track[c];
      const size_t cut = read[0].Sectors.empty() ? 0 : BuildTrack(read, track);
      if (cut)
        Notes.push_back(Where(c, s) + Text(" holds %ld bytes of sector data more than a track can (65536); they are "
                                           "cut from its last sectors.",
                                           static_cast<long>(cut)));
      track.Track = static_cast<uint8_t>(c);
      track.Side = static_cast<uint8_t>(s);
      track.Logical = static_cast<uint16_t>(c * file.Sides + s);
      // The rate byte from the cell: 2 µs MFM or 4 µs FM is DD, half that HD, a quarter ED.
      const double cellNs =
          how.CellNs * static_cast<double>(how.Timed && read[0].Encoding == TEncoding::FM ? 2 : how.Factor);
      const double speedUp = (read[0].Encoding == TEncoding::FM ? 4000 : 2000) / cellNs;
      track.DataRate = speedUp > 3 ? 3 : speedUp > 1.5 ? 2 : 1;
      const bool flux =
          weak || std::any_of(side.Cells.Bytes().begin(), side.Cells.Bytes().end(), [](uint8_t B) { return B != 0; });
      track.FluxDecode = std::make_shared<TTrackDecode>(
          SummariseTrack(static_cast<uint8_t>(c), static_cast<uint8_t>(s), flux, read, track));
      if (read[0].Sectors.empty() && flux) Notes.push_back(Where(c, s) + " holds flux but no sector could be decoded.");
      if (read[0].DroppedIds)
        Notes.push_back(Where(c, s) + Text(" has %ld ID fields more than a track lists; they are dropped.",
                                           static_cast<long>(read[0].DroppedIds)));
    }
  image->ContainerName = file.Version == 3 ? "HFE v3" : "HFE";
  return image;
}

std::vector<uint8_t> HfeBytes(const TDSKImage& Image, THfeLosses& Losses, uint8_t Version) {
  const TDSKDisk& disk = Image.Disk();
  THfeFile file;
  file.Version = Version == 3 ? 3 : 1;
  file.Sides = static_cast<uint8_t>(std::clamp<size_t>(disk.Side.size(), 1, 2));
  size_t cylinders = 0;
  bool hd = false, allFm = true, any = false;
  for (const auto& side : disk.Side) {
    cylinders = std::max(cylinders, side->Track.size());
    for (const auto& track : side->Track) {
      if (!track->GetIsFormatted()) continue;
      any = true;
      hd |= track->DataRate == 2;
      allFm &= track->RecordingMode == 1;
    }
  }
  file.BitRate = hd ? 500 : 250;
  file.Encoding = any && allFm ? 2 : 0;
  file.InterfaceMode = hd ? 0x07 : 0x06;
  const size_t cells = hd ? 200000 : 100000;
  file.Cylinders.resize(std::min<size_t>(cylinders, 255));
  for (size_t s = 0; s < disk.Side.size() && s < 2; ++s)
    for (size_t c = 0; c < file.Cylinders.size(); ++c) {
      THfeSide& out = file.Cylinders[c][s];
      if (c >= disk.Side[s]->Track.size() || !disk.Side[s]->Track[c]->GetIsFormatted()) {
        out.Cells.PushZeros(cells);  // no flux: an unformatted track
        continue;
      }
      const TDSKTrack& track = *disk.Side[s]->Track[c];
      // Every track at the file's one cell: an FM track, or a DD track of an HD disk, has
      // cells two (or four) of the file's long.
      const TTrackFormat format = TrackFormatOf(track);
      const size_t factor = std::max<size_t>(1, static_cast<size_t>(format.CellNs * file.BitRate / 500000 + 0.5));
      const TEncodedTrack encoded = EncodeTrack(track, format);
      auto stretched = [&](const TBitstream& Cells) { return factor > 1 ? Stretched(Cells, factor) : Cells; };
      out.Cells = stretched(encoded.Revolutions[0]);
      const std::string where = Where(c, s);
      for (const TEncodeLimit& limit : encoded.Limits) {
        const TDSKSector& sector = *track.Sector[limit.Slot];
        Losses.Data.push_back(where + Text(" sector %ld (ID %ld): ", static_cast<long>(limit.Slot), sector.ID) +
                              limit.Reason);
      }
      if (encoded.Revolutions.size() < 2) continue;
      // Weak sectors: version 3 makes the cells where the revolutions differ random.
      bool weak = false;
      if (file.Version == 3) {
        out.Weak.Reserve(out.Cells.Size());
        std::vector<TBitstream> others;
        for (size_t r = 1; r < encoded.Revolutions.size(); ++r) others.push_back(stretched(encoded.Revolutions[r]));
        for (size_t i = 0; i < out.Cells.Size(); ++i) {
          bool differs = false;
          for (const TBitstream& other : others) differs |= i >= other.Size() || other.Cell(i) != out.Cells.Cell(i);
          out.Weak.Push(differs);
          weak |= differs;
        }
        if (!weak) out.Weak = {};
      }
      for (size_t k = 0; k < track.Sector.size(); ++k) {
        const TDSKSector& copies = *track.Sector[k];
        if (copies.GetCopyCount() < 2) continue;
        const std::string sector =
            where + Text(" sector %ld (ID %ld): a weak sector; ", static_cast<long>(k), copies.ID);
        if (!track_traits::CopiesDiffer(copies)) continue;  // the codec lists copies that repeat
        if (weak)
          Losses.Said.push_back(sector + Text("HFE version 3 keeps the bytes where its %ld copies differ as random "
                                              "cells, which read differently every time, not the copies themselves",
                                              static_cast<long>(copies.GetCopyCount())));
        else
          Losses.Data.push_back(sector + "HFE version 1 keeps only its first copy (HFE version 3 keeps it weak)");
      }
    }
  return HfeFileBytes(file);
}

std::vector<uint8_t> HfeBytes(const TDSKImage& Image, std::vector<std::string>& Losses) {
  THfeLosses losses;
  std::vector<uint8_t> bytes = HfeBytes(Image, losses, 1);
  for (std::string& line : losses.Data) Losses.push_back(std::move(line));
  for (std::string& line : losses.Said) Losses.push_back(std::move(line));
  return bytes;
}

}  // namespace quilvane::flux
