#include "cli/quiet_console.h"

namespace mcmerge {

bool QuietConsole::mustBeRead(std::string_view text) {
  // A file left where it is for the next run (held back, changed, left by an
  // error) and a summary kept stale say so at their end; an entry of the input
  // that is no data file, and so stays there for ever, is skipped.
  return text.starts_with("-> WARNING: ") || text.ends_with(" for the next run") || text.starts_with("-> skipping ");
}

void QuietConsole::line(std::string_view text) {
  if (mustBeRead(text)) console_.line(text);
}

void QuietConsole::part(std::string_view) {}

void QuietConsole::urgentLine(std::string_view text) { console_.urgentLine(text); }

}  // namespace mcmerge
