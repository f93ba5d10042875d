// Z80 instructions decoded by the octal fields of each opcode (x = bits 7-6, y = 5-3,
// z = 2-0), with the CB, ED, DD, FD, DDCB and FDCB prefixes. The text follows z80dasm's
// conventions (lower case, 0NNh numbers, no space after commas), except that relative
// jumps name their target address and undocumented forms are written inline.

#include <algorithm>
#include <cstdio>

#include "Content.h"
#include "Utils.h"

namespace quilvane {
namespace {

// Turns raw bytes into a Z80 listing. DisassembleZ80 walks the buffer and passes what is left to
// DecodeZ80, which builds a fresh TDecoder for one instruction and advances by its Length. Inside
// it, Decode sorts out the prefix and hands over to Main, CB, ED or IndexedCB, which fetch operand
// bytes through Next in the order they are stored. An index prefix sets FIndex before Main runs,
// and FUsedIndex then tells Decode whether the prefix had any effect. When the bytes run out, an
// exception unwinds to Run, which returns them as data.
const char* const R8[] = {"b", "c", "d", "e", "h", "l", "(hl)", "a"};
const char* const RpNames[] = {"bc", "de", "hl", "sp"};
const char* const Rp2Names[] = {"bc", "de", "hl", "af"};
const char* const Cc[] = {"nz", "z", "nc", "c", "po", "pe", "p", "m"};
const char* const Alu[] = {"add a,", "adc a,", "sub ", "sbc a,", "and ", "xor ", "or ", "cp "};
const char* const Rot[] = {"rlc", "rrc", "rl", "rr", "sla", "sra", "sll", "srl"};
const char* const Im[] = {"0", "0", "1", "2", "0", "0", "1", "2"};
// Rows follow y - 4 and columns follow z. ED B0 has y = 6 and z = 0, so Block[2][0] gives ldir.
const char* const Block[4][4] = {{"ldi", "cpi", "ini", "outi"},
                                 {"ldd", "cpd", "ind", "outd"},
                                 {"ldir", "cpir", "inir", "otir"},
                                 {"lddr", "cpdr", "indr", "otdr"}};

// The leading zero keeps a value such as 0ffh from reading as a name, since an assembler expects a
// number to start with a digit.
std::string H8(unsigned V) {
  char b[16];
  std::snprintf(b, sizeof b, "0%02xh", V & 0xFF);
  return b;
}
std::string H16(unsigned V) {
  char b[16];
  std::snprintf(b, sizeof b, "0%04xh", V & 0xFFFF);
  return b;
}
// Targets below 10 print as plain decimal (0 and 8). The others, 10h to 38h, already start with a
// digit and take no leading zero.
std::string Rst(unsigned V) {
  if (V < 10) return std::to_string(V);
  char b[16];
  std::snprintf(b, sizeof b, "%02xh", V);
  return b;
}

struct TOverrun {};

// Good for one instruction: the position and flags start from their initial values and are not
// reset, so a second Run would carry on from the old state. It holds a view of the bytes, which
// must outlive it.
class TDecoder {
 public:
  TDecoder(std::span<const uint8_t> Bytes, uint16_t Address) : FBytes(Bytes), FAddress(Address) {}

  TZ80Instruction Run() {
    TZ80Instruction out;
    out.Address = FAddress;
    try {
      // Decode has to run first, because it sets the position and the flags that the next lines
      // copy.
      out.Text = Decode();
      out.Length = static_cast<uint8_t>(FPos);
      out.Data = FData;
      out.Undocumented = FUndocumented;
    } catch (const TOverrun&) {
      // The instruction would run past the end: what is left is data.
      out = DataBytes(FBytes.size());
    }
    return out;
  }

 private:
  std::span<const uint8_t> FBytes;
  uint16_t FAddress;
  size_t FPos = 0;
  int FIndex = 0;  // 0 hl, 1 ix, 2 iy
  // FUsedIndex is set wherever ix or iy replaces hl in the text. If it is still false after Main,
  // Decode rejects the prefix.
  bool FUsedIndex = false, FData = false, FUndocumented = false;
  // The displacement is fetched once. IndexedCB sets this flag itself because there the
  // displacement comes before the opcode.
  bool FHaveDisp = false;
  int FDisp = 0;

  TZ80Instruction DataBytes(size_t Count) {
    TZ80Instruction out;
    out.Address = FAddress;
    out.Length = static_cast<uint8_t>(Count);
    out.Data = true;
    out.Text = "defb ";
    for (size_t i = 0; i < Count; ++i) out.Text += (i ? "," : "") + H8(FBytes[i]);
    return out;
  }

