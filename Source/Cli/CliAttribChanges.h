#pragma once
// attrib's changes in chmod's habit: "+r", "-w", "+rs-a" beside the --set and --clear
// letters.

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// Whether Word reads as a change ("+" or "-" then letters, groups repeated), and not as
// a file name.
bool IsAttributeChange(const std::string& Word);

// The attribute bits (caReadOnly, caSystem, caArchive) the changes Words set and clear.
// r is read-only, s system, a archive; on SAM disks p (protected) is read-only's and h
// (hidden) system's other name. w is write permission, chmod's way: "-w" turns read-only
// on, "+w" turns it off. False, with Error set, for an unknown letter or for a change
// that both sets and clears one attribute.
bool ParseAttributeChanges(const std::vector<std::string>& Words, uint8_t& Set, uint8_t& Clear, std::string& Error);

// --set and --clear: letters only, the same letters ("w" excepted: it reads backwards).
bool ParseAttributeLetters(const std::string& Option, const std::string& Text, uint8_t& Bits, std::string& Error);

}  // namespace cli
