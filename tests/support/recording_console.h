#pragma once

#include <string>
#include <string_view>

#include "core/console.h"

namespace mcmerge::test {

/// A console that keeps everything written to it, as standard output would
/// show it, so that a test reads a run's report whole.
class RecordingConsole : public Console {
 public:
  void line(std::string_view text = {}) override {
    text_ += text;
    text_ += '\n';
  }
  void part(std::string_view text) override { text_ += text; }
  void urgentLine(std::string_view text) override { line(text); }

  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

}  // namespace mcmerge::test
