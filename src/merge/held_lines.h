#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "merge/console.h"

namespace mcmerge {

/// A step's lines kept back until the step is known to be complete, then
/// written to the real console in their order: a group of steps waits for one
/// flush to disk before any of them may finish, and their lines must not tell
/// of work that a failure of the group may still undo.
class HeldLines : public Console {
 public:
  void line(std::string_view text = {}) override { entries_.emplace_back(true, std::string(text)); }
  void part(std::string_view text) override { entries_.emplace_back(false, std::string(text)); }

  /// Writes every held line to `console` and holds none any more.
  void release(Console& console) {
    for (const auto& [wholeLine, text] : entries_) {
      if (wholeLine) {
        console.line(text);
      } else {
        console.part(text);
      }
    }
    entries_.clear();
  }

 private:
  std::vector<std::pair<bool, std::string>> entries_;
};

}  // namespace mcmerge
