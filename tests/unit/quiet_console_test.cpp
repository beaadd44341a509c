/*
 * Checks which lines get through a quiet console to the console it wraps, by sending it the output
 * of a run and comparing everything that arrives.
 */
#include "cli/quiet_console.h"

#include <gtest/gtest.h>

#include "recording_console.h"

namespace mcmerge {
namespace {

// Lines as a run writes them: the quiet console passes the ones an operator
// must act on, whatever the run around them, and drops the routine ones.
TEST(QuietConsoleTest, PassesWarningsErrorsAndFilesLeftAndDropsTheRest) {
  // Stands in for the real console and keeps what reaches it; declared first, so it outlives the
  // quiet console that writes to it.
  test::RecordingConsole recorded;
  QuietConsole quiet(recorded);

  quiet.line();
  quiet.line("- input directory:\t/srv/kiln/in");
  quiet.line("-> found /srv/kiln/in/3_045012.mc");
  quiet.line("-> moving 3_045012.mc to /srv/kiln/merge/3_045012.mc");
  // A line built from parts must vanish as a whole: if the closing line came through, a lone "
  // [20]" would be left on the screen.
  quiet.part("-> reading boards from 3_045012.mc");
  quiet.part("..");
  quiet.line(" [20]");
  quiet.line("-> /srv/kiln/in/3_045013.mc is gone: another program took it");
  // Passes because the warning follows the arrow directly. In the "found" line near the end the
  // same words stand inside a path, and that line is dropped.
  quiet.line("-> WARNING: file /srv/kiln/merge/3_045012.mc already exists, so increasing the package number: 3_045212.mc");
  quiet.line("-> skipping invalid file \"notes.txt\"");
  quiet.line("-> skipping symbolic link \"3_045014.mc\"");
  quiet.line("-> /srv/kiln/in/3_045015.mc is open for writing in another program, so leaving it in the input "
             "directory for the next run");
  // These two go through urgentLine and must both come out, with or without an arrow at the start.
  quiet.urgentLine("Error occured: open: Permission denied: \"/srv/kiln/in/3_045016.mc\"");
  quiet.urgentLine("-> tried package numbers 016, 216 of kiln 3, run 45: each holds other data");
  quiet.line("-> leaving 3_045016.mc in the input directory for the next run");
  quiet.line("-> keeping /srv/kiln/merge/3_045000.mc as it was; it stays pending for the next run");
  // A line that only mentions a warning or the next run in passing is routine.
  quiet.line("-> found /srv/kiln/in/-> WARNING: 3_045017.mc");
  quiet.line("-> scheduling summary file \"3_045000.mc\" left pending by an earlier run");

  // The whole text is compared, so a line that is lost, added, changed or out of order fails the
  // test.
  EXPECT_EQ(recorded.text(),
            "-> WARNING: file /srv/kiln/merge/3_045012.mc already exists, so increasing the package number: "
            "3_045212.mc\n"
            "-> skipping invalid file \"notes.txt\"\n"
            "-> skipping symbolic link \"3_045014.mc\"\n"
            "-> /srv/kiln/in/3_045015.mc is open for writing in another program, so leaving it in the input "
            "directory for the next run\n"
            "Error occured: open: Permission denied: \"/srv/kiln/in/3_045016.mc\"\n"
            "-> tried package numbers 016, 216 of kiln 3, run 45: each holds other data\n"
            "-> leaving 3_045016.mc in the input directory for the next run\n"
            "-> keeping /srv/kiln/merge/3_045000.mc as it was; it stays pending for the next run\n");
}

}  // namespace
}  // namespace mcmerge
