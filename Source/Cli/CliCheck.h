#pragma once
// quilvane-cli check: the structure quirks of a DSK file, as text or JSON.

#include <string>
#include <vector>

namespace cli {

struct TImageChoice;

// 0 when no image shows any, 1 when one shows some, 3 when one does not load. JSON: one
// object, or an array of them for several images.
int RunCheck(const std::vector<std::string>& Files, const TImageChoice& Choice, bool Json);

}  // namespace cli
