// The per-track record of a flux image's decoding, and the decoding every flux reader shares.

#include "Flux/FluxDecode.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "DskImage.h"
#include "Utils.h"

namespace quilvane::flux {

namespace {

// Turns the flux of one track into a model track plus a record of how well it decoded, and spreads
// that work over threads for a whole image. DecodeFluxTrack reads the revolutions, merges them
// with BuildTrack, then has SummariseTrack count the result and hangs the record on the track.
// CompleteDecodeRecords fills in tracks that got no record, and AddDecodeNotes turns the records
// into messages for the load. The records are the only link between these steps, so notes must
// come after decoding.
std::string Count(uint32_t N, const char* One, const char* Many) {
  return std::to_string(N) + " " + (N == 1 ? One : Many);
}

std::string Where(const TTrackDecode& Decode) {
  return "Cylinder " + std::to_string(Decode.Cylinder) + " side " + std::to_string(Decode.Head);
}

}  // namespace

TTrackDecode SummariseTrack(uint8_t Cylinder, uint8_t Head, bool HasFlux,
                            std::span<const TDecodedRevolution> Revolutions, const TDSKTrack& Built) {
  TTrackDecode out;
  out.Cylinder = Cylinder;
  out.Head = Head;
  out.HasFlux = HasFlux;
  for (const TDecodedRevolution& revolution : Revolutions) {
    TRevolutionDecode& r = out.Revolutions.emplace_back();
    r.Sectors = static_cast<uint32_t>(revolution.Sectors.size());
    // Adds at most one per sector, even when both its ID and data CRCs are bad. An ID without data
    // is judged by its ID CRC alone.
    for (const TFoundSector& sector : revolution.Sectors)
      r.BadCrcs += !sector.IdCrcOk || (sector.HasData && !sector.DataCrcOk);
  }
  out.Sectors = static_cast<uint32_t>(Built.Sector.size());
  for (const auto& sector : Built.Sector) {
    // Counted on the merged track, not summed over the revolutions above. One sector can be both
    // bad and weak.
    out.BadCrcs += (sector->FDCStatus[1] & 0x20) != 0;
    out.Weak += sector->GetCopyCount() > 1;
  }
  return out;
}

std::string TrackDecodeText(const TTrackDecode& Decode) {
  // Tested before the sector count, so a track without flux is not reported as one that failed to
  // decode.
  if (!Decode.HasFlux) return "unformatted (no flux)";
  if (Decode.Sectors == 0) return "no sector decoded";
  std::string text = Count(Decode.Sectors, "sector", "sectors") + ", " + Count(Decode.BadCrcs, "bad CRC", "bad CRCs") +
                     ", " + std::to_string(Decode.Weak) + " weak";
  if (Decode.Truncated) text += ", cut short";
  return text;
}

std::string RevolutionDecodeText(const TRevolutionDecode& Decode) {
  return Count(Decode.Sectors, "sector", "sectors") + ", " + Count(Decode.BadCrcs, "bad CRC", "bad CRCs");
}

TTrackDecode DecodeFluxTrack(std::span<const std::vector<uint32_t>> Revolutions,
                             std::span<const double> RevolutionTimes, double NominalMfmCell, size_t MaxCells,
                             TDSKTrack& Track) {
  // Kept aside and put back after BuildTrack, so the track leaves with the numbers the caller gave
  // it.
  const uint8_t cylinder = Track.Track, head = Track.Side;
  const uint16_t logical = Track.Logical;
  bool hasFlux = false, truncated = false;
  for (const std::vector<uint32_t>& intervals : Revolutions) hasFlux |= !intervals.empty();
  // A DD read first; an HD disk's cells are half as long, tried when DD finds nothing.
  std::vector<TDecodedRevolution> reads;
  uint8_t rate = 1;
  // With intervals in nanoseconds this tries 2000, then 1000. The second pass runs only when there
  // is flux and the first found no sector in any revolution; its reads then replace the first
  // ones.
  for (const double cell : {NominalMfmCell, NominalMfmCell / 2}) {
    std::vector<TFluxRevolution> flux;
    for (size_t r = 0; r < Revolutions.size(); ++r)
      flux.push_back({Revolutions[r], r < RevolutionTimes.size() ? RevolutionTimes[r] : 0});
    std::vector<bool> cut;
    reads = DecodeFlux(flux, cell, MaxCells, &cut);
    bool any = false;
    for (size_t r = 0; r < reads.size(); ++r) {
      // Stays set once either pass was cut.
      truncated = truncated || cut[r];
      any |= !reads[r].Sectors.empty();
    }
    if (any || !hasFlux) break;
    rate = 2;
  }
  bool found = false;
  size_t dropped = 0, cutBytes = 0;
  for (const TDecodedRevolution& read : reads) {
    found |= !read.Sectors.empty();
    // The largest count, not the sum, since the revolutions read the same track: 2, 3 and 2
    // dropped IDs give 3.
    dropped = std::max<size_t>(dropped, read.DroppedIds);
  }
  // With no sector found the track's contents are left as the caller passed them, and
  // SummariseTrack counts whatever sectors it already holds.
  if (found) {
    cutBytes = BuildTrack(reads, Track);
    if (rate == 2) Track.DataRate = 2;
  }
  Track.Track = cylinder;
  Track.Side = head;
  Track.Logical = logical;
  TTrackDecode decode = SummariseTrack(cylinder, head, hasFlux, reads, Track);
  decode.Truncated = truncated;
  decode.CutBytes = cutBytes;
  decode.DroppedIds = dropped;
  // The track gets its own copy, so changing the returned record does not alter it.
  auto record = std::make_shared<TTrackDecode>(decode);
  Track.FluxDecode = record;
  return decode;
}

void ForEachTrack(size_t Count, const std::function<void(size_t)>& Work) {
  // A track takes about a millisecond: threads pay off past a handful, and a few suffice.
  const size_t threads = std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), 8, (Count + 3) / 4});
  std::atomic<size_t> next = 0;
  std::exception_ptr failure;
  std::mutex lock;
  auto run = [&] {
    // The atomic increment gives each index to one thread only. Work still runs concurrently, so
    // calls must not share unguarded state.
    for (size_t i; (i = next++) < Count;) {
      try {
        Work(i);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(lock);
        if (!failure) failure = std::current_exception();
        // Stops further indices from being handed out; calls already running finish, and the
        // indices not yet taken are skipped.
        next = Count;
      }
    }
  };
  if (threads <= 1) {
    run();
  } else {
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    // One fewer than the count, because the calling thread works too.
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(run);
    run();
    for (std::thread& thread : pool) thread.join();
  }
  // Read without the lock, which is fine once every thread has been joined.
  if (failure) std::rethrow_exception(failure);
}

