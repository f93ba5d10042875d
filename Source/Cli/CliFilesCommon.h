#pragma once
// What the file commands share across their files: host files, the image opened with its
// file system, names and patterns. Not for other parts of quilvane-cli.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "CliFiles.h"
#include "CpmFileSystem.h"
#include "DskImage.h"
#include "ImageLock.h"
#include "SamFileSystem.h"

namespace cli::files {

using Json = nlohmann::ordered_json;

// "quilvane-cli: CONTEXT: TEXT" on standard error, the text escaped for the terminal.
void Error(const std::string& Context, const std::string& ModelText);
bool ReadHostFile(const std::string& Path, std::vector<uint8_t>& Bytes);
bool ParseAddress(const std::string& Option, const std::string& Text, uint16_t& Value);
bool ParseUser(const std::string& Text, uint8_t& User);
bool ParseQualified(const std::string& Text, uint8_t DefaultUser, uint8_t& User, quilvane::TCpmName& Name);

struct TOpened {
  quilvane::TImageLock Lock;  // a writer's, from before the load until after the save
  bool Lossy = false;         // write back even what the file's container cannot hold
  std::unique_ptr<quilvane::TDSKImage> Image;
  std::unique_ptr<quilvane::TCpmFileSystem> Cpm;
  std::unique_ptr<quilvane::TSamFileSystem> Sam;
};

// Loads the image and finds its file system; a command that changes it learns first
// whether it can be written back. The status when not.
int Open(const TFileArguments& A, bool Writable, TOpened& Opened);
// Files of every pattern, each once, in directory order; reports patterns that match nothing.
bool MatchAll(const std::string& Image, const quilvane::TCpmFileSystem& Fs, const std::vector<std::string>& Patterns,
              std::vector<const quilvane::TCpmFile*>& Found);
// "RSA" with "-" for each attribute not set.
std::string Attributes(uint8_t A);
// Writes the changed image over its file in the container it came from.
int Commit(TOpened& O, const std::string& File);
// Why put adds nothing when the disk has a file of the name it would use.
std::string NameTaken(const std::string& Shown);

// The SAM side of the writing commands (CliFilesSam.cpp).
int PutOnSam(const TFileArguments& A, TOpened& O, std::vector<std::vector<uint8_t>>& Data);
using TSamFileEdit = std::function<std::string(quilvane::TSamFileSystem& Fs, const quilvane::TSamFile& File)>;
// Applies Edit to every matching file; the first refusal leaves the image file unchanged.
int EditSamMatching(const TFileArguments& A, TOpened& O, const char* Verb, const TSamFileEdit& Edit);
int RenOnSam(const TFileArguments& A, TOpened& O);
int RecoverOnSam(const TFileArguments& A, TOpened& O);
// Attributes as SAM shows them: P protected, H hidden.
int ListSamAttributes(const TFileArguments& A, TOpened& O);

// The reading commands (CliListGet.cpp).
int RunLsAll(const TFileArguments& A);
int RunGet(const TFileArguments& A);

}  // namespace cli::files