  // Operand bytes are taken here, so running out at any depth ends in the catch of Run.
  uint8_t Next() {
    if (FPos >= FBytes.size()) throw TOverrun{};
    return FBytes[FPos++];
  }
  unsigned Word() {
    // The low byte is read in a statement of its own, because the order of two Next calls within
    // one expression is not fixed. The bytes 34 12 give 1234h.
    const unsigned lo = Next();
    return lo | (Next() << 8);
  }
  std::string Imm8() { return H8(Next()); }
  std::string Imm16() { return H16(Word()); }
  std::string Relative() {
    // Reading d first moves FPos past the whole instruction, which is where the jump counts from.
    // 18 FE at 8000h gives 8000h + 2 - 2 = 8000h, and H16 wraps the result to 16 bits.
    const auto d = static_cast<int8_t>(Next());
    return H16(FAddress + FPos + d);
  }

  const char* IndexName() const { return FIndex == 1 ? "ix" : "iy"; }
  std::string HL() {
    if (FIndex == 0) return "hl";
    FUsedIndex = true;
    return IndexName();
  }
  std::string Memory() {  // (hl) or (ix+d)
    if (FIndex == 0) return "(hl)";
    FUsedIndex = true;
    // Reads the displacement when the operand is first named, so callers must ask for it before
    // any immediate byte. FDisp is an int, so -128 can be negated and prints as (ix-080h).
    if (!FHaveDisp) {
      FDisp = static_cast<int8_t>(Next());
      FHaveDisp = true;
    }
    const std::string name = IndexName();
    return "(" + name + (FDisp < 0 ? "-" : "+") + H8(static_cast<unsigned>(FDisp < 0 ? -FDisp : FDisp)) + ")";
  }
  // r[i]; with an index prefix H and L become its halves unless the instruction also
  // addresses memory through it.
  std::string Reg(int I, bool MemoryToo) {
    if (I == 6) return Memory();
    // DD 65 becomes ld ixh,ixl, while DD 66 05 stays ld h,(ix+005h) because there the prefix
    // already serves the memory operand.
    if ((I == 4 || I == 5) && FIndex != 0 && !MemoryToo) {
      FUsedIndex = true;
      FUndocumented = true;
      return std::string(IndexName()) + (I == 4 ? "h" : "l");
    }
    return R8[I];
  }
  std::string Rp(int P) { return P == 2 ? HL() : RpNames[P]; }
  std::string Rp2(int P) { return P == 2 ? HL() : Rp2Names[P]; }

  std::string Decode() {
    const uint8_t b = Next();
    if (b == 0xDD || b == 0xFD) {
      // A prefix that is the last byte has nothing to act on and ends up as data through Run.
      if (FPos >= FBytes.size()) throw TOverrun{};
      const uint8_t n = FBytes[FPos];
      // Another prefix, or ED, cancels this one. It is listed alone, and the byte after it is left
      // for the next instruction.
      if (n == 0xDD || n == 0xFD || n == 0xED) return LonePrefix(b);
      FIndex = b == 0xDD ? 1 : 2;
      if (n == 0xCB) {
        ++FPos;
        return IndexedCB();
      }
      ++FPos;
      const size_t mark = FPos;
      std::string text = Main(n);
      // Only decoding the opcode shows whether the prefix matters. DD 78 yields ld a,b with no
      // index register, so that text is dropped, the prefix becomes a defb and 78 is decoded again
      // by itself.
      if (!FUsedIndex) {
        FPos = mark - 1;
        return LonePrefix(b);
      }
      return text;
    }
    if (b == 0xCB) return CB(Next());
    if (b == 0xED) return ED(Next());
    return Main(b);
  }

  // Puts FPos back to 1 whatever Main has consumed, so Length covers the prefix alone.
  std::string LonePrefix(uint8_t B) {
    // The CPU runs the next opcode as if the prefix were not there.
    FPos = 1;
    FData = true;
    FUndocumented = true;
    return "defb " + H8(B);
  }

