#pragma once
// What is inside a file: BASIC listings, text, screens as pictures and Z80 disassembly.
// Each decoder is a pure function from the file's bytes to a result that carries notes
// for whatever it could not decode; none of them reads a disk or a header itself.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quilvane {

// A text view: the lines (no line ends) and what the decoder noticed.
struct TContentText {
  std::vector<std::string> Lines;
  std::vector<std::string> Notes;
  bool Decoded = true;  // false: nothing sensible could be shown (Notes say why)

  std::string Joined() const;  // the lines, each ended by '\n'
};

// ---- BASIC ----------------------------------------------------------------------------

// Locomotive BASIC 1.0/1.1 as saved by the CPC (the bytes after the AMSDOS header).
// Load is the address the program was saved from (0170h), used for line pointers.
// Protected: the header's protection flag; such programs are scrambled and not listed.
// Strings and REM text keep the bytes LIST would print; a byte with no ASCII form is
// written \xNN (and a backslash that would read as one is written \x5C).
struct TLocoListing : TContentText {
  size_t ProgramBytes = 0;   // up to and including the 00 00 end marker
  size_t BytesAfterEnd = 0;  // what follows the end marker
  size_t UnknownTokens = 0;
  bool Protected = false;
  std::vector<uint16_t> LineNumbers;
};
TLocoListing ListLocomotiveBasic(std::span<const uint8_t> Program, uint16_t Load = 0x0170, bool Protected = false);

// The inverse of the lister: a text listing (one BASIC line per text line) back to the
// program bytes with the end marker; Notes name the lines that could not be read.
struct TTokenised {
  std::vector<uint8_t> Bytes;
  std::vector<std::string> Notes;
  bool Ok = true;
};
TTokenised TokeniseLocomotiveBasic(const std::string& Text);

// Sinclair BASIC as +3DOS saves it. ProgramLength: the header's program length (the
// variables follow it); larger than Program means all of it. Characters that have no
// ASCII form are written in zmakebas's escapes, so a listing feeds zmakebas back.
struct TSinclairListing : TContentText {
  size_t VariablesBytes = 0;
  size_t UnknownBytes = 0;
  std::vector<uint16_t> LineNumbers;
};
TSinclairListing ListSinclairBasic(std::span<const uint8_t> Program, size_t ProgramLength = SIZE_MAX);
// The inverse for zmakebas-style text: the program bytes (no variables, no header).
TTokenised TokeniseSinclairBasic(const std::string& Text);
// SAM BASIC (file type 16), the bytes after the 9-byte body header.
TSinclairListing ListSamBasic(std::span<const uint8_t> Program);
// The inverse for SAM BASIC text as ListSamBasic writes it: the program bytes with the FF
// that ends them (no variables, no header). Keywords are found in capitals only, as LIST
// writes them: SAM programs name variables "mode" or "loop". Where the text reads two ways the form
// without stored spaces is taken; IF is the short form (D8) when a THEN follows it on
// the line, and ELSE after such an IF is the short one (DA).
TTokenised TokeniseSamBasic(const std::string& Text);

// ---- Text -----------------------------------------------------------------------------

// ASCII text: stops at the first ^Z (CP/M's end of file), strips bit 7 when the file is
// written WordStar-style (bit 7 on word ends), CR LF / CR / LF all end a line; other
// control bytes are shown as \xNN.
TContentText DecodeText(std::span<const uint8_t> Bytes);
// True when most of the bytes read as text.
bool LooksLikeText(std::span<const uint8_t> Bytes);

// ---- Screens --------------------------------------------------------------------------

struct TPicture {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Rgba;  // Width * Height * 4, rows top to bottom
  std::vector<std::string> Notes;
  bool Decoded = true;

  std::array<uint8_t, 4> Pixel(int X, int Y) const;
};

// The CPC's 27 firmware colours as RGB (0xRRGGBB), and the firmware's default inks.
uint32_t CpcFirmwareColour(int Number);
const std::array<uint8_t, 16>& CpcDefaultInks();
// A 16 KB CPC screen in the firmware's layout; Mode 0, 1 or 2; Inks are firmware colour
// numbers per pen (the defaults when empty). A shorter file is drawn as far as it goes.
TPicture RenderCpcScreen(std::span<const uint8_t> Bytes, int Mode, std::span<const uint8_t> Inks = {});
// The mode a CPC screen most likely uses (from how its pixels pair up); 1 when unsure.
int GuessCpcMode(std::span<const uint8_t> Bytes);
// A Spectrum SCREEN$ (6912 bytes: bitmap thirds, then attributes); flash drawn steady.
TPicture RenderSpectrumScreen(std::span<const uint8_t> Bytes);
// SAM screen modes 1-4 with the ROM's initial palette (mode 1 is the Spectrum layout).
TPicture RenderSamScreen(std::span<const uint8_t> Bytes, int Mode);
// The same picture at Width x Height by repeating pixels (640 x 400 for the CPC).
TPicture ScalePicture(const TPicture& Picture, int Width, int Height);

// ---- Z80 ------------------------------------------------------------------------------

struct TZ80Instruction {
  uint16_t Address = 0;
  uint8_t Length = 0;
  std::string Text;   // "ld a,(ix+005h)"; "defb 0ddh" for bytes that are no instruction
  bool Data = false;  // defb: a lone prefix, or bytes an instruction would run past the end with
  bool Undocumented = false;
};
// One instruction at Bytes[0] (Address is where it sits); a defb when the bytes end first.
TZ80Instruction DecodeZ80(std::span<const uint8_t> Bytes, uint16_t Address);
struct TDisassembly : TContentText {
  std::vector<TZ80Instruction> Instructions;
};
// Lines "ADDR  BYTES  TEXT", the entry address marked; Entry outside the code is noted.
TDisassembly DisassembleZ80(std::span<const uint8_t> Bytes, uint16_t Origin, std::optional<uint16_t> Entry = {});

// ---- Choosing a view --------------------------------------------------------------------

enum TContentView : uint8_t {
  cvHex,
  cvLocoBasic,
  cvSinclairBasic,
  cvSamBasic,
  cvText,
  cvCpcScreen,
  cvSpectrumScreen,
  cvSamScreen,
  cvDisassembly
};
const char* ContentViewName(TContentView View);

// What the directory and the header tell about a file.
struct TContentSource {
  enum TOrigin : uint8_t { coPlain, coAmsdos, coPlus3dos, coSam } Origin = coPlain;
  uint8_t Type = 0;  // AMSDOS type byte, +3DOS type, SAM file type
  uint16_t Load = 0, Exec = 0;
  uint32_t Param2 = 0;  // +3DOS parameter 2 (program length for a program)
  std::string Name;     // as the directory has it, "NAME.TYP"
};
// The view the file is best shown in; Data is the file without its header.
TContentView ChooseContentView(const TContentSource& Source, std::span<const uint8_t> Data);

}  // namespace quilvane
