// Preloaded into the tool only to measure or to test: makes every call that
// asks for durability (fsync, fdatasync, syncfs, sync) succeed at once, so that
// a benchmark can tell how much of a run's time the durability of backups and
// summaries costs, and the durability trace check can show that it catches a
// build without it. Never part of a shipped run.

#include <unistd.h>

extern "C" {

int fsync(int) { return 0; }

int fdatasync(int) { return 0; }

int syncfs(int) noexcept { return 0; }

void sync() noexcept {}

}
