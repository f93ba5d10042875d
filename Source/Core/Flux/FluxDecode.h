#pragma once
// What reading a flux image found on each track, one record every flux format fills (SCP,
// MFI, HFE): per revolution the ID fields and bad CRCs, and for the merged track the
// sectors, bad CRCs and weak sectors. Kept with the model track it describes, so info and
// the window's track node can show how well the track decoded; never written to a DSK.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Flux/TrackCodec.h"

namespace quilvane {

class TDSKImage;

namespace flux {

struct TRevolutionDecode {
  uint32_t Sectors = 0;  // ID fields found
  uint32_t BadCrcs = 0;  // of them, a bad ID CRC or a bad data CRC
};

struct TTrackDecode {
  uint8_t Cylinder = 0, Head = 0;
  bool HasFlux = false;  // the file held transitions for the track
  std::vector<TRevolutionDecode> Revolutions;
  // The merged track: its sectors, those read with a bad CRC on every revolution, and
  // those whose reads differed (kept as copies).
  uint32_t Sectors = 0, BadCrcs = 0, Weak = 0;
  bool Truncated = false;  // a revolution held more cells than a track can: the rest was not read
  size_t CutBytes = 0;     // sector bytes past what a model track holds, cut from its last sectors
  size_t DroppedIds = 0;   // ID fields past what a track lists (the most any revolution had)
  // Flux that gave no sector: a track the file recorded but nothing could read.
  bool Undecoded() const { return HasFlux && Sectors == 0; }
};

// The record of a track decoded from these revolutions into Built.
TTrackDecode SummariseTrack(uint8_t Cylinder, uint8_t Head, bool HasFlux,
                            std::span<const TDecodedRevolution> Revolutions, const TDSKTrack& Built);

// One line for a track: "9 sectors, 1 bad CRC, 1 weak" or "unformatted" / "no sector decoded".
std::string TrackDecodeText(const TTrackDecode& Decode);
// "9 sectors, 0 bad CRCs"
std::string RevolutionDecodeText(const TRevolutionDecode& Decode);

// Revolutions of one track as flux intervals (any unit, NominalMfmCell a 2 µs cell in it;
// RevolutionTimes the index-to-index time of each, 0 when unknown) decoded into Track: every
// revolution through the PLL (MFM, then FM; then at the HD cell when neither finds an ID),
// merged by BuildTrack. MaxCells bounds each revolution's cells. Returns the track's record.
TTrackDecode DecodeFluxTrack(std::span<const std::vector<uint32_t>> Revolutions,
                             std::span<const double> RevolutionTimes, double NominalMfmCell, size_t MaxCells,
                             TDSKTrack& Track);

// Runs Work(0) … Work(Count − 1), each index once, on a few threads (tracks decode apart
// from each other); the first exception a call throws is thrown here once all are done.
void ForEachTrack(size_t Count, const std::function<void(size_t)>& Work);

// Gives every track of a flux image without a record one that says it held no flux.
void CompleteDecodeRecords(TDSKImage& Image);

// Notes for the load: each track whose flux gave no sector, each whose revolutions were cut
// at the cell bound.
void AddDecodeNotes(const TDSKImage& Image, std::vector<std::string>& Notes);

}  // namespace flux
}  // namespace quilvane
