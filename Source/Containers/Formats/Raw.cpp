// Raw sector images (.img, .raw, .mgt): nothing but the sectors, so the geometry comes
// from the file's size and contents, or from the caller.

#include <algorithm>
#include <stdexcept>

#include "Format.h"
#include "SectorGrid.h"
#include "UniformImage.h"
#include "Utils.h"

namespace quilvane {

namespace {

constexpr TRawFormat RawFormatList[] = {
    {"mgt800", "Raw (MGT)", 2, 80, 10, 512, 1, roAlternate},
    {"mgt800-img", "Raw (MGT, side by side)", 2, 80, 10, 512, 1, roSideMajor},
    {"pcw720", "Raw (PCW/+3 720K)", 2, 80, 9, 512, 1, roAlternate},
    {"pcw180", "Raw (PCW/+3 180K)", 1, 40, 9, 512, 1, roAlternate},
    {"cpcdata", "Raw (CPC data)", 1, 40, 9, 512, 0xC1, roAlternate},
    {"cpcsys", "Raw (CPC system)", 1, 40, 9, 512, 0x41, roAlternate},
    {"pcw200", "Raw (PCW 200K)", 1, 40, 10, 512, 1, roAlternate},
    {"ibm160", "Raw (160K)", 1, 40, 8, 512, 1, roAlternate},
    {"ibm320", "Raw (320K)", 2, 40, 8, 512, 1, roAlternate},
    {"ibm360", "Raw (360K)", 2, 40, 9, 512, 1, roAlternate},
};
enum : int { rfMGT, rfMGTImg, rfPCW720, rfPCW180, rfCPCData, rfCPCSystem, rfPCW200, rfIBM160, rfIBM320, rfIBM360 };

}  // namespace

std::span<const TRawFormat> RawFormats() { return RawFormatList; }

int FindRawFormat(const std::string& Name) {
  const std::string name = formats::Lower(Name);
  for (size_t i = 0; i < std::size(RawFormatList); ++i)
    if (name == RawFormatList[i].Name || name == std::to_string(i)) return static_cast<int>(i);
  return -1;
}

namespace formats {

namespace {

// A CP/M directory's first entries: user 0-15 with printable names, or erased.
bool LooksLikeDirectory(std::span<const uint8_t> Bytes, size_t Offset) {
  if (Offset + 128 > Bytes.size()) return false;
  bool used = false;
  for (size_t e = 0; e < 4; ++e) {
    const uint8_t* entry = Bytes.data() + Offset + e * 32;
    if (entry[0] == 0xE5) continue;
    if (entry[0] > 15) return false;
    for (size_t i = 1; i < 12; ++i) {
      const uint8_t c = entry[i] & 0x7F;
      if (c < 0x20 || c > 0x7E) return false;
    }
    used = true;
  }
  return used;
}

// Which 180K layout: a +3/PCW disk starts with its specification (or E5 when formatted
// without one), a CPC data disk with its directory, a CPC system disk has it on track 2.
int Choose180K(std::span<const uint8_t> Bytes) {
  const uint8_t* b = Bytes.data();
  if (std::all_of(b, b + 10, [](uint8_t x) { return x == 0xE5; })) return rfPCW180;
  if ((b[0] == 0 || b[0] == 3) && (b[1] & 3) <= 2 && b[2] >= 40 && b[2] <= 83 && b[3] >= 8 && b[3] <= 18 && b[4] == 2)
    return rfPCW180;
  if (LooksLikeDirectory(Bytes, 0)) return rfCPCData;
  if (LooksLikeDirectory(Bytes, 2 * 9 * 512)) return rfCPCSystem;
  return rfPCW180;
}

// An 819200-byte image in MGT's own order unless the first file's chain only makes sense
// with side 0 stored first.
int ChooseMGT(std::span<const uint8_t> Bytes) {
  auto chainAt = [&](size_t Offset) { return Bytes[Offset] == 4 && Bytes[Offset + 1] == 2; };
  if (chainAt(4 * 2 * 5120 + 510)) return rfMGT;
  if (chainAt(4 * 5120 + 510)) return rfMGTImg;
  return rfMGT;
}

// The raw geometries whose files have Size bytes.
size_t GeometriesOfSize(int64_t Size) {
  return static_cast<size_t>(std::count_if(std::begin(RawFormatList), std::end(RawFormatList),
                                           [&](const TRawFormat& F) { return int64_t(F.Bytes()) == Size; }));
}

// The geometry a file of this size and content has; the size alone decides but for the
// sizes two layouts share, which the contents tell apart. -1 when the size leaves it open.
int RawFormatOf(std::span<const uint8_t> Bytes) {
  switch (Bytes.size()) {
    case 819200:
      return ChooseMGT(Bytes);
    case 737280:
      return rfPCW720;
    case 184320:
      return Choose180K(Bytes);
    case 204800:
      return rfPCW200;
    case 163840:
      return rfIBM160;
    default:
      return -1;  // 40 tracks on two sides or 80 on one
  }
}

std::string RawFormatNames() {
  std::string names;
  for (const TRawFormat& f : RawFormatList) names += std::string(names.empty() ? "" : ", ") + f.Name;
  return names;
}

// The raw formats other than Chosen whose files have Size bytes.
std::vector<std::string> OtherRawFormats(size_t Size, int Chosen) {
  std::vector<std::string> names;
  for (const TRawFormat& other : RawFormatList)
    if (&other != &RawFormatList[Chosen] && other.Bytes() == Size) names.push_back(other.Name);
  return names;
}

// A raw file records no geometry: which one its size (and contents) chose, and the others
// that fit the same size.
std::string RawGuessNote(int Chosen, const std::vector<std::string>& Others) {
  const TRawFormat& f = RawFormatList[Chosen];
  std::string note = Format(
      "A raw image records no geometry; read by its size as %s: %s of %d tracks of %d sectors of %d bytes, IDs "
      "%d-%d",
      f.Name, Counted(f.Sides, "side", "sides").c_str(), f.Tracks, f.Sectors, f.SectorSize, f.FirstID,
      f.FirstID + f.Sectors - 1);
  for (size_t i = 0; i < Others.size(); ++i) note += (i == 0 ? "; the same size also fits " : ", ") + Others[i];
  return note + ".";
}

std::unique_ptr<TDSKImage> ReadRaw(std::span<const uint8_t> Bytes, const TRawFormat& F) {
  TUniformGeometry g;
  g.Sides = F.Sides;
  g.Tracks = F.Tracks;
  g.Sectors = F.Sectors;
  g.SectorSize = F.SectorSize;
  g.FirstID = F.FirstID;
  g.Order = F.Order == roAlternate ? toAlternate : toSideAfterSide;
  g.Declared = true;
  auto image = MakeUniformImage(g, Bytes);
  image->ContainerName = F.Label;
  return image;
}

// A raw file is known by its size alone, the weakest sign there is.
TIdentify Identify(std::span<const uint8_t>, int64_t Size) {
  return GeometriesOfSize(Size) ? TIdentify::Perhaps(1) : TIdentify::No();
}

TContainerLoad Read(std::span<const uint8_t> Bytes, const TReadContext& Context) {
  if (std::string refused = RawSizeRefusal(static_cast<int64_t>(Bytes.size()), Context.Options); !refused.empty())
    return Failed(std::move(refused));
  int format = Context.Options.RawFormat;
  if (format < 0) {
    format = RawFormatOf(Bytes);
    if (format < 0) {
      TContainerLoad load =
          Failed(Format("A raw image of %d bytes can have more than one geometry; choose its format (%s).",
                        static_cast<int>(Bytes.size()), RawFormatNames().c_str()));
      load.NeedsRawFormat = true;
      return load;
    }
  }
  std::vector<std::string> notes, others;
  if (Context.Options.RawFormat < 0) {
    others = OtherRawFormats(Bytes.size(), format);
    notes.push_back(RawGuessNote(format, others));
  }
  TContainerLoad load;
  AddImage(load, Context.Name, ReadRaw(Bytes, RawFormatList[format]), Bytes.size(), std::move(notes));
  load.Images.back().OtherRawFormats = std::move(others);
  return load;
}

std::string RawRefusal(const TGeometry& G) {
  std::vector<std::string> shapes;
  for (const TRawFormat& f : RawFormats()) {
    const std::string shape = Format("%d x %d x %d", f.Sides, f.Sectors, f.SectorSize);
    if (std::find(shapes.begin(), shapes.end(), shape) == shapes.end()) shapes.push_back(shape);
  }
  std::string known;
  for (size_t i = 0; i < shapes.size(); ++i)
    known += (i == 0 ? "" : i + 1 == shapes.size() ? " or " : ", ") + shapes[i];
  return Format(
      "No raw geometry holds %s of %s of %d bytes, so a raw file of this disk could not be read "
      "back (raw geometries are sides x sectors x bytes: %s). Save it as DSK, SAD or IMD instead.",
      Counted(G.Sides, "side", "sides").c_str(), Counted(G.Sectors, "sector", "sectors").c_str(),
      static_cast<int>(G.Size), known.c_str());
}

std::string Refusal(const TDSKImage& Image, TContainerTarget) {
  if (!HasFormattedTrack(Image)) return NoFormattedTrack;
  const TGeometry g = RawGeometryOf(Image);
  return g.Raw ? "" : RawRefusal(g);
}

std::vector<TLoss> Losses(const TDSKImage& Image, TContainerTarget Target) {
  TLosses losses;
  SectorFileLosses(Image, Target, losses);
  return losses.Lines("a raw image", false);
}

void Write(const TDSKImage& Image, TContainerTarget, TByteSink& Sink) {
  const TGeometry g = RawGeometryOf(Image);
  if (!g.Raw) throw std::runtime_error(RawRefusal(g));
  std::vector<uint8_t> out;
  out.reserve(g.Raw->Bytes());
  for (size_t t = 0; t < g.Tracks; ++t)
    for (size_t s = 0; s < g.Sides; ++s) PutTrack(out, TrackAt(Image.Disk(), s, t), g);
  Sink.Write(out.data(), out.size());
}

// The geometry the file was written in, so the IDs read back as the disk has them.
TContainerOptions ReadBack(const TDSKImage& Image) {
  TContainerOptions options;
  options.RawFormat = static_cast<int>(RawGeometryOf(Image).Raw - RawFormatList);
  return options;
}

constexpr const char* Extensions[] = {".img", ".raw", ".mgt"};
constexpr TFormatTarget Targets[] = {{ctRaw, "raw", "mgt img", "Raw"}};

}  // namespace

std::string RawSizeRefusal(int64_t Size, const TContainerOptions& Options) {
  const std::string size = std::to_string(Size);
  if (Options.RawFormat >= 0) {
    if (static_cast<size_t>(Options.RawFormat) >= std::size(RawFormatList)) return "No such raw image format.";
    const TRawFormat& f = RawFormatList[Options.RawFormat];
    if (Size == static_cast<int64_t>(f.Bytes())) return "";
    return Format("The file holds %s bytes, but a %s image holds %d.", size.c_str(), f.Name,
                  static_cast<int>(f.Bytes()));
  }
  if (GeometriesOfSize(Size)) return "";
  return Format("A raw image of %s bytes matches no known geometry; choose its format (%s).", size.c_str(),
                RawFormatNames().c_str());
}

bool NamedRaw(const std::string& Name) {
  const std::string ext = Extension(Name);
  return ext == ".cpm" || std::find(std::begin(Extensions), std::end(Extensions), ext) != std::end(Extensions);
}

const TFormat RawFormat = {
    .Info = {"raw", "Raw sectors (MGT, IMG)", Extensions, Targets, false},
    .Identify = Identify,
    .Read = Read,
    .Refusal = Refusal,
    .Losses = Losses,
    .Write = Write,
    .ReadBack = ReadBack,
};

}  // namespace formats

}  // namespace quilvane
