#include "CliJson.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DetailRows.h"
#include "Flux/FluxDecode.h"

using namespace quilvane;

namespace cli {
namespace {

// The bytes a JSON string cannot hold as they are: ", \ and C0 controls.
bool NeedsEscape(uint8_t Byte) { return Byte < 0x20 || Byte == '"' || Byte == '\\'; }

// Writes Byte's escape at At (two or six characters) and returns the end.
char* PutEscape(char* At, uint8_t Byte) {
  static constexpr char Digits[] = "0123456789abcdef";
  char letter = 0;
  switch (Byte) {
    case '\b':
      letter = 'b';
      break;
    case '\t':
      letter = 't';
      break;
    case '\n':
      letter = 'n';
      break;
    case '\f':
      letter = 'f';
      break;
    case '\r':
      letter = 'r';
      break;
    case '"':
    case '\\':
      letter = static_cast<char>(Byte);
      break;
    default:
      std::memcpy(At, "\\u00", 4);
      At[4] = Digits[Byte >> 4];
      At[5] = Digits[Byte & 0x0F];
      return At + 6;
  }
  At[0] = '\\';
  At[1] = letter;
  return At + 2;
}

// Appends to a string through a pointer: the string is grown ahead in large steps and
// cut back to what was written when this ends, so a character costs a store, not a call.
class TJsonOut {
 public:
  explicit TJsonOut(std::string& Text) : FText(Text), FSize(Text.size()) {}
  ~TJsonOut() { FText.resize(FSize); }
  TJsonOut(const TJsonOut&) = delete;
  TJsonOut& operator=(const TJsonOut&) = delete;

  // Hands what is written so far to Sink once it holds Threshold characters, and starts
  // again at the front: the text held stays bounded however large the whole is.
  void Drain(const TJsonSink& Sink, size_t Threshold) {
    if (!Sink || FSize < Threshold) return;
    Sink(std::string_view(FText.data(), FSize));
    FSize = 0;
  }

  void Reserve(size_t Count) {
    if (FText.size() - FSize < Count) FText.resize(std::max(FText.size() * 2, FSize + Count + 4096));
  }
  void Put(char C) {
    Reserve(1);
    FText[FSize++] = C;
  }
  void Put(std::string_view Text) {
    Reserve(Text.size());
    std::memcpy(FText.data() + FSize, Text.data(), Text.size());
    FSize += Text.size();
  }

  void PutText(std::string_view Text) {
    // At worst six characters a byte (an escape) and the quotes.
    Reserve(Text.size() * 6 + 2);
    char* const start = FText.data() + FSize;
    char* at = start;
    *at++ = '"';
    for (size_t i = 0; i < Text.size();) {
      const auto b = static_cast<uint8_t>(Text[i]);
      if (b < 0x80) {
        if (NeedsEscape(b))
          at = PutEscape(at, b);
        else
          *at++ = static_cast<char>(b);
        ++i;
        continue;
      }
      size_t skip = 0;
      if (const size_t length = Utf8Sequence(Text.substr(i), skip)) {
        std::memcpy(at, Text.data() + i, length);
        at += length;
        i += length;
        continue;
      }
      std::memcpy(at, "\xEF\xBF\xBD", 3);
      at += 3;
      i += skip;
    }
    *at++ = '"';
    FSize += static_cast<size_t>(at - start);
  }

  void PutModelText(std::string_view Text) {
    Reserve(Text.size() * 6 + 2);
    char* const start = FText.data() + FSize;
    char* at = start;
    *at++ = '"';
    for (const char c : Text) {
      const auto b = static_cast<uint8_t>(c);
      if (b >= 0x80) {
        *at++ = static_cast<char>(0xC0 | (b >> 6));
        *at++ = static_cast<char>(0x80 | (b & 0x3F));
      } else if (NeedsEscape(b)) {
        at = PutEscape(at, b);
      } else {
        *at++ = c;
      }
    }
    *at++ = '"';
    FSize += static_cast<size_t>(at - start);
  }

