// The least system work that a merge run cannot avoid, as a yardstick for the
// tool: list the input directory, rename each incoming data file into the merge
// directory (under a raised package number when its name is taken), delete the
// summary files that came in, list the merge directory once, read every data
// file of the touched kiln runs, and write one small file per kiln run.
// It parses no values and prints one line of counts at the end. Optionally it also copies each
// incoming file into a backup directory, and makes the copies and the small
// files durable before renaming them into place, as the tool does, so that the
// cost of durability can be told apart.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kilnRunCount = 10 * 1000;
constexpr unsigned raiseStep = 200;

[[noreturn]] void fail(const std::string& what, const std::string& name) {
  throw std::runtime_error(what + " " + name + ": " + std::strerror(errno));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isDataFileName(std::string_view name) {
  if (name.size() != 11 || !isDigit(name[0]) || name[1] != '_' || name.substr(8) != ".mc") return false;
  for (std::size_t i = 2; i < 8; ++i) {
    if (!isDigit(name[i])) return false;
  }
  return true;
}

std::size_t kilnRunIndex(std::string_view name) {
  return static_cast<std::size_t>(name[0] - '0') * 1000 + static_cast<std::size_t>(name[2] - '0') * 100 +
         static_cast<std::size_t>(name[3] - '0') * 10 + static_cast<std::size_t>(name[4] - '0');
}

unsigned packageNumber(std::string_view name) {
  return static_cast<unsigned>(name[5] - '0') * 100 + static_cast<unsigned>(name[6] - '0') * 10 +
         static_cast<unsigned>(name[7] - '0');
}

class Directory {
 public:
  explicit Directory(const std::string& path) : path_(path), stream_(::opendir(path.c_str())) {
    if (stream_ == nullptr) fail("opendir", path);
  }
  ~Directory() { ::closedir(stream_); }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  int descriptor() const { return ::dirfd(stream_); }
  const std::string& path() const { return path_; }

  // Regular and other entries alike; "." and ".." are left out.
  template <class Visit>
  void forEachName(Visit visit) {
    errno = 0;
    while (const dirent* entry = ::readdir(stream_)) {
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") visit(name);
      errno = 0;
    }
    if (errno != 0) fail("readdir", path_);
  }

 private:
  std::string path_;
  DIR* stream_;
};

class Descriptor {
 public:
  explicit Descriptor(int value) : value_(value) {}
  ~Descriptor() {
    if (value_ >= 0) ::close(value_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return value_; }

 private:
  int value_;
};

struct FloorOptions {
  std::string input;
  std::string merge;
  std::string backup;  // empty: no backups
  bool durable = false;
};

void writeAll(int descriptor, const char* data, std::size_t size, const std::string& name) {
  while (size > 0) {
    const ssize_t written = ::write(descriptor, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("write", name);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Writes a new file under a temporary name and renames it over `name`, with an
// fsync first when durability is asked for. Never writing into an existing file
// also keeps a scenario copy that shares files with its original by hard links
// from changing that original.
void replaceFile(int directory, const std::string& name, std::string_view content, bool durable) {
  const std::string temporary = ".floor-" + name + ".tmp";
  {
    Descriptor file(::openat(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0) fail("open", temporary);
    writeAll(file.get(), content.data(), content.size(), temporary);
    if (durable && ::fsync(file.get()) != 0) fail("fsync", temporary);
  }
  if (::renameat(directory, temporary.c_str(), directory, name.c_str()) != 0) fail("rename", name);
}

std::string readWhole(int directory, std::string_view name, std::array<char, 1 << 16>& buffer) {
  const std::string fileName(name);
  Descriptor file(::openat(directory, fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) fail("open", fileName);
  std::string content;
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      fail("read", fileName);
    }
    if (count == 0) return content;
    content.append(buffer.data(), static_cast<std::size_t>(count));
  }
}

// Renames one incoming data file into the merge directory without replacing a
// file there, raising its package number by 200 at a time while names are taken.
void moveIn(int inputDirectory, int mergeDirectory, std::string_view name) {
  std::string target(name);
  const unsigned package = packageNumber(name);
  for (unsigned raise = 0; raise < 1000; raise += raiseStep) {
    const unsigned raised = (package + raise) % 1000;
    if (raised == 0) continue;
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03u", raised);
    target.replace(5, 3, digits);
    const std::string source(name);
    if (::renameat2(inputDirectory, source.c_str(), mergeDirectory, target.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EEXIST) fail("rename", source);
  }
  throw std::runtime_error("every package number of " + std::string(name) + " is taken");
}

struct FloorCounts {
  std::size_t moved = 0;
  std::size_t filesRead = 0;
  std::size_t bytesRead = 0;
};

FloorCounts runFloor(const FloorOptions& options) {
  FloorCounts counts;
  std::bitset<kilnRunCount> touched;
  std::array<char, 1 << 16> buffer;
  {
    Directory input(options.input);
    Directory merge(options.merge);
    std::vector<std::string> incomingSummaries;
    std::optional<Directory> backup;
    if (!options.backup.empty()) backup.emplace(options.backup);
    input.forEachName([&](std::string_view name) {
      if (!isDataFileName(name)) return;
      touched.set(kilnRunIndex(name));
      if (backup) {
        replaceFile(backup->descriptor(), std::string(name), readWhole(input.descriptor(), name, buffer),
                    options.durable);
      }
      if (packageNumber(name) == 0) {
        incomingSummaries.emplace_back(name);
      } else {
        moveIn(input.descriptor(), merge.descriptor(), name);
        ++counts.moved;
      }
    });
    for (const std::string& name : incomingSummaries) {
      if (::unlinkat(input.descriptor(), name.c_str(), 0) != 0) fail("unlink", name);
    }
  }

  Directory merge(options.merge);
  std::vector<std::vector<std::string>> filesOfRun(kilnRunCount);
  merge.forEachName([&](std::string_view name) {
    if (!isDataFileName(name) || packageNumber(name) == 0) return;
    const std::size_t run = kilnRunIndex(name);
    if (touched.test(run)) filesOfRun[run].emplace_back(name);
  });
  for (std::size_t run = 0; run < kilnRunCount; ++run) {
    if (!touched.test(run)) continue;
    std::size_t runBytes = 0;
    for (const std::string& name : filesOfRun[run]) {
      runBytes += readWhole(merge.descriptor(), name, buffer).size();
      ++counts.filesRead;
    }
    counts.bytesRead += runBytes;
    char summaryName[16];
    std::snprintf(summaryName, sizeof summaryName, "%zu_%03zu000.mc", run / 1000, run % 1000);
    // As long as a real summary line, so that the write costs what the tool's does.
    std::string line = std::to_string(filesOfRun[run].size()) + "," + std::to_string(runBytes);
    line.resize(150, '0');
    line += "\r\n";
    replaceFile(merge.descriptor(), summaryName, line, options.durable);
  }
  return counts;
}

int usage() {
  std::cerr << "usage: mcmerge_io_floor [--backup DIRECTORY] [--durable] INPUT MERGE\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  FloorOptions options;
  std::vector<std::string> directories;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == "--backup" && i + 1 < argc) {
      options.backup = argv[++i];
    } else if (argument == "--durable") {
      options.durable = true;
    } else if (argument.starts_with("--")) {
      return usage();
    } else {
      directories.emplace_back(argument);
    }
  }
  if (directories.size() != 2) return usage();
  options.input = directories[0];
  options.merge = directories[1];
  try {
    const FloorCounts counts = runFloor(options);
    std::cout << "moved " << counts.moved << ", read " << counts.filesRead << " files, " << counts.bytesRead
              << " bytes\n";
  } catch (const std::exception& error) {
    std::cerr << "mcmerge_io_floor: " << error.what() << '\n';
    return 2;
  }
  return 0;
}
