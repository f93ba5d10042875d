#pragma once
// Writes a file so that the old one survives any failure: the bytes go to a temporary
// file beside the target, which replaces the target only once everything is written.

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "DskImage.h"

namespace quilvane {

enum TSinkMode {
  smReplace,          // a file there is replaced; a link to a file updates the file it names
  smReplaceNoFollow,  // as smReplace, but a link at the target is refused, never followed
  smCreateNew,        // the target must not exist; a name taken meanwhile is never replaced
};

class TAtomicFileSink : public TByteSink {
 public:
  // Creates the temporary file; throws TDSKStreamError when the folder cannot take it or
  // the target is not something a save may replace (a device, a pipe, a dangling link, a
  // file with other hard links) or, for smCreateNew, exists at all.
  explicit TAtomicFileSink(std::string TargetPath, TSinkMode Mode = smReplace);
  ~TAtomicFileSink() override;  // discards the temporary unless committed
  TAtomicFileSink(const TAtomicFileSink&) = delete;
  TAtomicFileSink& operator=(const TAtomicFileSink&) = delete;

  void Write(const uint8_t* Bytes, size_t Count) override;
  // Flushes, closes and renames over the target (smCreateNew: gives the target its name
  // only while the name is free); throws on failure.
  void Commit();
  const std::string& TemporaryPath() const { return FTempPath; }
  const std::string& TargetPath() const { return FTargetPath; }
  long long Written() const { return FWritten; }

  // The temporary file's name for a target: short and fixed in length whatever the
  // target's, and recognisable as this target's, so a later save can sweep it up.
  static std::string TemporaryPrefix(const std::string& TargetPath);

  // Test seam: every sink fails once this many bytes in total have been written.
  static void SetFailAfter(long long Bytes) { FailAfter() = Bytes; }
  // Test seam: runs with the temporary's path as soon as it exists.
  static void SetAfterCreateHook(std::function<void(const std::string&)> Hook) { AfterCreateHook() = std::move(Hook); }

 private:
  friend std::vector<std::optional<TDSKStreamError>> CommitTogether(std::span<TAtomicFileSink* const> Sinks);
  // Commit's steps: the bytes handed to the system and their writing to disk started;
  // waited for until they are on disk; the name given. Each throws on failure.
  void StartWriting();
  void WaitWritten();
  void Publish();
  static long long& FailAfter();
  static std::function<void(const std::string&)>& AfterCreateHook();
  void Discard();

  std::string FTargetPath;
  TSinkMode FMode = smReplace;
  std::string FReplacePath;  // the file a link in FTargetPath names, else FTargetPath
  std::string FTempPath;
  std::FILE* FFile = nullptr;
  long long FWritten = 0;
  int FCleanupSlot = -1;  // where the signal handlers find FTempPath
};

// Commits many files as one: every file's writing to disk is started before any is
// waited for, each takes its name only once its own bytes are on disk, and each folder is
// synced once at the end rather than once a file. A crash leaves each name with its old
// file or its new one, never a part. A file that fails keeps its old one and its
// temporary goes; its error is at its place in the result (empty for one that took its
// name) and the others still take theirs.
std::vector<std::optional<TDSKStreamError>> CommitTogether(std::span<TAtomicFileSink* const> Sinks);
// How many files a caller should hold open for one CommitTogether: each holds a file
// descriptor and a place in the signal handlers' list until it is committed.
inline constexpr size_t CommitTogetherLimit = 64;

}  // namespace quilvane
