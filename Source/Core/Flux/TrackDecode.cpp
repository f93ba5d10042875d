// Flux to cells (a PLL), cells to the fields of a track, and reads of a track to a model track.

#include <algorithm>
#include <array>
#include <cmath>

#include "DSKFormat.h"
#include "DskImage.h"
#include "Flux/TrackCodec.h"

namespace quilvane::flux {

namespace {

// The interval lengths, in cells, that the encoding writes.
struct TRunLengths {
  int Shortest, Longest;
};
TRunLengths RunLengths(TEncoding Encoding) {
  return Encoding == TEncoding::MFM ? TRunLengths{2, 4} : TRunLengths{1, 2};
}

// The data bits of the 16 cells from Index on (the odd cells), wrapping at the end.
uint8_t DataByte(const TBitstream& Cells, size_t Index) {
  const uint32_t word = Cells.Word(Index, 16);
  uint8_t value = 0;
  for (int k = 7; k >= 0; --k) value = static_cast<uint8_t>((value << 1) | ((word >> (2 * k)) & 1));
  return value;
}

enum TMarkKind : uint8_t { mkId, mkData, mkDeleted };
struct TMark {
  TMarkKind Kind;
  size_t Cell;  // the first cell of the mark byte
};

// The cells i − 15 … i (i ≥ 15) as a word, the earliest in the top bit.
uint32_t WindowEndingAt(const std::vector<uint8_t>& Bytes, size_t I) {
  const size_t last = I >> 3;
  const uint32_t word = (last >= 2 ? uint32_t{Bytes[last - 2]} << 16 : 0) |
                        (last >= 1 ? uint32_t{Bytes[last - 1]} << 8 : 0) | Bytes[last];
  return (word >> (7 - (I & 7))) & 0xFFFF;
}

// The first I' ≥ I (below N) whose window Match takes; N when none. A byte at a time where
// no window ending in it matches: most of a track is data, and a cell at a time is most
// of a decode's cost after the PLL.
template <class TMatch>
size_t NextWindow(const std::vector<uint8_t>& Bytes, size_t N, size_t I, TMatch Match) {
  while (I < N) {
    if ((I & 7) == 0 && I >= 16 && I + 8 <= N) {
      const size_t b = I >> 3;
      const uint32_t word = uint32_t{Bytes[b - 2]} << 16 | uint32_t{Bytes[b - 1]} << 8 | Bytes[b];
      bool any = false;
      for (unsigned k = 0; k < 8; ++k) any |= Match((word >> (7 - k)) & 0xFFFF);
      if (!any) {
        I += 8;
        continue;
      }
    }
    if (Match(WindowEndingAt(Bytes, I))) return I;
    ++I;
  }
  return N;
}

// The address marks in cell order: after A1 syncs in MFM, by their clock pattern in FM.
std::vector<TMark> FindMarks(const TBitstream& Cells, TEncoding Encoding) {
  std::vector<TMark> marks;
  const size_t n = Cells.Size();
  const std::vector<uint8_t>& bytes = Cells.Bytes();
  if (Encoding == TEncoding::FM) {
    auto fm = [](uint32_t W) { return W == 0xF57E || W == 0xF56F || W == 0xF56A; };
    for (size_t i = 15; (i = NextWindow(bytes, n, i, fm)) < n; ++i) {
      const uint32_t word = WindowEndingAt(bytes, i);
      marks.push_back({word == 0xF57E ? mkId : word == 0xF56F ? mkData : mkDeleted, i - 15});
    }
    return marks;
  }
  auto sync = [](uint32_t W) { return W == 0x4489; };
  for (size_t i = 15; (i = NextWindow(bytes, n, i, sync)) < n;) {
    size_t at = i + 1;
    while (at + 16 <= n && Cells.Word(at, 16) == 0x4489) at += 16;
    if (at + 16 > n) break;
    const uint8_t mark = DataByte(Cells, at);
    if (mark == 0xFE) marks.push_back({mkId, at});
    if (mark == 0xFB) marks.push_back({mkData, at});
    if (mark == 0xF8) marks.push_back({mkDeleted, at});
    // Go on from the mark byte: an ID inside this field's data is found too.
    i = at;
  }
  return marks;
}

// The CRC register after the bytes a field's CRC covers before its own: A1 A1 A1 and the
// mark in MFM, the mark alone in FM.
uint16_t CrcAfterMark(TEncoding Encoding, uint8_t Mark) {
  static constexpr std::array<uint8_t, 4> Prefix = {0xA1, 0xA1, 0xA1, 0};
  const uint16_t crc = Encoding == TEncoding::MFM ? Crc16(std::span(Prefix).first(3)) : 0xFFFF;
  const uint8_t mark[1] = {Mark};
  return Crc16(mark, crc);
}

}  // namespace

double EstimateCell(std::span<const uint32_t> Intervals, double Nominal, TEncoding Encoding) {
  const TRunLengths runs = RunLengths(Encoding);
  if (!(Nominal > 0)) return Nominal;
  // A histogram of the first intervals in steps of a hundredth of a nominal cell: scoring
  // the candidates over its bins costs the same whatever the track holds.
  constexpr size_t Steps = 100, Sampled = 4096;
  const size_t bins = Steps * (runs.Longest + 2);
  std::vector<uint32_t> histogram(bins);
  size_t taken = 0;
  for (uint32_t x : Intervals) {
    if (!x) continue;
    const double bin = x / Nominal * Steps;
    if (bin < static_cast<double>(bins)) ++histogram[static_cast<size_t>(bin)];
    if (++taken == Sampled) break;
  }
  if (taken < 32) return Nominal;
  // The bins that hold intervals: a track's flux fills a few dozen of the hundreds.
  std::vector<size_t> used;
  for (size_t b = 0; b < bins; ++b)
    if (histogram[b]) used.push_back(b);
  double best = Nominal, bestScore = -1;
  for (int step = -80; step <= 80; ++step) {
    const double cell = Nominal * (1 + step * 0.0025);
    double score = 0;
    for (const size_t b : used) {
      const double cells = (static_cast<double>(b) + 0.5) * Nominal / Steps / cell;
      const double nearest = std::round(cells);
      const double error = nearest < runs.Shortest || nearest > runs.Longest ? 0.5 : cells - nearest;
      score += histogram[b] * std::min(error * error, 0.25);
    }
    // Intervals past the histogram never fit a run: they count the same for every candidate.
    if (bestScore < 0 || score < bestScore) bestScore = score, best = cell;
  }
  // The mean cell of the sampled intervals that fit it.
  double time = 0, cells = 0;
  taken = 0;
  for (uint32_t x : Intervals) {
    if (!x) continue;
    const double nearest = std::round(x / best);
    if (nearest >= runs.Shortest && nearest <= runs.Longest) time += x, cells += nearest;
    if (++taken == Sampled) break;
  }
  return cells > 0 ? time / cells : best;
}

namespace {

// The PLL's state between runs of its loop.
struct TPll {
  double Cell;     // the clock's cell now
  double Pending;  // time since the middle of the cell the last transition was placed in
  double Elapsed;  // time from the index to the last interval taken
  size_t Cells;    // cells placed
  size_t Next;     // the next interval
};

// What one revolution's PLL works on.
struct TPllStream {
  const uint32_t* Intervals;
  size_t Count;
  uint8_t* Bytes;   // the earliest cell in the top bit
  size_t Capacity;  // cells of room in Bytes
  size_t MaxCells;
  double Low, High;  // the clock's bounds
  size_t Longest;    // the longest run the encoding writes
};

enum TPllStop : uint8_t { psGo, psEnd, psRoom, psBound };

// One interval: psRoom when its cell lies past the room (the cells counted, the bit not
// set), psBound when it would pass MaxCells (nothing of it placed).
[[gnu::always_inline]] inline TPllStop PllStep(TPll& S, const TPllStream& In) {
  // Per transition: the clock takes this share of the error per cell, the phase this share
  // of the error. (The gain over a run's length from a table: a division per transition is
  // most of the loop.)
  constexpr double FrequencyGain = 0.04, PhaseGain = 0.6;
  static constexpr double PerCell[] = {0, FrequencyGain, FrequencyGain / 2, FrequencyGain / 3, FrequencyGain / 4};
  const uint32_t x = In.Intervals[S.Next++];
  S.Elapsed += x;
  S.Pending += x;
  if (S.Pending < S.Cell * 0.5) return psGo;  // too close to the last one: noise, joined to the next
  // Positive, so truncation is floor (and no call into the maths library per transition).
  const double whole = static_cast<double>(static_cast<int64_t>(S.Pending / S.Cell + 0.5));
  if (whole > static_cast<double>(In.MaxCells - S.Cells)) return psBound;
  const size_t count = static_cast<size_t>(whole);
  S.Cells += count;
  const double error = S.Pending - whole * S.Cell;
  // A run longer than the encoding writes says nothing reliable about the clock.
  if (count <= In.Longest) S.Cell = std::clamp(S.Cell + PerCell[count] * error, In.Low, In.High);
  S.Pending = error * (1 - PhaseGain);
  if (S.Cells > In.Capacity) [[unlikely]]
    return psRoom;
  In.Bytes[(S.Cells - 1) >> 3] |= static_cast<uint8_t>(0x80 >> ((S.Cells - 1) & 7));
  return psGo;
}

// The PLL over one revolution until it stops. Functions of their own without any call, so
// the state stays in registers (a call would clobber every floating-point register).
[[gnu::noinline]] TPllStop RunPll(TPll& State, const TPllStream& In) {
  TPll s = State;
  TPllStop stop = psEnd;
  while (s.Next < In.Count)
    if ((stop = PllStep(s, In)) != psGo) break;
  State = s;
  return stop == psGo ? psEnd : stop;
}

// Two revolutions at once: each transition waits on the one before it (a division, then the
// clock), so two independent loops fill the time one leaves idle. Stops when either does.
[[gnu::noinline]] void RunPllPair(TPll& StateA, const TPllStream& A, TPllStop& StopA, TPll& StateB, const TPllStream& B,
                                  TPllStop& StopB) {
  TPll a = StateA, b = StateB;
  TPllStop stopA = psGo, stopB = psGo;
  while (a.Next < A.Count && b.Next < B.Count) {
    stopA = PllStep(a, A);
    stopB = PllStep(b, B);
    if (stopA != psGo || stopB != psGo) break;
  }
  if (stopA == psGo && a.Next == A.Count) stopA = psEnd;
  if (stopB == psGo && b.Next == B.Count) stopB = psEnd;
  StateA = a, StateB = b;
  StopA = stopA, StopB = stopB;
}

// One revolution's cells under way.
struct TCellJob {
  TPll Pll;
  TPllStream In;
  std::vector<uint8_t> Bytes;
  TCellRead Out;
  double RevolutionTime;
  bool Finished;

