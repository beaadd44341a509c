#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace mcmerge::fs {

/// The error of a failed file-system operation. Its message is the one form the
/// operator sees for every such failure:
///   operation ": " description [": \"" path1 "\"" [", \"" path2 "\""]]
/// where description is the system's own text for `code`.
class FileSystemError : public std::runtime_error {
 public:
  /// Whether the failure lies with the file being read, the source of a copy
  /// or move, or elsewhere: a destination, a directory, the system. A failing
  /// source concerns that one file; anything else may concern every file.
  enum class Side { elsewhere, source };

  FileSystemError(std::string operation, std::error_code code, std::vector<std::filesystem::path> paths = {},
                  Side side = Side::elsewhere);

  const std::string& operation() const { return operation_; }
  const std::error_code& code() const { return code_; }
  const std::vector<std::filesystem::path>& paths() const { return paths_; }
  Side side() const { return side_; }

 private:
  std::string operation_;
  std::error_code code_;
  std::vector<std::filesystem::path> paths_;
  Side side_;
};

/// The message text of a file-system error, separate so it can be checked alone.
std::string fileSystemErrorText(const std::string& operation, const std::error_code& code,
                                const std::vector<std::filesystem::path>& paths);

/// The failure of opening something that is neither a regular file nor a
/// directory (a FIFO, a device, a socket) for reading: the system opens them,
/// but they hold no data file and reading one may wait for ever.
std::error_code notARegularFile();

/// True for the answer that another program holds the file and does not share
/// it (Windows); POSIX systems have no such answer.
bool isInUseByAnotherProgram(const std::error_code& code);

/// True for the answers that mean "there is no such entry": a missing file, or a
/// path through something that is not a directory.
bool isNotFound(const std::error_code& code);

}  // namespace mcmerge::fs
