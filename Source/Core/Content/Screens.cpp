// Screen dumps as RGBA pictures: the CPC's 16 KB firmware layout in modes 0-2, the
// Spectrum's SCREEN$ and the SAM's four modes.

#include <algorithm>
#include <cstring>

#include "Content.h"
#include "Utils.h"

namespace quilvane {
namespace {

void Put(TPicture& P, int X, int Y, uint32_t Rgb) {
  uint8_t* p = &P.Rgba[(static_cast<size_t>(Y) * P.Width + X) * 4];
  p[0] = static_cast<uint8_t>(Rgb >> 16);
  p[1] = static_cast<uint8_t>(Rgb >> 8);
  p[2] = static_cast<uint8_t>(Rgb);
  p[3] = 0xFF;
}

TPicture Blank(int Width, int Height) {
  TPicture p;
  p.Width = Width;
  p.Height = Height;
  p.Rgba.assign(static_cast<size_t>(Width) * Height * 4, 0);
  for (size_t i = 3; i < p.Rgba.size(); i += 4) p.Rgba[i] = 0xFF;
  return p;
}

// The pen of pixel P (from the left) of a CPC screen byte.
int CpcPen(uint8_t B, int Mode, int P) {
  auto bit = [B](int N) { return (B >> N) & 1; };
  switch (Mode) {
    case 0:
      return P == 0 ? bit(7) | bit(3) << 1 | bit(5) << 2 | bit(1) << 3
                    : bit(6) | bit(2) << 1 | bit(4) << 2 | bit(0) << 3;
    case 1:
      return bit(7 - P) | bit(3 - P) << 1;
    default:
      return bit(7 - P);
  }
}

// Spectrum colour c (G R B) at normal or bright level.
uint32_t SpectrumColour(int C, bool Bright) {
  const uint32_t level = Bright ? 0xFF : 0xD7;
  return ((C & 2) ? level << 16 : 0) | ((C & 4) ? level << 8 : 0) | ((C & 1) ? level : 0);
}

// A SAM palette byte: bits 6-4 G R B (high), bit 3 bright, bits 2-0 G R B (low).
uint32_t SamColour(uint8_t V) {
  auto gun = [V](int High, int Low) {
    const int level = ((V >> High) & 1) * 2 + ((V >> Low) & 1);
    const int bright = (V >> 3) & 1;
    return static_cast<uint32_t>(std::min(255, (level * 2 + bright) * 255 / 7));
  };
  return gun(5, 1) << 16 | gun(6, 2) << 8 | gun(4, 0);
}

// The ROM's initial SAM palette: the Spectrum's 16 colours, as palette bytes (normal
// colours on the high G R B bits with bright, bright ones on all bits).
uint8_t SamInitialPalette(int Pen) {
  const int c = Pen & 7;  // G R B
  const uint8_t high = static_cast<uint8_t>(c << 4 | 0x08);
  return Pen < 8 ? high : static_cast<uint8_t>(high | c);
}

void SpectrumLayout(TPicture& P, std::span<const uint8_t> B, bool Sam) {
  // The 16 colours (8 normal, 8 bright) as RGBA words.
  std::array<uint32_t, 16> colour{};
  for (int c = 0; c < 16; ++c) {
    const uint32_t v = Sam ? SamColour(SamInitialPalette(c)) : SpectrumColour(c & 7, c >= 8);
    const uint8_t rgba[4] = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v),
                             0xFF};
    std::memcpy(&colour[static_cast<size_t>(c)], rgba, 4);
  }
  for (int y = 0; y < 192; ++y) {
    uint32_t row[256];
    for (int xb = 0; xb < 32; ++xb) {
      const size_t offset = static_cast<size_t>(((y & 0xC0) << 5) | ((y & 0x07) << 8) | ((y & 0x38) << 2) | xb);
      const size_t attrAt = 0x1800 + static_cast<size_t>(y / 8) * 32 + static_cast<size_t>(xb);
      const uint8_t bits = offset < B.size() ? B[offset] : 0;
      const uint8_t attr = attrAt < B.size() ? B[attrAt] : 0x38;
      const size_t bright = (attr & 0x40) ? 8 : 0;
      const uint32_t ink = colour[(attr & 7) + bright], paper = colour[((attr >> 3) & 7) + bright];
      for (int i = 0; i < 8; ++i) row[xb * 8 + i] = (bits >> (7 - i)) & 1 ? ink : paper;
    }
    std::memcpy(P.Rgba.data() + static_cast<size_t>(y) * 256 * 4, row, sizeof row);
  }
}

}  // namespace

