// Z80 disassembly: the documented forms and the undocumented ones written inline, data
// bytes at the end, the entry marked; and z80dasm (when installed) as the oracle for the
// instruction text of every prefix and opcode.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "Content/Content.h"
#include "DskBuilder.h"

using namespace quilvane;

namespace {

// Checks the Z80 decoder in three ways and then gives random input to the content decoders at
// large. The case table fixes the text and length that DecodeZ80 gives for chosen bytes, and a
// random block shows that DisassembleZ80 covers its input without gaps and starts an instruction
// at the entry. The z80dasm test walks the opcodes under seven prefixes and compares texts through
// Z80dasm and Normalised, which bring the tool's output to our spelling. The last test looks at
// sizes and byte counts, not at what the listings say.
struct TCase {
  std::vector<uint8_t> Bytes;
  const char* Text;
  // The bytes taken, which can be fewer than those given: DD 47 gives 1, leaving 47 to be decoded
  // as the next instruction.
  uint8_t Length;
};

TEST(ContentZ80, DecodesEachPrefixAndOperandForm) {
  const TCase cases[] = {
      {{0x00}, "nop", 1},
      {{0x01, 0x34, 0x12}, "ld bc,01234h", 3},
      {{0x08}, "ex af,af'", 1},
      {{0x3E, 0xFF}, "ld a,0ffh", 2},
      {{0xDB, 0x00}, "in a,(000h)", 2},
      {{0x22, 0x34, 0x12}, "ld (01234h),hl", 3},
      {{0x2A, 0x34, 0x12}, "ld hl,(01234h)", 3},
      {{0x32, 0x34, 0x12}, "ld (01234h),a", 3},
      {{0x12}, "ld (de),a", 1},
      {{0x1A}, "ld a,(de)", 1},
      {{0x18, 0xFE}, "jr 08000h", 2},
      {{0x38, 0x80}, "jr c,07f82h", 2},
      {{0x10, 0x05}, "djnz 08007h", 2},
      {{0xC7}, "rst 0", 1},
      {{0xCF}, "rst 8", 1},
      {{0xFF}, "rst 38h", 1},
      {{0x76}, "halt", 1},
      {{0xE9}, "jp (hl)", 1},
      {{0xCB, 0x7E}, "bit 7,(hl)", 2},
      {{0xCB, 0x30}, "sll b", 2},
      {{0xCB, 0x11}, "rl c", 2},
      {{0xED, 0x5E}, "im 2", 2},
      {{0xED, 0xB0}, "ldir", 2},
      {{0xED, 0xA1}, "cpi", 2},
      {{0xED, 0x43, 0x34, 0x12}, "ld (01234h),bc", 4},
      {{0xED, 0x7B, 0x34, 0x12}, "ld sp,(01234h)", 4},
      {{0xED, 0x4A}, "adc hl,bc", 2},
      {{0xED, 0x70}, "in f,(c)", 2},
      {{0xED, 0x71}, "out (c),0", 2},
      {{0xED, 0x78}, "in a,(c)", 2},
      {{0xED, 0x57}, "ld a,i", 2},
      {{0xED, 0x4D}, "reti", 2},
      {{0xED, 0x00}, "defb 0edh,000h", 2},
      {{0xDD, 0x21, 0x34, 0x12}, "ld ix,01234h", 4},
      {{0xFD, 0x22, 0x34, 0x12}, "ld (01234h),iy", 4},
      {{0xDD, 0x7E, 0x05}, "ld a,(ix+005h)", 3},
      {{0xDD, 0x66, 0x05}, "ld h,(ix+005h)", 3},
      {{0xDD, 0x75, 0xFB}, "ld (ix-005h),l", 3},
      {{0xFD, 0x36, 0xFE, 0x42}, "ld (iy-002h),042h", 4},
      {{0xDD, 0x36, 0x80, 0x00}, "ld (ix-080h),000h", 4},
      {{0xDD, 0x34, 0x05}, "inc (ix+005h)", 3},
      {{0xDD, 0x86, 0xFF}, "add a,(ix-001h)", 3},
      {{0xDD, 0x29}, "add ix,ix", 2},
      {{0xFD, 0x09}, "add iy,bc", 2},
      {{0xDD, 0xE9}, "jp (ix)", 2},
      {{0xDD, 0xE3}, "ex (sp),ix", 2},
      {{0xDD, 0xF9}, "ld sp,ix", 2},
      {{0xFD, 0xE5}, "push iy", 2},
      {{0xDD, 0x65}, "ld ixh,ixl", 2},
      {{0xFD, 0x7D}, "ld a,iyl", 2},
      {{0xDD, 0x24}, "inc ixh", 2},
      {{0xFD, 0x2E, 0x07}, "ld iyl,007h", 3},
      {{0xDD, 0x94}, "sub ixh", 2},
      {{0xDD, 0xCB, 0x05, 0x06}, "rlc (ix+005h)", 4},
      {{0xFD, 0xCB, 0xFF, 0xFE}, "set 7,(iy-001h)", 4},
      {{0xDD, 0xCB, 0x05, 0x46}, "bit 0,(ix+005h)", 4},
      {{0xDD, 0xCB, 0x05, 0x47}, "bit 0,(ix+005h)", 4},
      {{0xDD, 0xCB, 0x05, 0x00}, "rlc (ix+005h),b", 4},
      {{0xDD, 0xCB, 0x05, 0x36}, "sll (ix+005h)", 4},
      {{0xFD, 0xCB, 0x05, 0x97}, "res 2,(iy+005h),a", 4},
      // A prefix before an opcode that does not use HL is a byte of its own.
      {{0xDD, 0x47}, "defb 0ddh", 1},
      {{0xDD, 0xEB}, "defb 0ddh", 1},
      {{0xFD, 0xDD, 0x21, 0, 0}, "defb 0fdh", 1},
      {{0xDD, 0x76}, "defb 0ddh", 1},
      // Running past the end leaves data.
      {{0x3E}, "defb 03eh", 1},
      {{0xDD, 0xCB, 0x05}, "defb 0ddh,0cbh,005h", 3},
      {{0xC3, 0x00}, "defb 0c3h,000h", 2},
  };
  for (const TCase& c : cases) {
    // The address matters for relative jumps, whose target is counted from the next instruction:
    // 38 80 at 8000h is 8002h - 128 = 7F82h, and 18 FE jumps to itself.
    const TZ80Instruction in = DecodeZ80(c.Bytes, 0x8000);
    EXPECT_EQ(in.Text, c.Text);
    EXPECT_EQ(in.Length, c.Length) << c.Text;
  }
}

TEST(ContentZ80, ConsumesEveryByteAndMarksTheEntry) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<uint8_t> code(4096);
  for (uint8_t& b : code) b = static_cast<uint8_t>(random());
  // The entry is 4000h + 100 = 4064h, well inside the 4096 bytes.
  const TDisassembly d = DisassembleZ80(code, 0x4000, 0x4000 + 100);
  size_t total = 0;
  bool marked = false;
  for (const TZ80Instruction& in : d.Instructions) {
    // A length of 0 would never move on, and the longest Z80 form, such as DD CB 05 06, takes 4
    // bytes.
    EXPECT_GE(in.Length, 1);
    EXPECT_LE(in.Length, 4);
    // Comparing each address with the sum of the lengths before it rules out both gaps and
    // overlaps.
    EXPECT_EQ(in.Address, 0x4000 + total);
    total += in.Length;
    // Plain decoding from 4000h may step over 4064h in the middle of a longer instruction, so the
    // test asks for one that starts exactly there.
    marked = marked || in.Address == 0x4000 + 100;
  }
  EXPECT_EQ(total, code.size());
  EXPECT_TRUE(marked) << "an instruction starts at the entry";
  EXPECT_TRUE(d.Notes.empty());
  // The entry's line is known by its address and the > mark at the very start of the line, and
  // just one line may carry them.
  size_t entryLines = 0;
  for (const std::string& line : d.Lines)
    if (line.rfind("4064 > ", 0) == 0) ++entryLines;
  EXPECT_EQ(entryLines, 1u);
  // An entry beyond the code is said.
  EXPECT_FALSE(DisassembleZ80(code, 0x4000, 0x2000).Notes.empty());
}
// ---- z80dasm as the oracle ---------------------------------------------------------

