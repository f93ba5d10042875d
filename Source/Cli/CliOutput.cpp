/*
 * Prepares text for the terminal and prints detail tables as aligned columns or key and value
 * lines. Text from images is taken as one byte per character and turned into UTF-8, while text
 * from the system, such as file names, keeps its valid UTF-8; in both, control characters become
 * visible escapes. The two printers convert cells first and measure afterwards, so that escapes
 * count in the column widths.
 */
#include "CliOutput.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "CliJson.h"
#include "Utils.h"

using namespace quilvane;

namespace cli {
namespace {

// Writes at most two bytes, so CodePoint must be below 0x800. Callers pass single bytes: 0xE9
// becomes 0xC3 0xA9.
void AppendUtf8(std::string& Out, uint32_t CodePoint) {
  if (CodePoint < 0x80) {
    Out += static_cast<char>(CodePoint);
  } else {
    Out += static_cast<char>(0xC0 | (CodePoint >> 6));
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
  }
}

// Two digits in every case: 0x1B gives "\x1B".
void AppendEscape(std::string& Out, uint8_t Byte) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  Out += "\\x";
  Out += Digits[Byte >> 4];
  Out += Digits[Byte & 0x0F];
}

bool IsControl(uint8_t Byte) { return Byte < 0x20 || Byte == 0x7F; }

// The length of the well-formed UTF-8 sequence Text starts with, or 0 when it is none.
size_t Utf8Length(std::string_view Text) {
  size_t skip = 0;
  return Utf8Sequence(Text, skip);
}

// Display width of UTF-8 text: one column per code point.
size_t Width(std::string_view Text) {
  // Continuation bytes, those of the form 10xxxxxx, are not counted, so 0xC3 0xA9 is one column.
  return static_cast<size_t>(
      std::count_if(Text.begin(), Text.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
}

void Pad(std::ostream& Out, size_t Count) {
  for (size_t i = 0; i < Count; ++i) Out.put(' ');
}

}  // namespace

std::string Utf8ToLatin1(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    const auto b = static_cast<uint8_t>(Text[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      continue;
    }
    // Only two-byte sequences for U+0080 to U+00FF have a one-byte form.
    if ((b == 0xC2 || b == 0xC3) && i + 1 < Text.size() && (static_cast<uint8_t>(Text[i + 1]) & 0xC0) == 0x80) {
      // The low two bits of the lead byte become the top two of the result: 0xC3 0xA9 gives 0xC0 |
      // 0x29 = 0xE9.
      out += static_cast<char>(((b & 0x03) << 6) | (static_cast<uint8_t>(Text[i + 1]) & 0x3F));
      ++i;
      continue;
    }
    // One character without a one-byte form returns the whole text unchanged, never a mixture of
    // both encodings.
    return std::string(Text);
  }
  return out;
}

std::string TerminalText(std::string_view ModelText) {
  std::string out;
  out.reserve(ModelText.size() + ModelText.size() / 4);
  for (const char c : ModelText) {
    const auto b = static_cast<uint8_t>(c);
    // Each byte stands for the code point of the same value, so 0x80 to 0x9F are control
    // characters here too.
    if (IsControl(b) || (b >= 0x80 && b < 0xA0))
      AppendEscape(out, b);
    else
      AppendUtf8(out, b);
  }
  return out;
}

std::string Counted(long long N, const char* One, const char* Many) { return quilvane::Counted(N, One, Many); }

std::string TerminalNative(std::string_view NativeText) {
  std::string out;
  out.reserve(NativeText.size());
  for (size_t i = 0; i < NativeText.size(); ++i) {
    const auto b = static_cast<uint8_t>(NativeText[i]);
    if (b < 0x80) {
      if (IsControl(b))
        AppendEscape(out, b);
      else
        out += static_cast<char>(b);
      continue;
    }
    const size_t length = Utf8Length(NativeText.substr(i));
    if (length == 0) {
      // Not UTF-8: a lone byte of 0x80 to 0x9F is a C1 control to an 8-bit terminal.
      if (b < 0xA0)
        AppendEscape(out, b);
      else
        out += static_cast<char>(b);
      continue;
    }
    // A sequence that starts at 0x80 or above has at least two bytes, so this index is in range.
    const auto second = static_cast<uint8_t>(NativeText[i + 1]);
    if (b == 0xC2 && second < 0xA0)
      AppendEscape(out, second);  // U+0080 to U+009F, shown as disk text shows them
    else
      out.append(NativeText.substr(i, length));
    // The loop's own step adds the last one.
    i += length - 1;
  }
  return out;
}

void PrintTable(std::ostream& Out, const TDetailTable& Table, const std::string& Indent) {
  const size_t columns = Table.Columns.size();
  std::vector<std::vector<std::string>> lines;
  lines.reserve(Table.Rows.size() + 1);
  if (Table.ShowHeaders) {
    std::vector<std::string> header;
    for (const TDetailColumn& column : Table.Columns) header.push_back(TerminalText(column.Caption));
    lines.push_back(std::move(header));
  }
  for (const TDetailRow& row : Table.Rows) {
    std::vector<std::string> line;
    line.reserve(columns);
    // Short rows are filled with empty cells, so every line can be indexed up to columns.
    for (size_t c = 0; c < columns; ++c) line.push_back(c < row.Cells.size() ? TerminalText(row.Cells[c]) : "");
    lines.push_back(std::move(line));
  }
  // A trailing column that is empty everywhere (the lists' last one) adds nothing.
  size_t shown = columns;
  // The header line is left out of the test, and a column with a caption stays even when it is
  // empty. Without any rows, trailing columns lacking a caption go too.
  while (shown > 0 &&
         std::all_of(lines.begin() + (Table.ShowHeaders ? 1 : 0), lines.end(),
                     [&](const auto& line) { return line[shown - 1].empty(); }) &&
         Table.Columns[shown - 1].Caption.empty())
    --shown;

  std::vector<size_t> widths(shown, 0);
  for (const auto& line : lines)
    for (size_t c = 0; c < shown; ++c) widths[c] = std::max(widths[c], Width(line[c]));

  for (const auto& line : lines) {
    Out << Indent;
    for (size_t c = 0; c < shown; ++c) {
      // Right-aligned cells get the gap in front, left-aligned ones behind, except in the last
      // column, where it would only leave trailing blanks.
      const size_t gap = widths[c] - Width(line[c]);
      const bool last = c + 1 == shown;
      if (Table.Columns[c].Align == daRight) Pad(Out, gap);
      Out << line[c];
      if (Table.Columns[c].Align == daLeft && !last) Pad(Out, gap);
      if (!last) Out << "  ";
    }
    Out << '\n';
  }
}

void PrintKeyValues(std::ostream& Out, const TDetailTable& Table, const std::string& Indent) {
  // When every key is empty the width stays 0 and values start right at the indent. Otherwise they
  // start two columns after the longest key: with a width of 6, a key of 4 gets 4 blanks.
  size_t width = 0;
  for (const TDetailRow& row : Table.Rows)
    if (!row.Cells.empty()) width = std::max(width, Width(TerminalText(row.Cells[0])));
  for (const TDetailRow& row : Table.Rows) {
    const std::string key = row.Cells.empty() ? "" : TerminalText(row.Cells[0]);
    const std::string value = row.Cells.size() > 1 ? TerminalText(row.Cells[1]) : "";
    Out << Indent;
    Out << key;
    // Keys line up the values; an empty value gets no trailing blanks.
    if (width > 0 && !value.empty()) Pad(Out, width - Width(key) + 2);
    Out << value << '\n';
  }
}

}  // namespace cli