void CompleteDecodeRecords(TDSKImage& Image) {
  for (auto& side : Image.Disk().Side)
    for (auto& track : side->Track)
      if (!track->FluxDecode) {
        // HasFlux keeps its default of false, so TrackDecodeText calls the track unformatted.
        auto record = std::make_shared<TTrackDecode>();
        record->Cylinder = track->Track;
        record->Head = track->Side;
        track->FluxDecode = std::move(record);
      }
}

void AddDecodeNotes(const TDSKImage& Image, std::vector<std::string>& Notes) {
  for (const auto& side : Image.Disk().Side)
    for (const auto& track : side->Track) {
      const TTrackDecode* decode = track->FluxDecode.get();
      // Tracks without a record are passed over. One track can add several notes, and all of one
      // side's come before the next side's.
      if (!decode) continue;
      if (decode->Undecoded()) Notes.push_back(Where(*decode) + " holds flux but no sector could be decoded.");
      if (decode->Truncated)
        Notes.push_back(Where(*decode) + " holds more transitions than a revolution can; the cells past " +
                        "the bound were not read.");
      // As the HFE reader says them.
      if (decode->CutBytes)
        Notes.push_back(Where(*decode) + Format(" holds %zu bytes of sector data more than a track can (65536); they "
                                                "are cut from its last sectors.",
                                                decode->CutBytes));
      if (decode->DroppedIds)
        Notes.push_back(Where(*decode) +
                        Format(" has %zu ID fields more than a track lists; they are dropped.", decode->DroppedIds));
    }
}

}  // namespace quilvane::flux