std::string Normalised(std::string S) {
  if (const size_t semi = S.find(';'); semi != std::string::npos) S = S.substr(0, semi);
  std::string out;
  // A run of blanks is only remembered here and written as one space before the next visible
  // character, so leading and trailing blanks vanish: a tab, "LD", two spaces and "A,B" become "ld
  // a,b".
  bool space = false;
  for (char c : S) {
    if (c == '\t' || c == ' ') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return out;
}

// z80dasm's text for one instruction at 8000h, with its relative jumps made absolute and
// SLL spelled as ours.
std::string Z80dasm(const std::vector<uint8_t>& Bytes, const std::string& Folder) {
  // Both names are the same for each call and the files are overwritten, so calls that share a
  // folder must not overlap.
  const std::string in = Folder + "/in.bin", out = Folder + "/out.asm";
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()), static_cast<long>(Bytes.size()));
  // The origin 0x8000 must match the address given to DecodeZ80, or absolute targets would differ.
  // The text returned on failure equals no instruction, so the caller reports a mismatch.
  if (std::system(("z80dasm -u -g 0x8000 -o " + out + " " + in + " 2>/dev/null").c_str()) != 0)
    return "(z80dasm failed)";
  std::ifstream text(out);
  std::string line, first;
  // Lines up to and including org are the tool's preamble; the first line after it that is not
  // empty once normalised is the instruction.
  bool pastOrg = false;
  while (std::getline(text, line)) {
    const std::string n = Normalised(line);
    if (n.empty()) continue;
    if (n.rfind("org", 0) == 0) {
      pastOrg = true;
      continue;
    }
    if (pastOrg) {
      first = n;
      break;
    }
  }
  // A relative target is written as $ and a signed offset from the instruction's own start: "djnz
  // $+7" becomes 8000h + 7, "djnz 08007h".
  if (const size_t dollar = first.find('$'); dollar != std::string::npos) {
    const int offset = std::atoi(first.c_str() + dollar + 1);
    char target[16];
    // The mask wraps the target to 16 bits, and the leading 0 with four digits is how DecodeZ80
    // writes a word.
    std::snprintf(target, sizeof target, "0%04xh", (0x8000 + offset) & 0xFFFF);
    first = first.substr(0, dollar) + target;
  }
  if (first.rfind("sli ", 0) == 0) first = "sll " + first.substr(4);
  return first;
}

