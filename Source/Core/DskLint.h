#pragma once
// The quirks other tools leave in a DSK file's structure that readers tolerate: each
// one found in a loaded image, with where it is and a plain sentence.

#include <string>
#include <vector>

#include "DskImage.h"

namespace quilvane {

struct TLintFinding {
  int Side = -1;  // -1: the finding is about the whole file
  int Track = -1;
  int Sector = -1;
  std::string Text;
};

// What the image read from its file shows; nothing for an image not read from a DSK file.
std::vector<TLintFinding> LintImage(const TDSKImage& Image);

}  // namespace quilvane
