#pragma once
// What a save must ask before it writes, decided apart from any window: the front end
// gathers the facts (the target, what the target loses, the file's version now and as
// last known) and asks the questions in the order given, stopping where an answer says so.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FileIdentity.h"

namespace quilvane {

class TDSKImage;

// What a save writes. An archive's name (zip, gzip) is no target anything writes.
enum TSaveKind : uint8_t { skStandardDSK, skExtendedDSK, skRaw, skSAD, skIMD, skHFE, skArchive };

// How the save came about: Save over the image's DSK file, Save back into the raw, SAD,
// IMD or gzip file it was read from, or Save As (a copy or not) under a name just chosen.
enum TSaveWay : uint8_t { swSave, swSaveBack, swSaveAs };

struct TSaveRequest {
  const TDSKImage* Image = nullptr;
  TSaveWay Way = swSave;
  TSaveKind Target = skStandardDSK;
  // The target is the file the image was read from: the writer itself refuses to put a
  // damaged image there, so nothing is asked first.
  bool OverSource = false;
  // The target is the file the image stands for (the one whose version is known).
  bool OverOwnFile = false;
  // That file's version as the window last read or wrote it, and as it is now.
  std::optional<TFileIdentity> Known, OnDisk;
  // What the target cannot hold of the image (the containers' loss list) and what it does
  // not record though no reader needs it; why it cannot take the image at all.
  std::vector<std::string> Losses, Notes;
  std::string Refusal;
  // Save back into a raw file kept as all of side 0, then side 1: written side by side.
  bool SideBySide = false;
  // The option to warn about conversion problems (variable track sizes in a standard file).
  bool WarnConversion = true;
};

enum TSaveQuestionKind : uint8_t {
  sqChangedOnDisk,       // another program changed the file: reload, save over it, save as, cancel
  sqRefused,             // the target cannot be written at all (Text says why): the save stops
  sqDamaged,             // the image was damaged when it was loaded: save what was read there?
  sqLosses,              // the target cannot hold Lines (and records none of Notes): save anyway?
  sqStandardCannotHold,  // a standard file cannot hold what Text says: save as extended instead?
  sqVariableTrackSizes,  // a standard file with the largest track size for every track: save anyway?
};

struct TSaveQuestion {
  TSaveQuestionKind Kind;
  std::string Text;
  std::vector<std::string> Lines;
  std::vector<std::string> Notes;

  friend bool operator==(const TSaveQuestion&, const TSaveQuestion&) = default;
};

// The questions in the order they are asked. A "yes" to sqStandardCannotHold saves an
// extended file, so nothing after it concerns a standard one.
std::vector<TSaveQuestion> SaveQuestions(const TSaveRequest& Request);

// The line a raw file kept side after side adds to the losses of a save back into it.
extern const char* const SideBySideLoss;
// Why an archive's name is no target.
extern const char* const ArchiveRefusal;

}  // namespace quilvane