  std::string Main(uint8_t Op) {
    // The fields pick the table entries: 3Eh is 00 111 110, so x = 0, y = 7, z = 6 and the result
    // is ld a,n. For register pairs y splits into p and q: 09h has y = 1, so p = 0 and q = 1 give
    // add hl,bc.
    const int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
    switch (x) {
      case 0:
        switch (z) {
          case 0:
            if (y == 0) return "nop";
            if (y == 1) return "ex af,af'";
            if (y == 2) return "djnz " + Relative();
            if (y == 3) return "jr " + Relative();
            // Relative jumps know just the first four conditions, so y from 4 to 7 maps to nz, z,
            // nc and c. 28h has y = 5 and gives jr z.
            return std::string("jr ") + Cc[y - 4] + "," + Relative();
          case 1:
            if (q == 0) {
              std::string r = Rp(p);
              return "ld " + r + "," + Imm16();
            }
            {
              std::string h = HL();
              return "add " + h + "," + Rp(p);
            }
          case 2:
            switch (y) {
              case 0:
                return "ld (bc),a";
              case 1:
                return "ld a,(bc)";
              case 2:
                return "ld (de),a";
              case 3:
                return "ld a,(de)";
              case 4: {
                const std::string a = Imm16();
                return "ld (" + a + ")," + HL();
              }
              case 5: {
                const std::string a = Imm16();
                return "ld " + HL() + ",(" + a + ")";
              }
              case 6:
                return "ld (" + Imm16() + "),a";
              default:
                return "ld a,(" + Imm16() + ")";
            }
          case 3:
            return std::string(q == 0 ? "inc " : "dec ") + Rp(p);
          case 4:
            return "inc " + Reg(y, false);
          case 5:
            return "dec " + Reg(y, false);
          case 6: {
            // Must stay a separate statement: for (ix+d) it reads the displacement, which is
            // stored before the immediate. DD 36 05 10 is ld (ix+005h),010h.
            const std::string r = Reg(y, false);
            return "ld " + r + "," + Imm8();
          }
          default: {
            static const char* const ops[] = {"rlca", "rrca", "rla", "rra", "daa", "cpl", "scf", "ccf"};
            return ops[y];
          }
        }
      case 1: {
        // This code sits where ld (hl),(hl) would be, so it has to be caught before the general
        // load.
        if (Op == 0x76) return "halt";
        // Worked out for both operands before either is named, since h or l can stand on either
        // side of the memory operand.
        const bool memory = y == 6 || z == 6;
        const std::string dst = Reg(y, memory);
        return "ld " + dst + "," + Reg(z, memory);
      }
      case 2:
        return std::string(Alu[y]) + Reg(z, false);
      default:
        switch (z) {
          case 0:
            return std::string("ret ") + Cc[y];
          case 1:
            if (q == 0) return "pop " + Rp2(p);
            if (p == 0) return "ret";
            if (p == 1) return "exx";
            // Uses HL and not Memory: despite the brackets this form has no displacement, so DD E9
            // is a complete jp (ix).
            if (p == 2) return "jp (" + HL() + ")";
            return "ld sp," + HL();
          case 2:
            return std::string("jp ") + Cc[y] + "," + Imm16();
          case 3:
            switch (y) {
              case 0:
                return "jp " + Imm16();
              case 1:
                return CB(Next());  // only reached without an index prefix
              case 2:
                return "out (" + Imm8() + "),a";
              case 3:
                return "in a,(" + Imm8() + ")";
              case 4:
                return "ex (sp)," + HL();
              case 5:
                return "ex de,hl";
              // The text is fixed because an index prefix does not affect this exchange.
              // FUsedIndex stays false, and DD EB comes out as a lone prefix followed by ex de,hl.
              case 6:
                return "di";
              default:
                return "ei";
            }
          case 4:
            return std::string("call ") + Cc[y] + "," + Imm16();
          case 5:
            if (q == 0) return "push " + Rp2(p);
            return "call " + Imm16();  // DD, ED, FD are taken before
          case 6:
            return std::string(Alu[y]) + Imm8();
          default:
            return "rst " + Rst(static_cast<unsigned>(y * 8));
        }
    }
  }

  std::string CB(uint8_t Op) {
    // With x = 0, y selects the rotation or shift; otherwise it is the bit number. 7Eh has x = 1,
    // y = 7, z = 6 and gives bit 7,(hl).
    const int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7;
    if (x == 0 && y == 6) FUndocumented = true;
    if (x == 0) return std::string(Rot[y]) + " " + R8[z];
    static const char* const ops[] = {"", "bit ", "res ", "set "};
    return ops[x] + std::to_string(y) + "," + R8[z];
  }

  std::string IndexedCB() {
    // The layout is prefix, CB, displacement, opcode, so the displacement is stored before Memory
    // asks for it. DD CB 05 C0 gives set 0,(ix+005h),b.
    FDisp = static_cast<int8_t>(Next());
    FHaveDisp = true;
    const uint8_t op = Next();
    const int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    const std::string m = Memory();
    std::string text;
    if (x == 0) {
      text = std::string(Rot[y]) + " " + m;
      if (y == 6) FUndocumented = true;
    } else if (x == 1) {
      text = "bit " + std::to_string(y) + "," + m;
    } else {
      text = std::string(x == 2 ? "res " : "set ") + std::to_string(y) + "," + m;
    }
    // For z other than 6 the result is also copied to r[z] (BIT copies nothing).
    if (z != 6) {
      FUndocumented = true;
      if (x != 1) text += std::string(",") + R8[z];
    }
    return text;
  }

