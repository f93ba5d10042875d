#pragma once
// Flux for the track codec's tests: jittered flux from cells as a drive would give it, and
// the comparison of a decoded track with the model track it was encoded from.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "DskImage.h"
#include "Flux/Scp.h"
#include "Flux/TrackCodec.h"

namespace test {

using quilvane::TDSKSector;
using quilvane::TDSKTrack;
using quilvane::flux::TBitstream;
using quilvane::flux::TEncodedTrack;
using quilvane::flux::TEncodeLimit;

// Flux of Cells as a drive turning at Speed (1.1 = 10 % slow: every interval 10 % longer)
// would give, each transition moved by up to Jitter of a cell either way; Wobble makes the
// speed swing by that share once a revolution.
inline std::vector<uint32_t> JitteredFlux(const TBitstream& Cells, double CellNs, double Speed, double Jitter,
                                          std::mt19937& Random, double Wobble = 0) {
  std::uniform_real_distribution<double> shift(-Jitter, Jitter);
  std::vector<uint32_t> out;
  double last = 0;
  const double turn = static_cast<double>(Cells.Size()), pi = std::acos(-1.0);
  for (size_t i = 0; i < Cells.Size(); ++i) {
    if (!Cells.Cell(i)) continue;
    const double cell = static_cast<double>(i) + 0.5;
    const double swing = Wobble * turn / (2 * pi) * (1 - std::cos(2 * pi * cell / turn));
    const double at = (cell + swing + shift(Random)) * CellNs * Speed;
    const double interval = std::max(0.0, std::round(at - last));
    out.push_back(static_cast<uint32_t>(interval));
    last += interval;
  }
  return out;
}

inline std::string Hex(unsigned Value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", Value);
  return text;
}

// Empty when Got is Want as far as a track can tell: ID, size code, ST1/ST2, stored bytes.
inline std::string SectorDifference(const TDSKSector& Want, const TDSKSector& Got, bool IdOnly) {
  const std::string id = "C" + std::to_string(Want.Track) + " H" + std::to_string(Want.Side) + " R" + Hex(Want.ID) +
                         " N" + std::to_string(Want.FDCSize);
  if (Want.Track != Got.Track || Want.Side != Got.Side || Want.ID != Got.ID || Want.FDCSize != Got.FDCSize)
    return id + ": ID read as R" + Hex(Got.ID);
  if (IdOnly) return {};
  if (Want.FDCStatus[1] != Got.FDCStatus[1] || Want.FDCStatus[2] != Got.FDCStatus[2])
    return id + ": status " + Hex(Got.FDCStatus[1]) + "/" + Hex(Got.FDCStatus[2]) + " for " + Hex(Want.FDCStatus[1]) +
           "/" + Hex(Want.FDCStatus[2]);
  if (Want.StoredSize() != Got.StoredSize())
    return id + ": " + std::to_string(Got.StoredSize()) + " bytes for " + std::to_string(Want.StoredSize());
  for (size_t i = 0; i < Want.StoredSize(); ++i)
    if (Want.StoredByte(i) != Got.StoredByte(i)) return id + ": byte " + std::to_string(i);
  return {};
}

// Compares a decoded track with the model track it was encoded from: every sector the
// encoding did not list as a limit comes back whole; a limited one by its ID, or not at
// all when the encoding wrote no ID for it or it did not fit. Counts what it saw.
struct TTally {
  size_t Whole = 0, Limited = 0, Missing = 0;
};
inline std::string TrackDifference(const TDSKTrack& Want, const TEncodedTrack& Encoded, const TDSKTrack& Got,
                                   TTally& Tally) {
  std::vector<bool> limited(Want.Sector.size());
  for (const TEncodeLimit& limit : Encoded.Limits) limited[limit.Slot] = true;
  size_t g = 0;
  for (size_t k = 0; k < Want.Sector.size(); ++k) {
    const TDSKSector& want = *Want.Sector[k];
    const bool here = g < Got.Sector.size() && Got.Sector[g]->ID == want.ID && Got.Sector[g]->Track == want.Track &&
                      Got.Sector[g]->Side == want.Side && Got.Sector[g]->FDCSize == want.FDCSize;
    if (!here) {
      if (!limited[k]) return "sector " + std::to_string(k) + " (R" + Hex(want.ID) + ") not found";
      ++Tally.Missing;
      continue;
    }
    const std::string difference = SectorDifference(want, *Got.Sector[g++], limited[k]);
    if (!difference.empty()) return "sector " + std::to_string(k) + " " + difference;
    ++(limited[k] ? Tally.Limited : Tally.Whole);
  }
  if (g != Got.Sector.size()) return "an extra sector R" + Hex(Got.Sector[g]->ID);
  return {};
}

// An SCP file of a model image as a flux reader would dump it: every track encoded, each
// revolution turned into flux at the track's speed (drawn within 1 ± Speed) with Jitter of a
// cell either way, ticks of 25 ns × (Resolution + 1). Every track gets the same number of
// revolutions, at least Revolutions and as many as a weak sector needs (they repeat).
struct ScpOptions {
  uint8_t Revolutions = 2;
  uint8_t Resolution = 0;
  double Speed = 0.1, Jitter = 0.15;
};
inline std::vector<uint8_t> ScpOfImage(const quilvane::TDSKImage& Image, std::mt19937& Random,
                                       const ScpOptions& Options = {}, std::vector<TEncodedTrack>* Encoded = nullptr) {
  using namespace quilvane::flux;
  std::uniform_real_distribution<double> speed(1 - Options.Speed, 1 + Options.Speed);
  const auto& sides = Image.Disk().Side;
  std::vector<TEncodedTrack> encoded;
  std::vector<size_t> numbers;
  size_t revolutions = Options.Revolutions;
  for (size_t s = 0; s < sides.size(); ++s)
    for (size_t c = 0; c < sides[s]->Track.size(); ++c) {
      const TDSKTrack& track = *sides[s]->Track[c];
      encoded.push_back(track.GetIsFormatted() ? EncodeTrack(track) : TEncodedTrack{});
      numbers.push_back(c * 2 + s);
      revolutions = std::max(revolutions, encoded.back().Revolutions.size());
    }
  TScpFile file;
  file.Revolutions = static_cast<uint8_t>(revolutions);
  file.Heads = sides.size() == 1 ? 1 : 0;
  file.Resolution = Options.Resolution;
  const double tick = file.TickNs();
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i].Revolutions.empty()) continue;  // unformatted: no entry
    TScpTrack& track = file.Tracks.emplace_back();
    track.Number = static_cast<uint8_t>(numbers[i]);
    const double at = speed(Random);
    for (size_t r = 0; r < revolutions; ++r) {
      const TBitstream& cells = encoded[i].Revolutions[r % encoded[i].Revolutions.size()];
      TScpRevolution& revolution = track.Revolutions.emplace_back();
      const double cell = encoded[i].Format.CellNs / tick;
      revolution.Intervals = JitteredFlux(cells, cell, at, Options.Jitter, Random);
      revolution.IndexTime = static_cast<uint32_t>(static_cast<double>(cells.Size()) * cell * at + 0.5);
    }
  }
  if (Encoded) *Encoded = std::move(encoded);
  return ScpFileBytes(file);
}

}  // namespace test
