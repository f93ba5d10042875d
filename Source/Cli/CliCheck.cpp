#include "CliCheck.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "CliCommands.h"
#include "CliLoad.h"
#include "CliOutput.h"
#include "DskLint.h"

using namespace quilvane;

namespace cli {

int RunCheck(const std::string& File, const TImageChoice& Choice, bool Json) {
  int status = ExitOk;
  const TDSKImage* image = LoadOne(File, Choice, status);
  if (!image) return status;
  const std::vector<TLintFinding> findings = LintImage(*image);
  if (Json) {
    auto place = [](int Value) { return Value < 0 ? nlohmann::json(nullptr) : nlohmann::json(Value); };
    nlohmann::json out = {{"file", File}, {"findings", nlohmann::json::array()}};
    for (const TLintFinding& finding : findings)
      out["findings"].push_back({{"side", place(finding.Side)},
                                 {"track", place(finding.Track)},
                                 {"sector", place(finding.Sector)},
                                 {"text", Latin1ToUtf8(finding.Text)}});
    std::cout << out.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  } else {
    for (const TLintFinding& finding : findings) std::cout << TerminalText(finding.Text) << '\n';
    if (findings.empty()) std::cout << TerminalNative(File) << ": no findings\n";
  }
  return findings.empty() ? ExitOk : ExitFindings;
}

}  // namespace cli