  std::string ED(uint8_t Op) {
    const int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
    if (x == 1) {
      switch (z) {
        case 0:
          // Slot 6 of R8 is (hl), which these port instructions cannot use, so it has a form of
          // its own.
          if (y == 6) {
            FUndocumented = true;
            return "in f,(c)";
          }
          return std::string("in ") + R8[y] + ",(c)";
        case 1:
          if (y == 6) {
            FUndocumented = true;
            return "out (c),0";
          }
          return std::string("out (c),") + R8[y];
        case 2:
          return std::string(q == 0 ? "sbc hl," : "adc hl,") + RpNames[p];
        case 3: {
          if (p == 2) FUndocumented = true;  // ED 63 / 6B duplicate 22 / 2A
          const std::string a = Imm16();
          return q == 0 ? "ld (" + a + ")," + RpNames[p] : std::string("ld ") + RpNames[p] + ",(" + a + ")";
        }
        case 4:
          // All eight values of y run as neg, and 44h is the documented one. The retn and im cases
          // below mark their duplicates the same way.
          if (Op != 0x44) FUndocumented = true;
          return "neg";
        case 5:
          if (Op != 0x45 && Op != 0x4D) FUndocumented = true;
          return y == 1 ? "reti" : "retn";
        case 6:
          if (Op != 0x46 && Op != 0x56 && Op != 0x5E) FUndocumented = true;
          return std::string("im ") + Im[y];
        default: {
          static const char* const ops[] = {"ld i,a", "ld r,a", "ld a,i", "ld a,r", "rrd", "rld"};
          // The table has six entries; y = 6 and 7 leave the switch and end as data below.
          if (y < 6) return ops[y];
          break;
        }
      }
    } else if (x == 2 && z <= 3 && y >= 4) {
      // The test above limits both indexes to 0 to 3, so the lookup stays inside the table.
      return Block[y - 4][z];
    }
    // Any other ED code runs as an 8-cycle NOP: both bytes are taken.
    FData = true;
    FUndocumented = true;
    return "defb 0edh," + H8(Op);
  }
};

std::string HexBytes(std::span<const uint8_t> B) {
  std::string s;
  char b[8];
  for (uint8_t v : B) {
    std::snprintf(b, sizeof b, "%02X ", v);
    s += b;
  }
  return s;
}

}  // namespace

TZ80Instruction DecodeZ80(std::span<const uint8_t> Bytes, uint16_t Address) {
  // With no bytes there is nothing to decode. Otherwise the result covers at least one byte, which
  // keeps the loop in DisassembleZ80 moving.
  if (Bytes.empty()) return {};
  return TDecoder(Bytes, Address).Run();
}

TDisassembly DisassembleZ80(std::span<const uint8_t> Bytes, uint16_t Origin, std::optional<uint16_t> Entry) {
  TDisassembly out;
  if (Bytes.size() > 0x10000) {
    out.Notes.push_back("only the first 64 KB are disassembled: the address space ends there");
    Bytes = Bytes.first(0x10000);
  }
  bool entryMet = false;
  size_t pos = 0;
  while (pos < Bytes.size()) {
    // Addresses wrap at 64 KB: with Origin C000h, position 4000h is listed as 0000.
    const auto address = static_cast<uint16_t>(Origin + pos);
    // An instruction never straddles the entry: the code from there is what runs.
    std::span<const uint8_t> rest = Bytes.subspan(pos);
    if (Entry && !entryMet) {
      // The 16-bit difference turns an entry already passed into a large number, which fails the
      // test below. The limit of 4 is the longest instruction: at 7FFFh with the entry at 8001h,
      // the decoder sees two bytes and cannot run over the entry.
      const size_t toEntry = static_cast<uint16_t>(*Entry - address);
      if (toEntry > 0 && toEntry < 4 && toEntry < rest.size()) rest = rest.first(toEntry);
    }
    TZ80Instruction in = DecodeZ80(rest, address);
    if (in.Length == 0) break;
    const bool isEntry = Entry && address == *Entry;
    if (isEntry) {
      entryMet = true;
      out.Lines.push_back("; entry");
    }
    char addr[8];
    std::snprintf(addr, sizeof addr, "%04X", address);
    std::string bytes = HexBytes(Bytes.subspan(pos, in.Length));
    // Three characters a byte make 12 for the longest instruction, so padding to 12 lines up the
    // text column.
    bytes.resize(std::max<size_t>(bytes.size(), 12), ' ');
    out.Lines.push_back(std::string(addr) + (isEntry ? " > " : "   ") + bytes + " " + in.Text);
    pos += in.Length;
    // Comes last because the move empties the instruction, whose Text and Length are used above.
    out.Instructions.push_back(std::move(in));
  }
  // No instruction crosses the entry, so it is missed when it lies outside the bytes given.
  if (Entry && !entryMet) {
    char b[96];
    std::snprintf(b, sizeof b, "the entry address %04X is not the start of an instruction in the code", *Entry);
    out.Notes.push_back(b);
  }
  return out;
}

}  // namespace quilvane