  void Grow(size_t Cells) {
    if ((Cells + 7) / 8 > Bytes.size()) Bytes.resize(std::max(Bytes.size() * 2, (Cells + 7) / 8), 0);
    In.Bytes = Bytes.data();
    In.Capacity = Bytes.size() * 8;
  }
  // What a stop asks for; Finished when the revolution is done.
  void Handle(TPllStop Stop) {
    if (Stop == psGo) return;
    if (Stop == psRoom) {
      Grow(Pll.Cells);
      Bytes[(Pll.Cells - 1) >> 3] |= static_cast<uint8_t>(0x80 >> ((Pll.Cells - 1) & 7));
      return;
    }
    if (Stop == psBound) {
      Grow(In.MaxCells);
      Pll.Cells = In.MaxCells;
      Out.Truncated = true;
    }
    Finished = true;
  }
  void Finish() {
    size_t cells = Pll.Cells;
    // The cells from the last transition (in the middle of its cell) to the index.
    if (!Out.Truncated && RevolutionTime > Pll.Elapsed) {
      const double rest = std::floor((RevolutionTime - Pll.Elapsed) / Pll.Cell);
      if (rest > static_cast<double>(In.MaxCells - cells)) {
        Grow(In.MaxCells);
        cells = In.MaxCells;
        Out.Truncated = true;
      } else {
        cells += static_cast<size_t>(rest);
        Grow(cells);
      }
    }
    Bytes.resize((cells + 7) / 8);
    Out.Cells.Assign(std::move(Bytes), cells);
  }
};

}  // namespace

std::vector<TCellRead> CellsFromFlux(std::span<const TFluxRevolution> Revolutions, double Nominal, TEncoding Encoding,
                                     size_t MaxCells) {
  std::vector<TCellJob> jobs(Revolutions.size());
  std::vector<TCellJob*> running;
  for (size_t r = 0; r < Revolutions.size(); ++r) {
    TCellJob& job = jobs[r];
    const std::span<const uint32_t> intervals = Revolutions[r].Intervals;
    job.RevolutionTime = Revolutions[r].Time;
    job.Finished = false;
    job.Out.Cell = EstimateCell(intervals, Nominal, Encoding);
    if (!(job.Out.Cell > 0)) continue;
    // The index is a cell boundary, half a cell before the middle of the first cell.
    job.Pll = {job.Out.Cell, job.Out.Cell * 0.5, 0, 0, 0};
    job.In = {intervals.data(),
              intervals.size(),
              nullptr,
              0,
              MaxCells,
              job.Out.Cell * 0.9,
              job.Out.Cell * 1.1,
              static_cast<size_t>(RunLengths(Encoding).Longest)};
    job.Bytes.assign((std::min(MaxCells, intervals.size() * 4 + 1024) + 7) / 8, 0);
    job.Grow(0);
    running.push_back(&job);
  }
  // Two at a time while two run, then the last alone.
  for (;;) {
    std::erase_if(running, [](const TCellJob* J) { return J->Finished; });
    if (running.empty()) break;
    if (running.size() == 1) {
      running[0]->Handle(RunPll(running[0]->Pll, running[0]->In));
      continue;
    }
    TCellJob& a = *running[0];
    TCellJob& b = *running[1];
    TPllStop stopA, stopB;
    RunPllPair(a.Pll, a.In, stopA, b.Pll, b.In, stopB);
    a.Handle(stopA);
    b.Handle(stopB);
  }
  std::vector<TCellRead> out;
  out.reserve(jobs.size());
  for (TCellJob& job : jobs) {
    if (job.Out.Cell > 0) job.Finish();
    out.push_back(std::move(job.Out));
  }
  return out;
}

TCellRead CellsFromFlux(std::span<const uint32_t> Intervals, double Nominal, TEncoding Encoding, size_t MaxCells,
                        double RevolutionTime) {
  const TFluxRevolution one[] = {{Intervals, RevolutionTime}};
  return std::move(CellsFromFlux(one, Nominal, Encoding, MaxCells).front());
}

TDecodedRevolution DecodeCells(const TBitstream& Cells, TEncoding Encoding) {
  TDecodedRevolution out;
  out.Encoding = Encoding;
  out.Cells = Cells.Size();
  const std::vector<TMark> marks = FindMarks(Cells, Encoding);
  const bool mfm = Encoding == TEncoding::MFM;
  // How far after an ID's mark the controller still takes a data mark as the ID's.
  const size_t window = (mfm ? 64 : 36) * 16;
  const uint8_t gapByte = mfm ? 0x4E : 0xFF;
  for (size_t m = 0; m < marks.size(); ++m) {
    if (marks[m].Kind != mkId) continue;
    if (out.Sectors.size() == MaxTrackSectors) {
      ++out.DroppedIds;
      continue;
    }
    const size_t at = marks[m].Cell;
    TFoundSector& sector = out.Sectors.emplace_back();
    sector.IdCell = at;
    std::array<uint8_t, 6> id{};
    for (size_t k = 0; k < id.size(); ++k) id[k] = DataByte(Cells, at + 16 * (k + 1));
    sector.C = id[0], sector.H = id[1], sector.R = id[2], sector.N = id[3];
    sector.IdCrcOk = Crc16(std::span(id).first(4), CrcAfterMark(Encoding, 0xFE)) == (id[4] << 8 | id[5]);
    // The first data mark after the ID's CRC, before the next ID and within the window.
    const size_t idEnd = at + 16 * 7;
    const TMark* data = nullptr;
    for (size_t d = m + 1; d < marks.size() && marks[d].Cell <= at + window; ++d) {
      if (marks[d].Kind == mkId) break;
      if (marks[d].Cell >= idEnd) {
        data = &marks[d];
        break;
      }
    }
    if (!data) continue;
    sector.HasData = true;
    sector.Deleted = data->Kind == mkDeleted;
    const size_t length = sector.N >= 8 ? MaxSectorSize : SizeOfCode(sector.N);
    sector.Data.resize(length);
    size_t cell = data->Cell + 16;
    for (size_t k = 0; k < length; ++k, cell += 16) sector.Data[k] = DataByte(Cells, cell);
    const uint16_t stored = static_cast<uint16_t>(DataByte(Cells, cell) << 8 | DataByte(Cells, cell + 16));
    sector.DataCrcOk = Crc16(sector.Data, CrcAfterMark(Encoding, sector.Deleted ? 0xF8 : 0xFB)) == stored;
    cell += 32;
    int32_t gap = 0;
    while (gap < 255 && cell + 16 <= Cells.Size() && DataByte(Cells, cell) == gapByte) ++gap, cell += 16;
    sector.Gap3 = gap;
  }
  return out;
}

std::vector<TDecodedRevolution> DecodeFlux(std::span<const TFluxRevolution> Revolutions, double NominalMfmCell,
                                           size_t MaxCells, std::vector<bool>* Truncated) {
  std::vector<TCellRead> reads = CellsFromFlux(Revolutions, NominalMfmCell, TEncoding::MFM, MaxCells);
  std::vector<TDecodedRevolution> out;
  out.reserve(reads.size());
  std::vector<TFluxRevolution> others;
  std::vector<size_t> where;
  if (Truncated) Truncated->assign(reads.size(), false);
  for (size_t r = 0; r < reads.size(); ++r) {
    out.push_back(DecodeCells(reads[r].Cells, TEncoding::MFM));
    if (Truncated) (*Truncated)[r] = reads[r].Truncated;
    if (out.back().Sectors.empty()) others.push_back(Revolutions[r]), where.push_back(r);
  }
  // Revolutions without an MFM ID are tried as FM, at twice the cell.
  if (others.empty()) return out;
  reads = CellsFromFlux(others, NominalMfmCell * 2, TEncoding::FM, MaxCells);
  for (size_t k = 0; k < reads.size(); ++k) {
    TDecodedRevolution fm = DecodeCells(reads[k].Cells, TEncoding::FM);
    if (fm.Sectors.empty()) continue;
    out[where[k]] = std::move(fm);
    if (Truncated) (*Truncated)[where[k]] = reads[k].Truncated;
  }
  return out;
}

TDecodedRevolution DecodeFlux(std::span<const uint32_t> Intervals, double NominalMfmCell, size_t MaxCells,
                              bool* Truncated, double RevolutionTime) {
  const TFluxRevolution one[] = {{Intervals, RevolutionTime}};
  std::vector<bool> cut;
  TDecodedRevolution out = std::move(DecodeFlux(one, NominalMfmCell, MaxCells, &cut).front());
  if (Truncated) *Truncated = cut.front();
  return out;
}

namespace {

// The reads of one ID field, one per revolution at most.
struct TSectorReads {
  double Place;  // where the ID sits, as a share of the revolution
  uint8_t C, H, R, N;
  std::vector<const TFoundSector*> Reads;
  size_t LastRevolution;
};

bool SameId(const TSectorReads& G, const TFoundSector& S) {
  return G.C == S.C && G.H == S.H && G.R == S.R && G.N == S.N;
}

// The shortest period of the reads' data: reads that repeat every P revolutions are P copies.
size_t ReadPeriod(const std::vector<const TFoundSector*>& Reads) {
  for (size_t p = 1; p < Reads.size(); ++p) {
    if (Reads.size() % p) continue;
    bool repeats = true;
    for (size_t k = p; k < Reads.size() && repeats; ++k) repeats = Reads[k]->Data == Reads[k % p]->Data;
    if (repeats) return p;
  }
  return Reads.size();
}

}  // namespace

size_t BuildTrack(std::span<const TDecodedRevolution> Revolutions, TDSKTrack& Track) {
  std::vector<TSectorReads> groups;
  size_t base = 0;
  for (size_t r = 0; r < Revolutions.size(); ++r)
    if (Revolutions[r].Sectors.size() > Revolutions[base].Sectors.size()) base = r;
  // An ID is the same field on another revolution when it has the same C H R N and lies
  // within a thirty-second of a turn of it.
  constexpr double Tolerance = 1.0 / 32;
  auto place = [](const TDecodedRevolution& Rev, const TFoundSector& S) {
    return Rev.Cells ? static_cast<double>(S.IdCell) / static_cast<double>(Rev.Cells) : 0.0;
  };
  for (size_t order = 0; order < Revolutions.size(); ++order) {
    const size_t r = order == 0 ? base : order <= base ? order - 1 : order;
    const TDecodedRevolution& rev = Revolutions[r];
    for (const TFoundSector& sector : rev.Sectors) {
      const double at = place(rev, sector);
      TSectorReads* match = nullptr;
      for (TSectorReads& group : groups) {
        if (group.LastRevolution == r || !SameId(group, sector)) continue;
        const double distance = std::abs(group.Place - at);
        if (distance <= Tolerance && (!match || distance < std::abs(match->Place - at))) match = &group;
      }
      if (!match) {
        if (groups.size() == MaxTrackSectors) continue;
        match = &groups.emplace_back(TSectorReads{at, sector.C, sector.H, sector.R, sector.N, {}, r});
      }
      match->Reads.push_back(&sector);
      match->LastRevolution = r;
    }
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const TSectorReads& A, const TSectorReads& B) { return A.Place < B.Place; });

