#pragma once
// The advisory lock a program changing an image file holds from loading it to saving it,
// so that two writers of one file take turns instead of the later save silently undoing
// the earlier one. Readers need none: a save replaces the file whole, never in place.

#include <chrono>
#include <functional>
#include <string>

#include "DskImage.h"

namespace quilvane {

// Another program kept the file locked for longer than the caller would wait.
class TImageBusy : public TDSKStreamError {
 public:
  TImageBusy(const std::string& Path, const std::string& Reason, std::string Holder)
      : TDSKStreamError(Path, Reason), FHolder(std::move(Holder)) {}
  // "quilvane-cli, process 1234", or empty when the system does not tell.
  const std::string& Holder() const { return FHolder; }

 private:
  std::string FHolder;
};

class TImageLock {
 public:
  TImageLock() = default;  // holds nothing
  ~TImageLock() { Release(); }
  TImageLock(TImageLock&& Other) noexcept : FFd(Other.FFd) { Other.FFd = -1; }
  TImageLock& operator=(TImageLock&& Other) noexcept;
  TImageLock(const TImageLock&) = delete;
  TImageLock& operator=(const TImageLock&) = delete;

  // Locks the file Path names, waiting up to Wait while another program holds it; throws
  // TImageBusy when it still does then. A save replaces the file by renaming a new one
  // over it, and the lock stays with the old one: so once locked, the name is checked to
  // still be the file locked, and the lock taken again on the new file where it is not.
  // Returns an empty lock when there is nothing to lock (no such file, not a regular file,
  // a file system without locks): the caller's load or save then says what is wrong.
  static TImageLock Acquire(const std::string& Path, std::chrono::milliseconds Wait);

  bool Held() const { return FFd >= 0; }
  // True while Path still names the file this lock holds.
  bool Covers(const std::string& Path) const;
  void Release();

  // Who holds the lock on the file Path names, as "quilvane-cli, process 1234"; empty
  // when nobody does or the system does not tell.
  static std::string Holder(const std::string& Path);

  // Test seam: runs once the file is opened, before it is locked.
  static void SetBeforeLockHook(std::function<void()> Hook) { BeforeLockHook() = std::move(Hook); }

 private:
  explicit TImageLock(int Fd) : FFd(Fd) {}
  static std::function<void()>& BeforeLockHook();

  int FFd = -1;
};

}  // namespace quilvane
