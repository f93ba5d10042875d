// AMSDOS and +3DOS file headers.

#include "FileHeaders.h"

#include <algorithm>
#include <string_view>

#include "Utils.h"

namespace quilvane {

namespace {

// The signature is nine bytes, eight letters and 0x1A, so the issue number follows it at offset 9.
constexpr std::string_view Plus3Signature = "PLUS3DOS\x1A";

// AMSDOS field offsets.
constexpr size_t AmsUser = 0, AmsName = 1, AmsType = 18, AmsLoad = 21, AmsLength = 24, AmsExec = 26, AmsReal = 64,
                 AmsChecksum = 67;
// +3DOS field offsets.
constexpr size_t P3Issue = 9, P3Version = 10, P3FileLength = 11, P3Type = 15, P3DataLength = 16, P3Param1 = 18,
                 P3Param2 = 20, P3Checksum = 127;

// Low byte first, whatever the machine's own order: bytes 34 12 give 0x1234. None of these readers
// checks bounds, so the caller must have tested the length.
uint16_t LE16(std::span<const uint8_t> B, size_t At) { return static_cast<uint16_t>(B[At] | (B[At + 1] << 8)); }
uint32_t LE24(std::span<const uint8_t> B, size_t At) { return B[At] | (B[At + 1] << 8) | (uint32_t{B[At + 2]} << 16); }
// The top byte is widened before the shift; as a plain int, a value of 0x80 or more would reach
// the sign bit.
uint32_t LE32(std::span<const uint8_t> B, size_t At) { return LE24(B, At) | (uint32_t{B[At + 3]} << 24); }
void Put16(uint8_t* B, uint16_t V) {
  B[0] = static_cast<uint8_t>(V);
  B[1] = static_cast<uint8_t>(V >> 8);
}

// Sums bytes 0 to 66, stopping before the checksum's own field. The total is at most 67 * 255 =
// 17085, so the cast to 16 bits loses nothing.
uint16_t AmsdosSum(std::span<const uint8_t> B) {
  uint32_t sum = 0;
  for (size_t i = 0; i < AmsChecksum; ++i) sum += B[i];
  return static_cast<uint16_t>(sum);
}

// Sums the first 127 bytes and keeps the low eight bits: a total of 0x1234 gives 0x34.
uint8_t Plus3Sum(std::span<const uint8_t> B) {
  uint32_t sum = 0;
  for (size_t i = 0; i < P3Checksum; ++i) sum += B[i];
  return static_cast<uint8_t>(sum);
}

bool HasPlus3Signature(std::span<const uint8_t> B) {
  return std::equal(Plus3Signature.begin(), Plus3Signature.end(), B.begin());
}

// Zero bytes pass the bare sum, so an all-zero record is data, not a header.
bool AllZero(std::span<const uint8_t> B) {
  // Looks only at the 67 summed bytes, so the stored checksum plays no part in the answer.
  return std::all_of(B.begin(), B.begin() + AmsChecksum, [](uint8_t b) { return b == 0; });
}

// What AMSDOS itself writes: a user number, a printable name and type, and zeros where the
// tape fields would be. Used only to tell a damaged header from data.
bool LooksLikeAmsdos(std::span<const uint8_t> B) {
  if (B[AmsUser] > 15) return false;
  for (size_t i = AmsName; i < AmsName + 8; ++i)
    if (B[i] < 0x20 || B[i] > 0x7E) return false;
  for (size_t i = 12; i < 18; ++i)
    if (B[i] != 0) return false;
  return true;
}

}  // namespace

std::string TFileHeader::TypeName() const {
  if (Kind == fhPlus3dos) {
    static constexpr const char* Names[] = {"Program", "Number array", "Character array", "Code"};
    return Type < 4 ? Names[Type] : "Type " + StrInt(Type);
  }
  if (Kind != fhAmsdos) return "";
  static constexpr const char* Contents[] = {"BASIC", "Binary", "Screen", "ASCII"};
  // Bits 1 to 3 select the contents and bit 0 marks protection: 0x03 gives "Protected Binary", and
  // 0x16 gives index 3, "ASCII".
  const int contents = (Type >> 1) & 0x07;
  std::string name = contents < 4 ? Contents[contents] : "Type " + StrHex(Type);
  if (Type & 0x01) name = "Protected " + name;
  return name;
}

std::string TFileHeader::LoadText() const {
  if (Kind == fhAmsdos) return Format("%04X", Load);
  if (Kind != fhPlus3dos) return "";
  if (Type == Plus3Code) return Format("%04X", Load);
  // A line number of 32768 or more means no auto-start, so the column stays empty.
  if (Type == Plus3Program && Load < 32768) return "LINE " + StrInt(Load);
  return "";
}

std::string TFileHeader::ExecText() const { return Kind == fhAmsdos ? Format("%04X", Exec) : ""; }

TFileHeader ReadFileHeader(std::span<const uint8_t> B) {
  TFileHeader header;
  // This one test keeps every fixed offset used below in range.
  if (B.size() < FileHeaderSize) return header;
  // The signature settles the kind: if its checksum then fails, the record is not tried as AMSDOS.
  if (HasPlus3Signature(B)) {
    if (Plus3Sum(B) != B[P3Checksum]) return header;
    header.Kind = fhPlus3dos;
    header.Type = B[P3Type];
    header.Load = LE16(B, P3Param1);
    header.Exec = LE16(B, P3Param2);
    // The 32-bit file length holds files past 64K; it counts the header too.
    const uint32_t total = LE32(B, P3FileLength);
    // A total of 1128 gives 1000 data bytes. A total below 128 would wrap round in the
    // subtraction, so the 16-bit length is used instead.
    header.Length = total >= FileHeaderSize ? total - FileHeaderSize : LE16(B, P3DataLength);
    return header;
  }
  if (AllZero(B) || AmsdosSum(B) != LE16(B, AmsChecksum)) return header;
  header.Kind = fhAmsdos;
  header.Type = B[AmsType];
  header.Load = LE16(B, AmsLoad);
  header.Exec = LE16(B, AmsExec);
  // The 24-bit real length goes past 64K; older writers leave it zero.
  const uint32_t real = LE24(B, AmsReal);
  // For 70000 data bytes the 16-bit field can hold only 4464, so the real length is preferred.
  header.Length = real ? real : LE16(B, AmsLength);
  return header;
}

TFileHeaderKind BadHeaderChecksum(std::span<const uint8_t> B) {
  if (B.size() < FileHeaderSize) return fhNone;
  // The signature alone is evidence enough of a damaged +3DOS header; AMSDOS has none, so its
  // layout is examined below.
  if (HasPlus3Signature(B)) return Plus3Sum(B) != B[P3Checksum] ? fhPlus3dos : fhNone;
  if (AllZero(B) || AmsdosSum(B) == LE16(B, AmsChecksum)) return fhNone;
  return LooksLikeAmsdos(B) ? fhAmsdos : fhNone;
}

std::array<uint8_t, FileHeaderSize> BuildAmsdosHeader(uint8_t User, std::span<const uint8_t, 11> Name, uint8_t Type,
                                                      uint16_t Load, uint16_t Exec, uint32_t Length) {
  // Starting from zeros leaves the fields not set here at zero, including bytes 12 to 17, which
  // LooksLikeAmsdos requires.
  std::array<uint8_t, FileHeaderSize> h{};
  h[AmsUser] = User;
  std::copy(Name.begin(), Name.end(), h.begin() + AmsName);
  h[AmsType] = Type;
  Put16(&h[AmsLoad], Load);
  Put16(&h[AmsLength], static_cast<uint16_t>(Length));
  Put16(&h[AmsExec], Exec);
  // The low 24 bits go here, low byte first, so Length must stay below 16777216 to be read back
  // whole.
  h[AmsReal] = static_cast<uint8_t>(Length);
  h[AmsReal + 1] = static_cast<uint8_t>(Length >> 8);
  h[AmsReal + 2] = static_cast<uint8_t>(Length >> 16);
  // Must come after every field it sums; a later change to bytes 0 to 66 would make ReadFileHeader
  // reject the header.
  Put16(&h[AmsChecksum], AmsdosSum(h));
  return h;
}

std::array<uint8_t, FileHeaderSize> BuildPlus3Header(uint8_t Type, uint16_t Param1, uint16_t Param2, uint32_t Length) {
  std::array<uint8_t, FileHeaderSize> h{};
  std::copy(Plus3Signature.begin(), Plus3Signature.end(), h.begin());
  h[P3Issue] = 1;
  h[P3Version] = 0;
  const uint32_t total = Length + FileHeaderSize;
  // Low byte first, header included: 1000 data bytes make 1128, stored as 68 04 00 00 in hex.
  for (int i = 0; i < 4; ++i) h[P3FileLength + i] = static_cast<uint8_t>(total >> (8 * i));
  h[P3Type] = Type;
  Put16(&h[P3DataLength], static_cast<uint16_t>(Length));
  Put16(&h[P3Param1], Param1);
  Put16(&h[P3Param2], Param2);
  // Comes last because the sum covers the signature and all the fields set above.
  h[P3Checksum] = Plus3Sum(h);
  return h;
}

}  // namespace quilvane
