#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/console.h"

namespace mcmerge {

/// A step's lines kept back until the step is known to be complete, then
/// written to the real console in their order: a group of steps waits for one
/// flush to disk before any of them may finish, and their lines must not tell
/// of work that a failure of the group may still undo.
class HeldLines : public Console {
 public:
  void line(std::string_view text = {}) override { entries_.emplace_back(Kind::line, std::string(text)); }
  void part(std::string_view text) override {
    // A long read's progress comes a dot at a time; one entry holds them all.
    if (!entries_.empty() && entries_.back().first == Kind::part) {
      entries_.back().second += text;
    } else {
      entries_.emplace_back(Kind::part, std::string(text));
    }
  }
  void urgentLine(std::string_view text) override { entries_.emplace_back(Kind::urgentLine, std::string(text)); }

  /// Whether a line that must be out at once is among those held: the step that
  /// wrote it must then finish without waiting for others.
  bool holdsUrgentLine() const {
    for (const auto& entry : entries_)
      if (entry.first == Kind::urgentLine) return true;
    return false;
  }

  /// Writes every held line to `console`, each as it was given, and holds none
  /// any more.
  void release(Console& console) {
    for (const auto& [kind, text] : entries_) {
      switch (kind) {
        case Kind::line:
          console.line(text);
          break;
        case Kind::part:
          console.part(text);
          break;
        case Kind::urgentLine:
          console.urgentLine(text);
          break;
      }
    }
    entries_.clear();
  }

 private:
  enum class Kind { line, part, urgentLine };
  std::vector<std::pair<Kind, std::string>> entries_;
};

}  // namespace mcmerge
