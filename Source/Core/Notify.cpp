/*
 * Delivers each message to the calling thread's handler if it has one, and otherwise to the
 * process-wide handler. The latter starts as printing to stderr and returns to that when an empty
 * handler is installed. Both setters hand back the handler they displace, which the scoped classes
 * in Notify.h use to restore it.
 */
#include "Notify.h"

#include <cstdio>

namespace quilvane {

namespace {
void PrintToStderr(TNotifyKind Kind, const std::string& Text) {
  static const char* const prefix[] = {"", "warning: ", "error: "};
  // A kind beyond nkError gets the error prefix instead of indexing past the table.
  std::fprintf(stderr, "%s%s\n", prefix[Kind <= nkError ? Kind : nkError], Text.c_str());
}

TNotifyHandler& Handler() {
  static TNotifyHandler handler = PrintToStderr;
  return handler;
}

TNotifyHandler& ThreadHandler() {
  thread_local TNotifyHandler handler;
  return handler;
}
}  // namespace

TNotifyHandler SetNotifyHandler(TNotifyHandler NewHandler) {
  TNotifyHandler previous = std::move(Handler());
  Handler() = NewHandler ? std::move(NewHandler) : TNotifyHandler(PrintToStderr);
  return previous;
}

TNotifyHandler SetThreadNotifyHandler(TNotifyHandler NewHandler) {
  TNotifyHandler previous = std::move(ThreadHandler());
  ThreadHandler() = std::move(NewHandler);
  return previous;
}

void Notify(TNotifyKind Kind, const std::string& Text) {
  if (const TNotifyHandler& own = ThreadHandler()) {
    own(Kind, Text);
    return;
  }
  Handler()(Kind, Text);
}

}  // namespace quilvane