  // What the track held before, and the file bytes kept for it, no longer describe it.
  Track.Unformat();
  Track.Kept = {};
  Track.SetSectors(static_cast<uint8_t>(groups.size()));
  std::vector<int32_t> gaps;
  // A model track holds no more than a DSK track can; what passes it is cut from the end.
  size_t room = TTrkInfoBlock::MaxDataSize, cut = 0;
  for (size_t k = 0; k < groups.size(); ++k) {
    const TSectorReads& group = groups[k];
    TDSKSector& sector = *Track.Sector[k];
    sector.Sector = static_cast<uint8_t>(k);
    sector.Track = group.C, sector.Side = group.H, sector.ID = group.R, sector.FDCSize = group.N;
    std::vector<const TFoundSector*> goodId, withData;
    for (const TFoundSector* read : group.Reads)
      if (read->IdCrcOk) goodId.push_back(read);
    const std::vector<const TFoundSector*>& reads = goodId.empty() ? group.Reads : goodId;
    for (const TFoundSector* read : reads)
      if (read->HasData) withData.push_back(read);
    std::vector<const TFoundSector*> copies;
    uint8_t st1 = 0, st2 = 0;
    if (goodId.empty()) {
      // The controller stops at the ID; the data that follows it on the track is kept.
      st1 = 0x20;
      if (!withData.empty()) copies.push_back(withData.front());
    } else if (withData.empty()) {
      st1 = st2 = 0x01;
    } else {
      const auto good = std::find_if(withData.begin(), withData.end(), [](auto* R) { return R->DataCrcOk; });
      if (good != withData.end()) {
        copies.push_back(*good);
        st2 = (*good)->Deleted ? 0x40 : 0;
      } else {
        copies.assign(withData.begin(), withData.begin() + static_cast<std::ptrdiff_t>(ReadPeriod(withData)));
        st1 = 0x20;
        st2 = static_cast<uint8_t>(0x20 | (copies.front()->Deleted ? 0x40 : 0));
      }
    }
    sector.FDCStatus = {0, st1, st2};
    // What a record can hold: MaxSectorSize in Data, up to 64 KB more in More.
    constexpr size_t MaxRecord = size_t{MaxSectorSize} + 0xFFFF;
    std::vector<uint8_t> record;
    std::vector<size_t> ends;  // where each copy ends in the record
    for (const TFoundSector* copy : copies) {
      if (record.size() + copy->Data.size() > MaxRecord) break;
      record.insert(record.end(), copy->Data.begin(), copy->Data.end());
      ends.push_back(record.size());
    }
    // Whole copies go first, then the end of the one left.
    while (ends.size() > 1 && ends.back() > room) ends.pop_back();
    const size_t kept = std::min(ends.empty() ? 0 : ends.back(), room);
    cut += record.size() - kept;
    record.resize(kept);
    room -= kept;
    const size_t first = std::min<size_t>(record.size(), MaxSectorSize);
    sector.SetDataSize(static_cast<uint16_t>(first));
    sector.Data.Assign(0, record.data(), first);
    if (record.size() > first) {
      sector.More.Assign(0, record.data() + first, record.size() - first);
      sector.SetMore(static_cast<uint16_t>(record.size() - first));
    }
    sector.SetAdvertisedSize(static_cast<int32_t>(record.size()));
    if (k + 1 < groups.size() && !copies.empty() && copies.front()->Gap3 >= 0) gaps.push_back(copies.front()->Gap3);
  }
  // The gap byte FORMAT was given: the gap 3 most sectors show.
  Track.GapLength = 0x4E;
  if (!gaps.empty()) {
    std::sort(gaps.begin(), gaps.end());
    int32_t best = gaps[0];
    size_t bestRun = 0;
    for (size_t i = 0, j = 0; i < gaps.size(); i = j) {
      while (j < gaps.size() && gaps[j] == gaps[i]) ++j;
      if (j - i > bestRun) bestRun = j - i, best = gaps[i];
    }
    Track.GapLength = static_cast<uint8_t>(best);
  }
  const bool fm = !Revolutions.empty() && Revolutions[base].Encoding == TEncoding::FM;
  Track.Filler = 0xE5;
  Track.SectorSize = groups.empty() ? 0 : SizeOfCode(std::min<uint8_t>(groups[0].N, 7));
  Track.DataRate = 1;
  Track.RecordingMode = fm ? 1 : 2;
  return cut;
}

}  // namespace quilvane::flux
