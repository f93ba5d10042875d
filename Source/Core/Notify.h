#pragma once
// The one way the core shows a message box: the GUI installs a handler that opens a
// QMessageBox, tests record, and the command line prints to stderr.

#include <cstdint>
#include <functional>
#include <string>

namespace quilvane {

enum TNotifyKind : uint8_t { nkInformation, nkWarning, nkError };

using TNotifyHandler = std::function<void(TNotifyKind Kind, const std::string& Text)>;

// Returns the handler that was installed before.
TNotifyHandler SetNotifyHandler(TNotifyHandler Handler);
// A handler for the calling thread alone, used instead of the process-wide one while set
// (an empty one unsets it): lets several threads load at once, each with its own sink.
// Returns the thread's handler before.
TNotifyHandler SetThreadNotifyHandler(TNotifyHandler Handler);
void Notify(TNotifyKind Kind, const std::string& Text);

// Installs a handler for the lifetime of the object and restores the previous one.
class TScopedNotifyHandler {
 public:
  explicit TScopedNotifyHandler(TNotifyHandler Handler) : FPrevious(SetNotifyHandler(std::move(Handler))) {}
  ~TScopedNotifyHandler() { SetNotifyHandler(std::move(FPrevious)); }
  TScopedNotifyHandler(const TScopedNotifyHandler&) = delete;
  TScopedNotifyHandler& operator=(const TScopedNotifyHandler&) = delete;

 private:
  TNotifyHandler FPrevious;
};

// Installs a handler for the calling thread for the lifetime of the object.
class TScopedThreadNotifyHandler {
 public:
  explicit TScopedThreadNotifyHandler(TNotifyHandler Handler) : FPrevious(SetThreadNotifyHandler(std::move(Handler))) {}
  ~TScopedThreadNotifyHandler() { SetThreadNotifyHandler(std::move(FPrevious)); }
  TScopedThreadNotifyHandler(const TScopedThreadNotifyHandler&) = delete;
  TScopedThreadNotifyHandler& operator=(const TScopedThreadNotifyHandler&) = delete;

 private:
  TNotifyHandler FPrevious;
};

}  // namespace quilvane
