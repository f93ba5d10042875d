#include "Notify.h"

#include <cstdio>

namespace {
void PrintToStderr(TNotifyKind Kind, const std::string& Text) {
  static const char* const prefix[] = {"", "warning: ", "error: "};
  std::fprintf(stderr, "%s%s\n", prefix[Kind <= nkError ? Kind : nkError], Text.c_str());
}

TNotifyHandler& Handler() {
  static TNotifyHandler handler = PrintToStderr;
  return handler;
}
}  // namespace

TNotifyHandler SetNotifyHandler(TNotifyHandler NewHandler) {
  TNotifyHandler previous = std::move(Handler());
  Handler() = NewHandler ? std::move(NewHandler) : TNotifyHandler(PrintToStderr);
  return previous;
}

void Notify(TNotifyKind Kind, const std::string& Text) { Handler()(Kind, Text); }
