/*
 * Reads a small file whole, in blocks, and hands every failure back as text instead of raising it.
 * The FileSystemErrors here are built only for their wording.
 */
#include "report/summary_file.h"

#include <array>
#include <string>
#include <system_error>
#include <utility>

#include "fs/fs_error.h"
#include "fs/fs_ops.h"

namespace mcmerge {
namespace {

// A summary line is a few hundred bytes; a file of this size is something else.
constexpr std::size_t longestSummaryFile = 1 << 16;

SummaryFileText failed(std::string problem) { return {std::nullopt, std::move(problem)}; }

}  // namespace

SummaryFileText readSummaryFile(const std::filesystem::path& path) {
  fs::InputFile file(path);
  if (file.openError()) return failed(fs::FileSystemError("read", file.openError(), {path}).what());
  std::string text;
  std::array<char, 1 << 12> buffer;
  for (;;) {
    std::error_code error;
    const std::size_t count = file.read(buffer.data(), buffer.size(), error);
    if (error) return failed(fs::FileSystemError("read", error, {path}).what());
    // Nothing read and no error is the end of the file. An empty file thus gives an empty text,
    // not a missing one.
    if (count == 0) return {std::move(text), {}};
    text.append(buffer.data(), count);
    // Checked after each block, so at most one block beyond the limit is held; exactly 65536 bytes
    // still pass.
    if (text.size() > longestSummaryFile) {
      return failed("the file holds more than " + std::to_string(longestSummaryFile) +
                    " bytes, far more than a summary line");
    }
  }
}

}  // namespace mcmerge
