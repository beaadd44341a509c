#include "fs/path_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

namespace mcmerge::fs {
namespace {

TEST(QuotedPath, EscapesQuotesAndBackslashesOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"/data/in/3_045012.mc", R"("/data/in/3_045012.mc")"},
      {"with space/and\ttab", "\"with space/and\ttab\""},
      {R"(/in/a"b)", R"("/in/a\"b")"},
      {R"(/in/a\b)", R"("/in/a\\b")"},
      {R"("\")", R"("\"\\\"")"},
      {R"(C:\merge\"odd"\)", R"("C:\\merge\\\"odd\"\\")"},
      {"/in/caf\xC3\xA9'`$", "\"/in/caf\xC3\xA9'`$\""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(quoted(fromNarrow(text)), expected) << text;
  }
}

}  // namespace
}  // namespace mcmerge::fs
