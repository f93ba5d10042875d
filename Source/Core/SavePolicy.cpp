/*
 * Works out what has to be asked or refused before a disk image is saved, and writes nothing
 * itself. SaveQuestions reads a request and returns its questions in order; an empty list means
 * there is nothing to ask. A save back into the image's own file and a save under a new name take
 * separate paths, and on the second a refusal ends the list.
 */
#include "SavePolicy.h"

#include "DskImage.h"

namespace quilvane {

const char* const SideBySideLoss =
    "the file's order: all of side 0, then side 1 (raw images are written side by side, track by track)";
const char* const ArchiveRefusal =
    "Quilvane writes no zip or gzip archives, and a disk image under an archive's name would not be one. "
    "Choose a .dsk, .img, .mgt, .sad or .imd name.";

std::vector<TSaveQuestion> SaveQuestions(const TSaveRequest& Request) {
  std::vector<TSaveQuestion> questions;
  if (!Request.Image) return questions;
  const TDSKImage& image = *Request.Image;
  // Asked only when both values are present and differ, and ahead of all other questions.
  if (Request.OverOwnFile && Request.Known && Request.OnDisk && *Request.Known != *Request.OnDisk)
    questions.push_back({sqChangedOnDisk, {}, {}, {}});
  const bool container = Request.Target != skStandardDSK && Request.Target != skExtendedDSK;
  // Runs the sector check only for a standard DSK target; an empty string means no problem.
  const auto standardProblem = [&]() -> std::string {
    return Request.Target == skStandardDSK ? image.CheckStandardSectors() : std::string();
  };

  if (Request.Way != swSaveAs) {
    // Back into the image's own file: a damaged image goes on to the writer, which refuses.
    if (container) {
      // A copy, so that the side-by-side line can be added without changing the request.
      std::vector<std::string> lines = Request.Losses;
      if (Request.SideBySide) lines.emplace_back(SideBySideLoss);
      if (!lines.empty()) questions.push_back({sqLosses, {}, std::move(lines), {}});
    } else if (!image.Corrupt()) {
      if (std::string problem = standardProblem(); !problem.empty())
        questions.push_back({sqStandardCannotHold, std::move(problem), {}, {}});
    }
    return questions;
  }

  if (image.Corrupt()) {
    // Over the file it came from the writer refuses; elsewhere what was read may be kept.
    if (Request.OverSource) return questions;
    // No return here: a refusal or losses can still follow this question.
    questions.push_back({sqDamaged, {}, {}, {}});
  }
  // Must precede the next test, as an archive also counts as a container.
  if (Request.Target == skArchive) {
    questions.push_back({sqRefused, ArchiveRefusal, {}, {}});
    return questions;
  }
  if (container && !Request.Refusal.empty()) {
    questions.push_back({sqRefused, Request.Refusal, {}, {}});
    return questions;
  }
  if (!Request.Losses.empty()) questions.push_back({sqLosses, {}, Request.Losses, Request.Notes});
  if (Request.Target != skStandardDSK) return questions;
  // Varying track sizes are raised only when the sectors themselves fit, so at most one of the two
  // questions is asked.
  if (std::string problem = standardProblem(); !problem.empty())
    questions.push_back({sqStandardCannotHold, std::move(problem), {}, {}});
  else if (!image.Disk().IsTrackSizeUniform() && Request.WarnConversion)
    questions.push_back({sqVariableTrackSizes, {}, {}, {}});
  return questions;
}

}  // namespace quilvane
