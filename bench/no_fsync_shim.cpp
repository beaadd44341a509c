// Preloaded into the tool for one measurement only: makes fsync and fdatasync
// succeed at once, so that a benchmark can tell how much of a run's time the
// durability of backups and summaries costs. Never part of a shipped run.

#include <unistd.h>

extern "C" {

int fsync(int) { return 0; }

int fdatasync(int) { return 0; }

}
