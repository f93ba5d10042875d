/*
 * Supplies the default thread count and draws the batch progress line on stderr, where Show limits
 * how often it is redrawn and Clear erases it only if one is showing.
 */
#include "CliBatch.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "UsableCores.h"

namespace cli {

unsigned DefaultJobs() { return quilvane::UsableCores(); }

TBatchProgress::TBatchProgress(size_t Total)
    : FTotal(Total), FEnabled(Total > 1 && ::isatty(STDERR_FILENO)), FStart(TClock::now()) {}

void TBatchProgress::Clear() {
  if (!FShown) return;
  std::cerr << "\r\033[K" << std::flush;
  FShown = false;
}

void TBatchProgress::Show(size_t Done) {
  if (!FEnabled || Done >= FTotal) return;
  const TClock::time_point now = TClock::now();
  if (now - FStart < std::chrono::seconds(1)) return;
  if (FShown && now - FLastDrawn < std::chrono::milliseconds(100)) return;
  // The erase code after the text removes the tail of a longer earlier line.
  std::cerr << "\r" << Done << " of " << FTotal << " files\033[K" << std::flush;
  FShown = true;
  FLastDrawn = now;
}

}  // namespace cli