std::array<uint8_t, 4> TPicture::Pixel(int X, int Y) const {
  const uint8_t* p = &Rgba[(static_cast<size_t>(Y) * Width + X) * 4];
  return {p[0], p[1], p[2], p[3]};
}

uint32_t CpcFirmwareColour(int N) {
  if (N < 0 || N > 26) return 0;
  static const uint32_t level[] = {0x00, 0x80, 0xFF};
  const int g = N / 9, r = (N / 3) % 3, b = N % 3;
  return level[r] << 16 | level[g] << 8 | level[b];
}

const std::array<uint8_t, 16>& CpcDefaultInks() {
  // Pens 14 and 15 flash between two colours at power-on; the first is drawn.
  static const std::array<uint8_t, 16> inks = {1, 24, 20, 6, 26, 0, 2, 8, 10, 12, 14, 16, 18, 22, 1, 16};
  return inks;
}

TPicture RenderCpcScreen(std::span<const uint8_t> Bytes, int Mode, std::span<const uint8_t> Inks) {
  if (Mode < 0 || Mode > 2) Mode = 1;
  const int pixels = Mode == 0 ? 2 : Mode == 1 ? 4 : 8;
  TPicture p;
  p.Width = 80 * pixels;
  p.Height = 200;
  p.Rgba.resize(static_cast<size_t>(p.Width) * p.Height * 4);  // every byte is written below
  std::array<uint32_t, 16> rgb{};
  for (size_t pen = 0; pen < 16; ++pen)
    rgb[pen] = CpcFirmwareColour(pen < Inks.size() ? Inks[pen] : CpcDefaultInks()[pen]);
  if (Bytes.size() < 16384)
    p.Notes.push_back("the file holds " + Counted(static_cast<long long>(Bytes.size()), "byte", "bytes") +
                      " of the screen's 16384; the rest is drawn in pen 0");
  if (Bytes.size() > 16384)
    p.Notes.push_back(Counted(static_cast<long long>(Bytes.size() - 16384), "byte after the screen is",
                              "bytes after the screen are") +
                      " not shown");
  // Every byte value's pixels once, as RGBA words; then each byte is one copy.
  std::array<std::array<uint32_t, 8>, 256> pixelsOf{};
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < pixels; ++i) {
      const uint32_t c = rgb[static_cast<size_t>(CpcPen(static_cast<uint8_t>(b), Mode, i))];
      const uint8_t rgba[4] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                               0xFF};
      std::memcpy(&pixelsOf[static_cast<size_t>(b)][static_cast<size_t>(i)], rgba, 4);
    }
  const size_t rowBytes = static_cast<size_t>(p.Width) * 4, span = static_cast<size_t>(pixels) * 4;
  for (int y = 0; y < 200; ++y) {
    uint8_t* row = p.Rgba.data() + static_cast<size_t>(y) * rowBytes;
    const size_t line = static_cast<size_t>((y / 8) * 80 + (y % 8) * 2048);
    for (size_t x = 0; x < 80; ++x) {
      const uint8_t b = line + x < Bytes.size() ? Bytes[line + x] : 0;
      std::memcpy(row + x * span, pixelsOf[b].data(), span);
    }
  }
  return p;
}

namespace {

// How much more often neighbouring pixels of a line share their pen, read in Mode, than
// pens of that many colours would by chance: near 1 for flat areas, near 0 for noise.
double Coherence(std::span<const uint8_t> Bytes, int Mode) {
  const int perByte = Mode == 0 ? 2 : Mode == 1 ? 4 : 8;
  const double chance = Mode == 0 ? 1.0 / 16 : Mode == 1 ? 1.0 / 4 : 1.0 / 2;
  size_t same = 0, pairs = 0;
  for (int y = 0; y < 200; ++y) {
    const size_t line = static_cast<size_t>((y / 8) * 80 + (y % 8) * 2048);
    int last = -1;
    for (size_t x = 0; x < 80 && line + x < Bytes.size(); ++x)
      for (int p = 0; p < perByte; ++p) {
        const int pen = CpcPen(Bytes[line + x], Mode, p);
        if (last >= 0) {
          ++pairs;
          same += pen == last;
        }
        last = pen;
      }
  }
  if (pairs == 0) return 0;
  return (static_cast<double>(same) / static_cast<double>(pairs) - chance) / (1 - chance);
}

}  // namespace

