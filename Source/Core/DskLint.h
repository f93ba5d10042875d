#pragma once
// The quirks other tools leave in a DSK file's structure that readers tolerate: each
// one found in a loaded image, with where it is and a plain sentence.

#include <string>
#include <vector>

#include "DskImage.h"
#include "FormatAnalysis.h"

namespace quilvane {

struct TLintFinding {
  int Side = -1;  // -1: the finding is about the whole file
  int Track = -1;
  int Sector = -1;
  std::string Text;
};

// What the image read from its file shows; nothing for an image not read from a DSK file.
std::vector<TLintFinding> LintImage(const TDSKImage& Image);

// What check says of an image: the quirks of its file, then what a copy of the disk must
// keep (not faults: a protection's weak sectors, 8K sectors, duplicate IDs ...).
struct TCheckReport {
  std::vector<TLintFinding> Findings;
  std::vector<TTrackCopyFeatures> Copy;
};
TCheckReport CheckImage(const TDSKImage& Image);

// The report's lines in the core's single-byte text, as quilvane-cli check and the
// collection view's Check both write them: each front end indents a line by its Depth
// and names the image its own way (the command line puts the file's name on the line
// that says there are no findings).
enum TCheckLineKind : uint8_t { clFinding, clNoFindings, clCopyHeading, clCopyFeature };
struct TCheckLine {
  TCheckLineKind Kind = clFinding;
  int Depth = 0;  // a copy feature stands one level under its heading
  std::string Text;
};
std::vector<TCheckLine> CheckReportLines(const TCheckReport& Report);

}  // namespace quilvane
