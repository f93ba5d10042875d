/*
 * Loads each image, has CheckImage examine it and prints the findings and copy features as
 * indented text or as JSON. CheckOne does this for one image and returns its status; RunCheck
 * picks the output's shape, then merges the statuses so that the worst one is returned. In JSON
 * mode with several files the objects are collected in one array and printed only at the end.
 */
#include "CliCheck.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "CliCommands.h"
#include "CliLoad.h"
#include "CliOutput.h"
#include "DskLint.h"
#include "FormatAnalysis.h"

using namespace quilvane;

namespace cli {

namespace {

// Stable names for programs reading check --json.
const char* FeatureKey(TCopyFeatureKind Kind) {
  // Programs compare these strings, so a changed one breaks them. With no default case, a compiler
  // can warn when a new kind has no name here.
  switch (Kind) {
    case TCopyFeatureKind::WeakSector:
      return "weak-sector";
    case TCopyFeatureKind::BigSector:
      return "big-sector";
    case TCopyFeatureKind::OversizedTrack:
      return "oversized-track";
    case TCopyFeatureKind::DuplicateIDs:
      return "duplicate-ids";
    case TCopyFeatureKind::OtherCylinder:
      return "other-cylinder";
    case TCopyFeatureKind::DeletedData:
      return "deleted-data";
    case TCopyFeatureKind::CrcError:
      return "crc-error";
    case TCopyFeatureKind::GapData:
      return "gap-data";
  }
  return "";
}

// One image's report; for JSON, its object goes into Into when one is given. Many: one
// of several images, freed when done with.
int CheckOne(const std::string& File, bool Many, const TImageChoice& Choice, bool Json, nlohmann::json* Into) {
  int status = ExitOk;
  std::unique_ptr<TDSKImage> owned;
  const TDSKImage* image = LoadOne(File, Choice, status, Many ? &owned : nullptr);
  // Returns before any JSON is made: in an array of several images, one that did not load has no
  // entry and shows only in the status.
  if (!image) return status;
  const TCheckReport report = CheckImage(*image);
  const std::vector<TLintFinding>& findings = report.Findings;
  const std::vector<TTrackCopyFeatures>& features = report.Copy;
  if (Json) {
    // A negative place means the finding is not tied to one side, track or sector; it is written
    // as null, while 0 is a real position.
    auto place = [](int Value) { return Value < 0 ? nlohmann::json(nullptr) : nlohmann::json(Value); };
    // File goes in as its raw bytes, which need not be UTF-8. The dump calls therefore use the
    // replace handler, as the strict default would throw on such a name.
    nlohmann::json out = {{"file", File}, {"findings", nlohmann::json::array()}};
    for (const TLintFinding& finding : findings)
      out["findings"].push_back({{"side", place(finding.Side)},
                                 {"track", place(finding.Track)},
                                 {"sector", place(finding.Sector)},
                                 {"text", Latin1ToUtf8(finding.Text)}});
    out["copy"] = nlohmann::json::array();
    for (const TTrackCopyFeatures& track : features)
      for (const TCopyFeature& feature : track.Features)
        out["copy"].push_back({{"side", track.Side},
                               {"track", track.Track},
                               {"kind", FeatureKey(feature.Kind)},
                               {"slots", feature.Slots},
                               {"count", feature.Count},
                               {"values", feature.Values},
                               {"text", Latin1ToUtf8(feature.Text)}});
    if (Into)
      Into->push_back(std::move(out));
    else
      std::cout << out.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  } else {
    for (const TCheckLine& line : CheckReportLines(report)) {
      // Two spaces for each level of depth: a line at depth 2 starts after four.
      std::cout << std::string(2 * static_cast<size_t>(line.Depth), ' ');
      if (line.Kind == clNoFindings) std::cout << TerminalNative(File) << ": ";
      std::cout << TerminalText(line.Text) << '\n';
    }
  }
  // Only findings raise the status. Copy features alone are reported but still give ExitOk.
  return findings.empty() ? ExitOk : ExitFindings;
}

}  // namespace

int RunCheck(const std::vector<std::string>& Files, const TImageChoice& Choice, bool Json) {
  // A single file prints a bare object, not an array of one, so readers of the JSON must expect
  // both shapes.
  if (Files.size() == 1) return CheckOne(Files[0], false, Choice, Json, nullptr);
  if (!Json)
    return ForEachImage(Files, true,
                        [&](const std::string& File) { return CheckOne(File, true, Choice, false, nullptr); });
  nlohmann::json all = nlohmann::json::array();
  int worst = ExitOk;
  // Does not go through ForEachImage, whose headings and blank lines on stdout would break up the
  // JSON.
  for (const std::string& File : Files) worst = WorseStatus(worst, CheckOne(File, true, Choice, true, &all));
  std::cout << all.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  return worst;
}

}  // namespace cli