int GuessCpcMode(std::span<const uint8_t> Bytes) {
  // Mode 2 art uses single pixels; mode 0 art repeats each pixel's two bit planes. Count
  // bytes whose mode-0 pixels pair up against bytes whose mode-1 pixels do.
  size_t mode0Pairs = 0, mode1Pairs = 0, used = 0;
  for (size_t i = 0; i < std::min<size_t>(Bytes.size(), 16384); ++i) {
    const uint8_t b = Bytes[i];
    if (b == 0 || b == 0xFF) continue;
    ++used;
    if (CpcPen(b, 0, 0) == CpcPen(b, 0, 1)) ++mode0Pairs;
    if (CpcPen(b, 1, 0) == CpcPen(b, 1, 1) && CpcPen(b, 1, 2) == CpcPen(b, 1, 3)) ++mode1Pairs;
  }
  if (used == 0) return 1;
  if (mode1Pairs * 10 >= used * 7) return 0;  // a mode 0 picture's bytes pair up in mode 1 too
  // Detailed mode 0 art pairs up less, but read in mode 1 its areas turn to stripes: it
  // is flatter in mode 0. Mode 1 art read in mode 0 keeps its areas but doubles the share
  // of pairs that cross an edge, so it is flatter in mode 1; code is flat in neither.
  const double flat0 = Coherence(Bytes, 0);
  if (flat0 > 0.3 && flat0 > Coherence(Bytes, 1)) return 0;
  return 1;
}

TPicture RenderSpectrumScreen(std::span<const uint8_t> Bytes) {
  TPicture p;
  p.Width = 256;
  p.Height = 192;
  p.Rgba.resize(256 * 192 * 4);  // every pixel is written
  if (Bytes.size() < 6912)
    p.Notes.push_back("the file holds " + Counted(static_cast<long long>(Bytes.size()), "byte", "bytes") +
                      " of the screen's 6912; the rest is drawn blank");
  bool flash = false;
  for (size_t i = 0x1800; i < std::min<size_t>(Bytes.size(), 6912); ++i) flash = flash || (Bytes[i] & 0x80);
  if (flash) p.Notes.push_back("flashing cells are drawn steady, in their ink and paper");
  SpectrumLayout(p, Bytes, false);
  return p;
}

TPicture RenderSamScreen(std::span<const uint8_t> Bytes, int Mode) {
  if (Mode == 1) {
    TPicture p = Blank(256, 192);
    SpectrumLayout(p, Bytes, true);
    return p;
  }
  TPicture p = Blank(Mode == 3 ? 512 : 256, 192);
  auto at = [&](size_t I) -> uint8_t { return I < Bytes.size() ? Bytes[I] : 0; };
  const size_t need = Mode == 2 ? 0x2000 + 6144 : 24576;
  if (Bytes.size() < need)
    p.Notes.push_back(Format("the file holds %s of the mode %d screen's %zu",
                             Counted(static_cast<long long>(Bytes.size()), "byte", "bytes").c_str(), Mode, need));
  for (int y = 0; y < 192; ++y) {
    if (Mode == 2) {
      for (int xb = 0; xb < 32; ++xb) {
        const uint8_t bits = at(static_cast<size_t>(y) * 32 + xb), attr = at(0x2000 + static_cast<size_t>(y) * 32 + xb);
        const int bright = (attr & 0x40) ? 8 : 0;
        for (int i = 0; i < 8; ++i) {
          const int c = ((bits >> (7 - i)) & 1) ? (attr & 7) : ((attr >> 3) & 7);
          Put(p, xb * 8 + i, y, SamColour(SamInitialPalette(c + bright)));
        }
      }
    } else if (Mode == 3) {
      static const uint8_t mode3[] = {0x00, 0x11, 0x22, 0x7F};  // black, blue, red, white
      for (int xb = 0; xb < 128; ++xb) {
        const uint8_t b = at(static_cast<size_t>(y) * 128 + xb);
        for (int i = 0; i < 4; ++i) Put(p, xb * 4 + i, y, SamColour(mode3[(b >> (6 - 2 * i)) & 3]));
      }
    } else {
      for (int xb = 0; xb < 128; ++xb) {
        const uint8_t b = at(static_cast<size_t>(y) * 128 + xb);
        Put(p, xb * 2, y, SamColour(SamInitialPalette(b >> 4)));
        Put(p, xb * 2 + 1, y, SamColour(SamInitialPalette(b & 15)));
      }
    }
  }
  p.Notes.push_back("drawn with the ROM's initial palette: the file's own palette is not read");
  return p;
}

TPicture ScalePicture(const TPicture& P, int Width, int Height) {
  TPicture out = Blank(Width, Height);
  out.Notes = P.Notes;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      const int sx = x * P.Width / Width, sy = y * P.Height / Height;
      std::copy_n(&P.Rgba[(static_cast<size_t>(sy) * P.Width + sx) * 4], 4,
                  &out.Rgba[(static_cast<size_t>(y) * Width + x) * 4]);
    }
  return out;
}

}  // namespace quilvane