TEST(ContentZ80, AgreesWithZ80dasmOnEveryPrefixAndOpcode) {
  REQUIRE_PEER("z80dasm");
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quilvane-z80-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // The two three-byte rows hold their displacement already, 05 for +5 and FB for -5, because in
  // DD CB and FD CB forms it comes before the opcode.
  const std::vector<std::vector<uint8_t>> prefixes = {
      {}, {0xCB}, {0xED}, {0xDD}, {0xFD}, {0xDD, 0xCB, 0x05}, {0xFD, 0xCB, 0xFB}};
  size_t compared = 0, agreed = 0, skipped = 0;
  for (const auto& prefix : prefixes)
    for (int op = 0; op < 256; ++op) {
      std::vector<uint8_t> bytes = prefix;
      bytes.push_back(static_cast<uint8_t>(op));
      // Three more bytes are enough for whatever operands the opcode takes: 3E uses 05 alone, 01
      // uses 05 and 34.
      bytes.insert(bytes.end(), {0x05, 0x34, 0x12});
      // These four are prefixes and have rows of their own; they are left out of the skipped
      // count.
      if (prefix.empty() && (op == 0xCB || op == 0xED || op == 0xDD || op == 0xFD)) continue;
      const TZ80Instruction ours = DecodeZ80(bytes, 0x8000);
      // z80dasm's own choices for what is no documented instruction (see docs/CONTENT.md):
      // lone prefixes, invalid ED codes and ED's duplicates, and DDCB copies to a register.
      const bool edDuplicate = prefix == std::vector<uint8_t>{0xED} && ours.Undocumented;
      // (DD CB or FD CB after a one-byte prefix is the DDCB row's, with 34h a copy to H.)
      const bool ddcbCopy = (prefix.size() == 3 && (op & 7) != 6) ||
                            (prefix.size() == 1 && prefix[0] != 0xED && prefix[0] != 0xCB && op == 0xCB);
      if (ours.Data || edDuplicate || ddcbCopy) {
        ++skipped;
        continue;
      }
      // Cutting to our length hands over one instruction only, so a length that is too short or
      // too long tends to show as a different text. 3E 05 34 12 is cut to 3E 05.
      bytes.resize(ours.Length);
      // z80dasm writes an instruction that ends the file as data bytes: give it one more.
      bytes.push_back(0x00);
      const std::string theirs = Z80dasm(bytes, folder.string());
      ++compared;
      if (theirs == ours.Text)
        ++agreed;
      else
        ADD_FAILURE() << "bytes " << std::hex << op << " after a prefix of " << prefix.size() << ": ours \""
                      << ours.Text << "\", z80dasm \"" << theirs << "\"";
    }
  std::filesystem::remove_all(folder);
  std::cout << "[ content ] z80dasm agrees on " << agreed << " of " << compared << " instructions (" << skipped
            << " undocumented forms it writes another way not compared)\n";
}

}  // namespace

