#pragma once
// quilvane-cli check: the structure quirks of a DSK file, as text or JSON.

#include <string>

namespace cli {

// 0 when the file shows none, 1 when it shows some or does not load.
int RunCheck(const std::string& File, bool Json);

}  // namespace cli
