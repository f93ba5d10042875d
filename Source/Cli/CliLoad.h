#pragma once
// The one way quilvane-cli reads an image, for every command, and the one way it says
// what a load or a save reported: "quilvane-cli: FILE: error: ...", "...: warning: ...",
// "...: note: ...".

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "CliFormatNames.h"
#include "Containers.h"
#include "DskImage.h"

namespace cli {

// Where this thread's error lines go: stderr, or the buffer of the file a batch thread reads.
std::ostream& Errors();

// Sends this thread's error lines to To while alive.
class TErrorCapture {
 public:
  explicit TErrorCapture(std::ostream& To);
  ~TErrorCapture();
  TErrorCapture(const TErrorCapture&) = delete;
  TErrorCapture& operator=(const TErrorCapture&) = delete;

 private:
  std::ostream* FPrevious;
};

// "quilvane-cli: CONTEXT: TEXT" (no context: "quilvane-cli: TEXT"), both in the locale's encoding.
void PrintError(const std::string& Context, const std::string& NativeText);

struct TReport {
  quilvane::TReportKind Kind;
  std::string Context;  // the file, or "archive.zip: member.dsk"
  std::string Text;     // in the locale's encoding
};
void PrintReport(const TReport& Report);
void PrintReports(const std::vector<TReport>& Reports);

// Records the core's message boxes raised on this thread while alive (a save's refusal,
// a new image's problems) as reports about Context.
class TReportScope {
 public:
  explicit TReportScope(std::string Context);
  ~TReportScope();
  TReportScope(const TReportScope&) = delete;
  TReportScope& operator=(const TReportScope&) = delete;
  std::vector<TReport> Reports;

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

struct TLoadedImage {
  std::string Name;  // the file, or "archive.zip: member.dsk"
  std::unique_ptr<quilvane::TDSKImage> Image;
};

struct TLoaded {
  std::string File;
  std::vector<TLoadedImage> Images;  // empty when nothing loaded; the reports say why
  std::vector<TReport> Reports;      // in the order they arose
  bool Stream = false;               // read from a pipe or a device: nothing goes back to it
  bool Ok() const { return !Images.empty(); }
  // The error reports' texts, a line each: why nothing loaded.
  std::string ErrorText() const;
};

struct TLoadOptions {
  int RawFormat = -1;  // index into RawFormats(); -1 decides by size and content
};

// Reads every image File holds (DSK, raw, MGT, SAD, IMD, any of them in gzip or zip),
// pipes and devices included: those are opened once and read whole, each wait for data
// bounded (QUILVANE_INPUT_WAIT seconds, default 10). Never throws for the file.
TLoaded Load(const std::string& File, const TLoadOptions& Options = {});

// A command that works on one image: the only one the file holds, or the one Member
// names ("member.dsk" or "archive.zip: member.dsk"). Null after saying why (no such
// member, or several and none chosen: the list is printed), with Status set.
TLoadedImage* ChooseImage(TLoaded& Loaded, const std::string& Member, int& Status);

// Which image a command that reads one takes from a file.
struct TImageChoice {
  std::string Member;  // in an archive holding several
  int RawFormat = -1;  // as TLoadOptions
};

// Load and ChooseImage with the reports printed: the image, kept until the process ends
// (or handed to Owner, for a command going through many); null after saying why, with
// Status set.
const quilvane::TDSKImage* LoadOne(const std::string& File, const TImageChoice& Choice, int& Status,
                                   std::unique_ptr<quilvane::TDSKImage>* Owner = nullptr);

// Read from a gzip or zip archive.
bool InArchive(const quilvane::TDSKImage& Image);

// The container an image read from a file goes back to: DSK (either variant), raw, SAD,
// IMD or HFE (v1 or v3, as read); ctInvalid for an image read from an archive.
quilvane::TContainerTarget SourceContainer(const quilvane::TDSKImage& Image);

// Why an image read from a format this program only reads (SCP, MFI) cannot be changed in
// place; empty for any other.
std::string ReadOnlyRefusal(const quilvane::TDSKImage& Image);

// Why a command that changes the image may not write it back to File; empty when it may.
std::string WriteBackRefusal(const TLoaded& Loaded, const quilvane::TDSKImage& Image);

// Writes a changed image over File in the container it was read from. A raw, SAD, IMD or HFE
// file that cannot hold all of it is left alone (the losses listed) unless Lossy. The old
// file stays on any failure. False after saying why.
bool SaveBack(quilvane::TDSKImage& Image, const std::string& File, bool Lossy);

}  // namespace cli