  void PutCells(const std::vector<std::string>& Cells) {
    Put('[');
    for (size_t i = 0; i < Cells.size(); ++i) {
      if (i) Put(',');
      PutModelText(Cells[i]);
    }
    Put(']');
  }

  // A number as a JSON number.
  void PutCount(uint32_t Value) {
    Reserve(10);
    FSize =
        static_cast<size_t>(std::to_chars(FText.data() + FSize, FText.data() + FSize + 10, Value).ptr - FText.data());
  }

  // A number as a quoted cell, as the lists write it.
  void PutNumber(uint32_t Value) {
    Reserve(12);
    char* at = FText.data() + FSize;
    *at++ = '"';
    at = std::to_chars(at, at + 10, Value).ptr;
    *at++ = '"';
    FSize = static_cast<size_t>(at - FText.data());
  }
  void PutNumberCell(uint32_t Value) {
    Put(',');
    PutNumber(Value);
  }

  // TrackListRow's cells (in JsonRowStyle) and SectorListRow's, in the decimal style, written without
  // building the row: the tests hold the two to the same text.
  void PutTrackRow(const TDSKTrack& Track) {
    Put('[');
    PutNumber(Track.Logical);
    PutNumberCell(Track.Track);
    PutNumberCell(Track.GetTrackSizeFromSectors());
    PutNumberCell(Track.GetSectors());
    PutNumberCell(Track.SectorSize);
    PutNumberCell(Track.GapLength);
    static constexpr char Digits[] = "0123456789ABCDEF";
    Put({",\"", 2});
    Put(Digits[Track.Filler >> 4]);
    Put(Digits[Track.Filler & 0x0F]);
    Put(R"(","",""])");
  }
  void PutSectorRow(const TDSKSector& Sector) {
    Put('[');
    PutNumber(Sector.Sector);
    PutNumberCell(Sector.Track);
    PutNumberCell(Sector.Side);
    PutNumberCell(Sector.ID);
    PutNumberCell(Sector.FDCSize);
    Reserve(12);
    char* at = FText.data() + FSize;
    at = std::to_chars(std::copy_n(",\"", 2, at), at + 5, Sector.FDCStatus[1]).ptr;
    at = std::to_chars(std::copy_n(", ", 2, at), at + 5, Sector.FDCStatus[2]).ptr;
    *at++ = '"';
    FSize = static_cast<size_t>(at - FText.data());
    const uint32_t stored = Sector.StoredSize();
    Put(',');
    if (SectorSizeIsPlain(Sector))
      PutNumber(stored);
    else
      PutModelText(SectorSizeText(Sector));
    Put(',');
    PutModelText(DSKSectorStatus[std::min<size_t>(Sector.GetStatus(), DSKSectorStatus.size() - 1)]);
    Put(R"(,""])");
  }

  void PutRows(const TDetailTable& Table) {
    Put('[');
    for (size_t i = 0; i < Table.Rows.size(); ++i) {
      if (i) Put(',');
      PutCells(Table.Rows[i].Cells);
    }
    Put(']');
  }

 private:
  std::string& FText;
  size_t FSize;  // what is written; FText beyond it is room
};

}  // namespace

// At a byte of 0x80 or above: the length of the well-formed UTF-8 sequence Text starts
// with, or 0 with Skip set to the ill-formed part to replace (the lead byte and the
// continuation bytes that still fitted it).
size_t Utf8Sequence(std::string_view Text, size_t& Skip) {
  const auto b = static_cast<uint8_t>(Text[0]);
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;   // no overlong forms
    if (b == 0xED) high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  }
  size_t k = 1;
  for (; k < length && k < Text.size(); ++k) {
    const auto c = static_cast<uint8_t>(Text[k]);
    if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) break;
  }
  if (length != 0 && k == length) return length;
  Skip = k;
  return 0;
}

void AppendJsonText(std::string& Out, std::string_view Text) { TJsonOut(Out).PutText(Text); }

void AppendJsonModelText(std::string& Out, std::string_view ModelText) { TJsonOut(Out).PutModelText(ModelText); }

