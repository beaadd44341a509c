#pragma once

#include <string_view>

#include "core/console.h"

namespace mcmerge {

/// The console of a quiet run (--quiet): passes on only the lines an operator
/// must read and drops the account of routine work. It sorts lines by the
/// kinds the log already has, so the code that writes them is the same for
/// every run: an error line (with the line that explains it) is urgent; a
/// warning begins "-> WARNING: "; a file that stays in the input says so, and
/// so does a summary kept for the next run. The progress of a read, a blank
/// line and every other line go nowhere. Holds no state: lines may come from
/// more than one thread, as they do to any console.
class QuietConsole : public Console {
 public:
  explicit QuietConsole(Console& console) : console_(console) {}

  void line(std::string_view text = {}) override;
  void part(std::string_view text) override;
  void urgentLine(std::string_view text) override;

  /// Whether a (not urgent) line is one that a quiet run still shows.
  static bool mustBeRead(std::string_view text);

 private:
  Console& console_;
};

}  // namespace mcmerge
