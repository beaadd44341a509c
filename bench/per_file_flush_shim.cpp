// Preloaded into the tool only to measure: makes every file system report
// itself as FAT, a local file system whose flush as a whole the tool does not
// trust, so that each file is flushed on its own as on Windows, a network
// share, an SD card or a kernel before 5.8, on whatever disk the benchmark
// runs. FAT is not shared over a network, so every other answer of the run
// (the check for a writer, above all) stays as it is on the real disk. Never
// part of a shipped run.

#include <dlfcn.h>
#include <sys/vfs.h>

namespace {

constexpr long fatType = 0x4d44;

using StatusOfOpenFile = int (*)(int, struct statfs*);
using StatusOfPath = int (*)(const char*, struct statfs*);

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fstatfs(int descriptor, struct statfs* fileSystem) {
  static const auto real = next<StatusOfOpenFile>("fstatfs");
  const int result = real(descriptor, fileSystem);
  if (result == 0) fileSystem->f_type = fatType;
  return result;
}

int statfs(const char* path, struct statfs* fileSystem) {
  static const auto real = next<StatusOfPath>("statfs");
  const int result = real(path, fileSystem);
  if (result == 0) fileSystem->f_type = fatType;
  return result;
}

}