namespace {

// An image read from flux: what each track's decoding found, per revolution too.
void PutFluxDecode(TJsonOut& Out, const TDSKImage& Image) {
  bool any = false;
  for (const auto& side : Image.Disk().Side)
    for (const auto& track : side->Track) any |= track->FluxDecode != nullptr;
  if (!any) return;
  Out.Put(",\"flux\":{\"container\":");
  Out.PutText(Image.ContainerName);
  Out.Put(",\"tracks\":[");
  bool first = true;
  for (const auto& side : Image.Disk().Side)
    for (const auto& track : side->Track) {
      const flux::TTrackDecode* decode = track->FluxDecode.get();
      if (!decode) continue;
      Out.Put(first ? "{\"cylinder\":" : ",{\"cylinder\":");
      first = false;
      Out.PutCount(decode->Cylinder);
      Out.Put(",\"head\":");
      Out.PutCount(decode->Head);
      Out.Put(decode->HasFlux ? ",\"hasFlux\":true" : ",\"hasFlux\":false");
      Out.Put(",\"sectors\":");
      Out.PutCount(decode->Sectors);
      Out.Put(",\"badCrcs\":");
      Out.PutCount(decode->BadCrcs);
      Out.Put(",\"weak\":");
      Out.PutCount(decode->Weak);
      Out.Put(decode->Truncated ? ",\"cutShort\":true" : ",\"cutShort\":false");
      Out.Put(",\"revolutions\":[");
      for (size_t r = 0; r < decode->Revolutions.size(); ++r) {
        Out.Put(r ? ",{\"sectors\":" : "{\"sectors\":");
        Out.PutCount(decode->Revolutions[r].Sectors);
        Out.Put(",\"badCrcs\":");
        Out.PutCount(decode->Revolutions[r].BadCrcs);
        Out.Put('}');
      }
      Out.Put("]}");
    }
  Out.Put("]}");
}

}  // namespace

void AppendInfoJson(std::string& Out, std::string_view File, TDSKImage* Image, std::string_view Error,
                    const TJsonSink& Sink) {
  TJsonOut out(Out);
  out.Put("{\"file\":");
  out.PutText(File);
  if (!Image) {
    out.Put(",\"loaded\":false,\"error\":");
    out.PutText(Error);
    out.Put(R"(,"image":[],"specification":null,"messages":[],"sides":[]})");
    return;
  }
  TDSKImage& image = *Image;
  const TDSKDisk& disk = image.Disk();
  // Rows take 64 to 70 characters: room for most images in one step, with little to spare.
  size_t rows = 0;
  for (const auto& side : disk.Side)
    for (const auto& track : side->Track) rows += track->Sector.size() + 1;
  out.Reserve(std::min<size_t>(2048 + rows * 72, Sink ? 2 * JsonSinkThreshold : SIZE_MAX));

  out.Put(",\"loaded\":true,\"image\":");
  out.PutRows(ImageDetailRows(image));
  out.Put(",\"specification\":");
  if (HasSpecificationNode(image))
    out.PutRows(SpecificationDetailRows(image.Disk().Specification()));
  else
    out.Put("null");
  out.Put(",\"messages\":[");
  for (size_t i = 0; i < image.Messages.size(); ++i) {
    if (i) out.Put(',');
    out.PutModelText(image.Messages[i]);
  }
  out.Put("],\"sides\":[");
  for (size_t s = 0; s < disk.Side.size(); ++s) {
    const TDSKSide& side = *disk.Side[s];
    out.Put(s ? ",[" : "[");
    for (size_t t = 0; t < side.Track.size(); ++t) {
      const TDSKTrack& track = *side.Track[t];
      out.Put(t ? ",{\"row\":" : "{\"row\":");
      out.PutTrackRow(track);
      out.Put(",\"sectors\":[");
      for (size_t k = 0; k < track.Sector.size(); ++k) {
        if (k) out.Put(',');
        out.PutSectorRow(*track.Sector[k]);
      }
      out.Put("]}");
      out.Drain(Sink, JsonSinkThreshold);
    }
    out.Put(']');
  }
  out.Put(']');
  PutFluxDecode(out, image);
  out.Put('}');
}

}  // namespace cli
