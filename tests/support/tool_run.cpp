#include "tool_run.h"

#include <regex>

#include "fs/path_text.h"

namespace mcmerge::test {
namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

#ifdef _WIN32
// Below the scratch directory Windows separates names with a backslash; the
// canonical form uses "/", so that one expectation serves every system. A
// backslash is never part of a Windows file name, so nothing is lost.
void useSlashesBelowScratch(std::string& output) {
  for (std::size_t at = output.find("<tmp>"); at != std::string::npos; at = output.find("<tmp>", at)) {
    for (at += 5; at < output.size() && output[at] != '\n' && output[at] != '"'; ++at) {
      if (output[at] == '\\') output[at] = '/';
    }
  }
}
#endif

}  // namespace

ToolRun runTool(const std::string& binary, const std::vector<std::string>& arguments, const ToolOptions& options,
                const std::string& programName) {
  return StartedTool(binary, arguments, options, programName).finish();
}

std::string canonicalOutput(std::string output, const std::filesystem::path& scratch) {
  static const std::regex buildLine(R"(Built [A-Z][a-z]{2} [ 123]\d \d{4} \d{2}:\d{2}:\d{2}\.\n)");
  std::smatch match;
  if (std::regex_search(output, match, buildLine)) {
    output.replace(static_cast<std::size_t>(match.position(0)), static_cast<std::size_t>(match.length(0)),
                   "Built <build time>.\n");
  }
  replaceAll(output, fs::narrow(scratch), "<tmp>");
#ifdef _WIN32
  useSlashesBelowScratch(output);
#endif
  return output;
}

}  // namespace mcmerge::test
