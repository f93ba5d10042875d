#pragma once
// Numbers as the command line takes them: one parser for every offset, address, length,
// count and sector ID, in the notations the field writes them.

#include <cstdint>
#include <string>

namespace cli {

// Decimal ("16384"), or hexadecimal as the machines' manuals and assemblers write it:
// "&4000" or "&H4000" (Locomotive BASIC), "#4000" (Spectrum and SAM assemblers), "$4000", "0x4000",
// "4000h"; binary as "&X0101" or "0b0101". A sign may lead. False when Text is none of
// these or lies outside int32.
bool ParseNumber(const std::string& Text, int32_t& Value);

// The notations ParseNumber reads, for help texts.
inline constexpr const char* NumberNotations = "decimal, or hexadecimal as &4000, #4000, $4000, 0x4000 or 4000h";

}  // namespace cli