namespace {

// Whatever the bytes, each decoder ends, accounts for its input and says what it skipped.
TEST(ContentRobustness, EveryDecoderTakesAnyBytes) {
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    // Sizes run from 0 to 2999, so empty input and screens cut short can occur.
    std::vector<uint8_t> bytes(static_cast<size_t>(random() % 3000));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    // Some rounds start like a program, so the line readers go past the first record.
    if (round % 2 == 0 && bytes.size() > 8) {
      // Read as a Locomotive BASIC record this is a length from 5 to 64, low byte first, and 5 is
      // just enough for the length, the line number and an end byte.
      bytes[0] = static_cast<uint8_t>(random() % 60 + 5);
      bytes[1] = 0;
    }
    const TLocoListing loco = ListLocomotiveBasic(bytes);
    // The two counts normally add up to the input size; should ProgramBytes come out larger than
    // the input, BytesAfterEnd has to be 0.
    EXPECT_EQ(loco.ProgramBytes + loco.BytesAfterEnd, std::max(loco.ProgramBytes, bytes.size()));
    // A listing of random bytes need not tokenise back to them, so the call only has to return.
    const TTokenised back = TokeniseLocomotiveBasic(loco.Joined());
    (void)back;
    const TSinclairListing sinclair = ListSinclairBasic(bytes);
    (void)TokeniseSinclairBasic(sinclair.Joined());
    (void)ListSamBasic(bytes);
    (void)DecodeText(bytes);
    const TPicture cpc = RenderCpcScreen(bytes, static_cast<int>(random() % 3));
    // Four bytes for each pixel must be there even when the input is shorter than a screen.
    EXPECT_EQ(cpc.Rgba.size(), static_cast<size_t>(cpc.Width) * cpc.Height * 4);
    (void)RenderSpectrumScreen(bytes);
    (void)RenderSamScreen(bytes, static_cast<int>(random() % 4) + 1);
    // The start and the entry are drawn independently, so the entry can lie before, inside or
    // after the code.
    const TDisassembly d = DisassembleZ80(bytes, static_cast<uint16_t>(random()), static_cast<uint16_t>(random()));
    size_t total = 0;
    for (const TZ80Instruction& in : d.Instructions) total += in.Length;
    // Data bytes count as instructions too, which is why the lengths add up to the whole input, or
    // to 0 when it is empty.
    EXPECT_EQ(total, bytes.size());
    (void)ChooseContentView({TContentSource::coAmsdos, static_cast<uint8_t>(random()), 0, 0, 0, "X.BAS"}, bytes);
  }
}

}  // namespace
