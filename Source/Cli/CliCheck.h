#pragma once
// quilvane-cli check: the structure quirks of a DSK file, as text or JSON.

#include <string>

namespace cli {

struct TImageChoice;

// 0 when the image shows none, 1 when it shows some, 3 when it does not load.
int RunCheck(const std::string& File, const TImageChoice& Choice, bool Json);

}  // namespace cli
