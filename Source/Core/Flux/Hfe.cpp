// HFE version 1: the file's blocks to cells and back, and a model image through the codec.

#include "Flux/Hfe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "DskImage.h"
#include "Flux/FluxDecode.h"

namespace quilvane::flux {

namespace {

constexpr size_t Block = 512;
constexpr size_t Half = 256;
constexpr char Signature[] = "HXCPICFE";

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

}  // namespace

std::string ParseHfe(std::span<const uint8_t> Bytes, THfeFile& Out) {
  Out = THfeFile{};
  if (Bytes.size() < Block || std::memcmp(Bytes.data(), Signature, 8) != 0)
    return "The file is not an HFE image (no HXCPICFE header).";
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
      TBitstream& cells = Out.Cylinders[c][s];
      cells.Reserve(perSide * 8);
      for (size_t i = 0; i < perSide; ++i) {
        const uint8_t value = Reversed(Bytes[start + i / Half * Block + s * Half + i % Half]);
        for (int bit = 7; bit >= 0; --bit) cells.Push((value >> bit) & 1);
      }
    }
  }
  return {};
}

std::vector<uint8_t> HfeFileBytes(const THfeFile& File) {
  const size_t cylinders = std::min<size_t>(File.Cylinders.size(), 255);
  const size_t listBlocks = (cylinders + 1) * 4 / Block + 1;
  std::vector<uint8_t> out(Block * (1 + listBlocks), 0xFF);
  std::memcpy(out.data(), Signature, 8);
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
  for (size_t c = 0; c < cylinders; ++c) {
    // Both sides as long as the longer, in whole bytes; at most what the length field holds.
    size_t perSide = 0;
    for (size_t s = 0; s < File.Sides; ++s) perSide = std::max(perSide, (File.Cylinders[c][s].Size() + 7) / 8);
    perSide = std::min<size_t>(perSide, 0x7FFF);
    const size_t blocks = (perSide + Half - 1) / Half;
    const size_t start = out.size();
    PutLE16(out, Block + 4 * c, static_cast<uint32_t>(start / Block));
    PutLE16(out, Block + 4 * c + 2, static_cast<uint32_t>(perSide * 2));
    out.resize(start + blocks * Block, 0);
    for (size_t s = 0; s < File.Sides; ++s) {
      const std::vector<uint8_t>& cells = File.Cylinders[c][s].Bytes();
      const size_t have = std::min(cells.size(), perSide);
      for (size_t i = 0; i < blocks * Half; ++i) {
        // Past the side's cells: the last two bytes again, so a reader that runs on sees gap.
        uint8_t value = 0;
        if (i < have)
          value = cells[i];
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
  Error = ParseHfe(Bytes, file);
  if (!Error.empty()) return nullptr;
  auto image = std::make_unique<TDSKImage>();
  TDSKDisk& disk = image->Disk();
  disk.SetSides(file.Sides);
  for (auto& side : disk.Side) side->SetTracks(static_cast<uint8_t>(file.Cylinders.size()));
  for (size_t c = 0; c < file.Cylinders.size(); ++c)
    for (size_t s = 0; s < file.Sides; ++s) {
      const TBitstream& cells = file.Cylinders[c][s];
      // The cells are exact: MFM decodes them as they are. FM, and a slower track of a
      // faster file, has cells two or four of the file's long: every second or fourth cell.
      std::vector<TDecodedRevolution> read = {DecodeCells(cells, TEncoding::MFM)};
      size_t factor = 1;
      for (size_t f = 1; f <= 4 && read[0].Sectors.empty(); f *= 2)
        for (size_t phase = 0; phase < f && read[0].Sectors.empty(); ++phase)
          for (TEncoding encoding : {TEncoding::FM, TEncoding::MFM}) {
            if (f == 1 && encoding == TEncoding::MFM) continue;
            TDecodedRevolution other = DecodeCells(f == 1 ? cells : Every(cells, f, phase), encoding);
            if (other.Sectors.empty()) continue;
            read[0] = std::move(other);
            factor = f;
            break;
          }
      TDSKTrack& track = *disk.Side[s]->Track[c];
      if (!read[0].Sectors.empty()) BuildTrack(read, track);
      track.Track = static_cast<uint8_t>(c);
      track.Side = static_cast<uint8_t>(s);
      track.Logical = static_cast<uint16_t>(c * file.Sides + s);
      // The rate byte from the cell: 2 µs MFM or 4 µs FM is DD, half that HD, a quarter ED.
      const double cellNs = 500000.0 / file.BitRate * static_cast<double>(factor);
      const double speedUp = (read[0].Encoding == TEncoding::FM ? 4000 : 2000) / cellNs;
      track.DataRate = speedUp > 3 ? 3 : speedUp > 1.5 ? 2 : 1;
      const bool flux = std::any_of(cells.Bytes().begin(), cells.Bytes().end(), [](uint8_t B) { return B != 0; });
      track.FluxDecode = std::make_shared<TTrackDecode>(
          SummariseTrack(static_cast<uint8_t>(c), static_cast<uint8_t>(s), flux, read, track));
      if (read[0].Sectors.empty() && flux)
        Notes.push_back(Text("Cylinder %ld side %ld holds flux but no sector could be decoded.", static_cast<long>(c),
                             static_cast<long>(s)));
      if (read[0].DroppedIds)
        Notes.push_back(Text("Cylinder %ld side %ld has %ld ID fields more than a track lists; they are dropped.",
                             static_cast<long>(c), static_cast<long>(s), static_cast<long>(read[0].DroppedIds)));
    }
  image->ContainerName = "HFE";
  return image;
}

std::vector<uint8_t> HfeBytes(const TDSKImage& Image, std::vector<std::string>& Losses) {
  const TDSKDisk& disk = Image.Disk();
  THfeFile file;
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
      TBitstream& out = file.Cylinders[c][s];
      if (c >= disk.Side[s]->Track.size() || !disk.Side[s]->Track[c]->GetIsFormatted()) {
        out.PushZeros(cells);  // no flux: an unformatted track
        continue;
      }
      const TDSKTrack& track = *disk.Side[s]->Track[c];
      // Every track at the file's one cell: an FM track, or a DD track of an HD disk, has
      // cells two (or four) of the file's long.
      const TTrackFormat format = TrackFormatOf(track);
      const size_t factor = std::max<size_t>(1, static_cast<size_t>(format.CellNs * file.BitRate / 500000 + 0.5));
      const TEncodedTrack encoded = EncodeTrack(track, format);
      out = factor > 1 ? Stretched(encoded.Revolutions[0], factor) : encoded.Revolutions[0];
      const std::string where = Text("Cylinder %ld side %ld", static_cast<long>(c), static_cast<long>(s));
      for (const TEncodeLimit& limit : encoded.Limits) {
        const TDSKSector& sector = *track.Sector[limit.Slot];
        Losses.push_back(where + Text(" sector %ld (ID %ld): ", static_cast<long>(limit.Slot), sector.ID) +
                         limit.Reason);
      }
      if (encoded.Revolutions.size() > 1)
        for (size_t k = 0; k < track.Sector.size(); ++k)
          if (track.Sector[k]->GetCopyCount() > 1)
            Losses.push_back(where + Text(" sector %ld (ID %ld): a weak sector; HFE keeps only its first copy",
                                          static_cast<long>(k), track.Sector[k]->ID));
    }
  return HfeFileBytes(file);
}

}  // namespace quilvane::flux
