// The track codec and the HFE reader fed raw bytes. The first byte chooses what the rest
// is: an HFE file (version 1 or 3), cells of one revolution (MFM or FM), or flux intervals
// (LE16). Nothing may crash, hang or grow past what the input bounds; a decoded track must
// hold together, and a track the encoder writes without listing a limit must decode to
// the same IDs again.

#include <span>
#include <vector>

#include "Flux/Hfe.h"
#include "Flux/TrackCodec.h"
#include "FuzzCommon.h"

using namespace quilvane;
using namespace quilvane::flux;

namespace {

// The encoder's track decodes to the IDs it was given, in the order it wrote them.
void ReEncode(const TDSKTrack& Track) {
  if (!Track.GetIsFormatted()) return;
  const TEncodedTrack encoded = EncodeTrack(Track);
  fuzz::Check(!encoded.Revolutions.empty(), "an encoding without a revolution");
  if (!encoded.Limits.empty() || encoded.Overflows) return;
  std::vector<TDecodedRevolution> reads;
  for (const TBitstream& cells : encoded.Revolutions) reads.push_back(DecodeCells(cells, encoded.Format.Encoding));
  TDSKImage scratch;
  scratch.Disk().SetSides(1);
  scratch.Disk().Side[0]->SetTracks(1);
  TDSKTrack& back = *scratch.Disk().Side[0]->Track[0];
  BuildTrack(reads, back);
  fuzz::CheckTree(scratch);
  std::vector<uint8_t> want, got;
  for (const auto& sector : Track.Sector)
    if ((sector->FDCStatus[1] & 0x01) == 0 || (sector->FDCStatus[2] & 0x01) != 0) want.push_back(sector->ID);
  for (const auto& sector : back.Sector) got.push_back(sector->ID);
  fuzz::Check(want == got, "a track written without a listed limit reads back with other IDs");
}

void Decoded(std::span<const TDecodedRevolution> Reads) {
  for (const TDecodedRevolution& read : Reads) {
    fuzz::Check(read.Sectors.size() <= MaxTrackSectors, "more IDs than a track lists");
    for (const TFoundSector& sector : read.Sectors) fuzz::Check(sector.Data.size() <= 32768, "a field past 32 KB");
  }
  TDSKImage scratch;
  scratch.Disk().SetSides(1);
  scratch.Disk().Side[0]->SetTracks(1);
  TDSKTrack& track = *scratch.Disk().Side[0]->Track[0];
  BuildTrack(Reads, track);
  fuzz::CheckTree(scratch);
  ReEncode(track);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::SilenceBoxes();
  if (Size < 1) return 0;
  const std::span<const uint8_t> rest(Data + 1, Size - 1);
  switch (Data[0] % 4) {
    case 0: {  // an HFE file
      std::string error;
      std::vector<std::string> notes;
      const auto image = ReadHfe(rest, error, notes);
      fuzz::Check(image != nullptr || !error.empty(), "an HFE file refused without a reason");
      if (!image) return 0;
      fuzz::CheckTree(*image);
      // Small images go out again in both versions and must read back.
      if (image->Disk().Side[0]->Track.size() > 4) return 0;
      for (const uint8_t version : {1, 3}) {
        THfeLosses losses;
        const std::vector<uint8_t> bytes = HfeBytes(*image, losses, version);
        std::vector<std::string> again;
        fuzz::Check(ReadHfe(bytes, error, again) != nullptr, "an HFE file this program wrote does not read back");
      }
      return 0;
    }
    case 1:
    case 2: {  // one revolution of cells, earliest in the top bit
      TBitstream cells;
      cells.Reserve(rest.size() * 8);
      for (const uint8_t value : rest)
        for (int bit = 7; bit >= 0; --bit) cells.Push((value >> bit) & 1);
      const TDecodedRevolution read = DecodeCells(cells, Data[0] % 4 == 1 ? TEncoding::MFM : TEncoding::FM);
      Decoded(std::span(&read, 1));
      return 0;
    }
    default: {  // flux intervals, 80 units to the MFM cell (25 ns ticks at 2 µs)
      std::vector<uint32_t> flux;
      double time = 0;
      for (size_t i = 0; i + 1 < rest.size(); i += 2) {
        flux.push_back(static_cast<uint32_t>(rest[i] | rest[i + 1] << 8));
        time += flux.back();
      }
      bool truncated = false;
      const size_t maxCells = 400000;
      std::vector<TDecodedRevolution> reads;
      reads.push_back(DecodeFlux(flux, 80, maxCells, &truncated, time));
      fuzz::Check(reads[0].Cells <= maxCells, "more cells than asked for");
      // A second read of the same flux a little faster: two revolutions to merge.
      for (uint32_t& interval : flux) interval -= interval / 32;
      reads.push_back(DecodeFlux(flux, 80, maxCells, &truncated, time - time / 32));
      Decoded(reads);
      return 0;
    }
  }
}
