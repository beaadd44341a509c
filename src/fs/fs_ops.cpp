/*
 * Carries out the file operations of a run on top of the native calls, and turns their error codes
 * into FileSystemError or into a result the caller can act on. New content goes into a temporary
 * file beside its target and takes the target's name only when it is whole. An InputFile remembers
 * the size and times its file had when opened; copying, moving and removing compare against them,
 * so that a file still being written is left alone. Outcomes a run must expect, such as a taken
 * target or a changed source, are returned, not raised.
 */
#include "fs/fs_ops.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fs/fault_seam.h"
#include "fs/fs_error.h"
#include "fs/native_file.h"
#include "fs/path_text.h"
#include "fs/temporary_file.h"

namespace mcmerge::fs {
namespace stdfs = std::filesystem;
namespace {

std::size_t readSome(const native::FileHandle& file, const Path& path, char* buffer, std::size_t size,
                     std::error_code& error) {
  std::size_t count = 0;
  // A signal can interrupt a read before it delivers anything; that is no failure of the file, so
  // the read is made again.
  do {
    error = native::read(file, path, buffer, size, count);
  } while (error == std::errc::interrupted);
  return count;
}

// A move needs the copy on disk before its source is removed; a batch of copies can leave the
// flush until it can be done for many together.
enum class Finish { now, later };

// Copies the content and times of `source` into a new temporary file beside
// `to`, made durable now or left for a later flush of many. Returns false,
// with nothing kept, when the source changed while it was copied. Failures
// raise `operation` (source, to).
bool copyBeside(InputFile& source, const Path& to, const std::string& operation, TemporaryFile& copy,
                Finish finish) {
  const std::vector<Path> paths{source.path(), to};
  auto fail = [&](std::error_code error) { throw FileSystemError(operation, error, paths); };
  // Marked as the source's failure, so that a caller can skip this one file. Failures of the copy
  // itself go through fail and may concern every file.
  auto failReading = [&](std::error_code error) {
    throw FileSystemError(operation, error, paths, FileSystemError::Side::source);
  };
  // The file may have been read before, as by sameContent, and would then start the copy at its
  // end.
  std::error_code error = source.rewind();
  if (error) failReading(error);
  if ((error = copy.create(to))) fail(error);

  std::array<char, 1 << 16> buffer;
  std::uint64_t copied = 0;
  for (;;) {
    const std::size_t count = source.read(buffer.data(), buffer.size(), error);
    if (error) failReading(error);
    if (count == 0) break;
    if ((error = copy.write(std::string_view(buffer.data(), count)))) fail(error);
    copied += count;
  }
  // Asked after the last read, so that a write during the copy shows. The byte count must match as
  // well: a file of 100 bytes when opened that yielded 120 is refused.
  if (copied != source.statusWhenOpened().size || !source.unchangedSinceOpened(operation, paths)) return false;
  // Set after the last write, which would move the last-write time again. They are the times from
  // the opening, the same ones the check above compared against.
  if ((error = copy.setTimes(source.statusWhenOpened().times))) fail(error);
  if (finish == Finish::now && (error = copy.finish())) fail(error);
  return true;
}

// Fills `buffer` unless the file ends first; returns how much it holds.
std::size_t readFull(InputFile& file, char* buffer, std::size_t size, FileSystemError::Side side) {
  std::size_t filled = 0;
  while (filled < size) {
    std::error_code error;
    const std::size_t count = file.read(buffer + filled, size - filled, error);
    if (error) throw FileSystemError("read", error, {file.path()}, side);
    if (count == 0) break;
    filled += count;
  }
  return filled;
}

}  // namespace

EntryKind entryKind(const Path& path, const std::string& operation, Links links) {
  std::error_code error;
  native::FileKind kind = native::FileKind::other;
  // With links refused, the entry itself is examined and a link is reported as one. Otherwise
  // stdfs::status follows the link, so the kind is that of its target, and a link to nothing
  // counts as missing.
  if (links == Links::refused) {
    error = native::readLinkKind(path, kind);
  } else if (!(error = injectedFault("stat", path))) {
    const stdfs::file_status status = stdfs::status(path, error);
    // A missing entry may come back as a file type or as an error code, depending on the library;
    // both end as EntryKind::missing.
    if (!error && status.type() == stdfs::file_type::not_found) return EntryKind::missing;
    kind = status.type() == stdfs::file_type::regular     ? native::FileKind::regular
           : status.type() == stdfs::file_type::directory ? native::FileKind::directory
                                                          : native::FileKind::other;
  }
  if (error) {
    if (isNotFound(error)) return EntryKind::missing;
    throw FileSystemError(operation, error, {path});
  }
  switch (kind) {
    case native::FileKind::regular:
      return EntryKind::regularFile;
    case native::FileKind::directory:
      return EntryKind::directory;
    case native::FileKind::symbolicLink:
      return EntryKind::symbolicLink;
    case native::FileKind::other:
      break;
  }
  return EntryKind::other;
}

// Unlike entryKind, this raises for a missing entry too, since there is no identity to return.
FileIdentity identityOf(const Path& path, const std::string& operation) {
  native::FileStatus status;
  if (const std::error_code error = native::readStatus(path, status)) throw FileSystemError(operation, error, {path});
  return status.identity;
}

bool exists(const Path& path) { return entryKind(path, "exists") != EntryKind::missing; }

void makeRoomForOpenFiles(std::size_t count) { native::makeRoomForOpenFiles(count); }

// Returns true only when something was created; a directory that already stood gives false without
// an error.
bool createDirectories(const Path& path) {
  if (path.empty()) return false;  // nothing to create; the caller reports the empty name
  std::error_code error = injectedFault("mkdir", path);
  bool created = false;
  if (!error) created = stdfs::create_directories(path, error);
  if (error) throw FileSystemError("create_directories", error, {path});
  return created;
}

// The path must exist, as stdfs::canonical resolves every part of it. An empty path is handed back
// empty.
Path canonical(const Path& path) {
  if (path.empty()) return {};
  std::error_code error = injectedFault("realpath", path);
  Path result;
  if (!error) result = stdfs::canonical(path, error);
  if (error) throw FileSystemError("canonical", error, {path});
  return result;
}

Path canonicalOnceCreated(const Path& path) {
  std::error_code error = injectedFault("realpath", path);
  Path result;
  // Made absolute first: weakly_canonical can leave a relative path relative when no part of it
  // exists yet. It resolves the part that stands and tidies the rest by text alone.
  if (!error) result = stdfs::absolute(path, error);
  if (!error) result = stdfs::weakly_canonical(result, error);
  if (error) throw FileSystemError("canonical", error, {path});
  return result;
}

void checkMayCreateDirectories(const Path& path) {
  Path standing = path;
  // Climbs to the nearest ancestor that stands, as that is where the first new directory would be
  // made: for "a/b/c" with only "a" standing, "a" is asked. The test for a relative part ends the
  // climb at a root, whose parent is itself. A relative name with no standing part runs out empty
  // and stands for the current directory.
  while (!standing.empty() && !fs::exists(standing) && standing.has_relative_path())
    standing = standing.parent_path();
  if (standing.empty()) standing = ".";
  if (const std::error_code error = native::checkAccess(standing, native::Access::changeEntries))
    throw FileSystemError("create_directories", error, {path});
}

void checkMayChangeEntries(const Path& directory, const std::string& operation, const std::vector<Path>& paths) {
  const std::error_code error = native::checkAccess(directory, native::Access::changeEntries);
  // A directory that does not exist is no refusal here.
  if (error && !isNotFound(error)) throw FileSystemError(operation, error, paths);
}

void removeFile(const Path& path) {
  std::error_code error = native::removeFile(path);
  // A file that is already gone counts as removed.
  if (error && !isNotFound(error)) throw FileSystemError("remove", error, {path});
}

// False means that an entry keeps the directory. True means that it is gone, even if something
// else removed it after the listing, as stdfs::remove reports no error for a missing path.
bool removeEmptyDirectory(const Path& directory) {
  // Listed first: Windows tells a directory that is not empty by no error of its own.
  if (DirectoryNames(directory).next()) return false;
  std::error_code error = injectedFault("rmdir", directory);
  if (!error) stdfs::remove(directory, error);
  // An entry made since the listing keeps it, as one found by the listing does.
  if (error == std::errc::directory_not_empty || error == std::errc::file_exists) return false;
  if (error) throw FileSystemError("remove", error, {directory});
  return true;
}

DirectoryListing::DirectoryListing(const Path& directory) {
  std::error_code error = injectedFault("opendir", directory);
  if (!error) position_ = stdfs::directory_iterator(directory, error);
  if (error) throw FileSystemError("directory_iterator::directory_iterator", error, {directory});
}

std::optional<Path> DirectoryListing::next() {
  // The constructor already stands on the first entry, so the first call must not advance, or that
  // entry would be skipped. At the end the iterator is left where it is, and further calls return
  // nothing again.
  if (started_ && position_ != stdfs::directory_iterator()) {
    std::error_code error = injectedFault("readdir", position_->path());
    if (!error) position_.increment(error);
    if (error) throw FileSystemError("directory_iterator::operator++", error);
  }
  started_ = true;
  if (position_ == stdfs::directory_iterator()) return std::nullopt;
  return position_->path();
}

DirectoryNames::DirectoryNames(const Path& directory) : directory_(directory) {
  std::error_code error = injectedFault("opendir", directory);
  if (!error) error = stream_.open(directory);
  if (error) throw FileSystemError("directory_iterator::directory_iterator", error, {directory});
}

// Steps like DirectoryListing::next, with an empty name marking the end. A caller that keeps a
// name should copy it, since the next call advances the stream the view was taken from.
std::optional<std::string_view> DirectoryNames::next() {
  if (started_ && !stream_.name().empty()) {
    std::error_code error = injectedFault("readdir", directory_, stream_.name());
    if (!error) error = stream_.advance();
    if (error) throw FileSystemError("directory_iterator::operator++", error);
  }
  started_ = true;
  if (stream_.name().empty()) return std::nullopt;
  return stream_.name();
}

std::optional<std::vector<std::string>> findNumberedNames(const Path& directory, const native::NumberedNames& names) {
  std::vector<std::string> found;
  bool decided = false;
  // Nothing returned means that the question is open, through an error or because the system could
  // not decide it, and the caller must find out another way. An empty vector is an answer: there
  // are no such names.
  if (native::findNumberedNames(directory, names, found, decided) || !decided) return std::nullopt;
  return found;
}

// On success the copy is complete but not yet flushed, and still has its temporary name. It has to
// be flushed before putCopyInPlace gives it the target's name, or a crash could leave that name on
// missing content.
CopyResult copyUnfinished(InputFile& source, const Path& to, TemporaryFile& copy) {
  return copyBeside(source, to, "copy_file", copy, Finish::later) ? CopyResult::copied : CopyResult::sourceChanged;
}

// The source serves only for the error text. Whether it changed since the copy was made is asked
// again by removeMovedSource.
CopyResult putCopyInPlace(TemporaryFile& copy, const InputFile& source, const Path& to) {
  const std::error_code error = copy.putInPlace(TemporaryFile::Replace::no);
  if (error == std::errc::file_exists) return CopyResult::targetTaken;
  if (error) throw FileSystemError("copy_file", error, {source.path(), to});
  return CopyResult::copied;
}

MoveResult moveWithoutReplacing(InputFile& source, const Path& to) {
  const MoveResult result = moveOrCopyAcross(source, to);
  if (result != MoveResult::copiedAcross) return result;
  // The new name is made durable before the old one goes. In the other order a crash between the
  // two could leave the data under neither name. The result is moved even when removeMovedSource
  // decides to keep the source.
  flushDirectory(to.parent_path());
  removeMovedSource(source);
  return MoveResult::moved;
}

void flushDirectory(const Path& directory) {
  if (const std::error_code error = native::flushDirectory(directory))
    throw FileSystemError("fsync", error, {directory});
}

bool onOneFileSystem(const Path& first, const Path& second) {
  // Both paths must exist, as identityOf raises for a missing one.
  return identityOf(first, "stat").volume == identityOf(second, "stat").volume;
}

// Returns without an error whenever it keeps the source, so a caller cannot take its return as
// proof that the file is gone.
void removeMovedSource(const InputFile& source) {
  const Path& from = source.path();
  // A writer that went on after the copy was put in place would lose what it
  // wrote with the source: it stays for the next run, which finds it changed.
  if (!source.unchangedSinceOpened("remove", {from})) return;
  // Nor one that a program opened for writing since: what it writes next would
  // go nowhere once the name is gone.
  std::error_code cannotTell;
  if (source.heldForWriting(cannotTell)) return;
  // Only the examined file is removed; one put under its name meanwhile is new data.
  native::FileHandle standing;
  native::FileStatus standingStatus;
  // Any failure to open or examine the entry also keeps it, since only a matching identity shows
  // that it is the file that was copied.
  if (native::openForReading(from, standing, Links::refused) ||
      native::readStatus(standing, from, standingStatus) ||
      standingStatus.identity != source.statusWhenOpened().identity)
    return;
  // Closed before the removal, because on Windows an open handle can hold up the deletion of a
  // file.
  standing.discard();
  removeFile(from);
}

// Tries a rename and copies only when the two paths lie on different file systems. After
// copiedAcross the source still stands and the target's directory has not been flushed here: the
// caller does both, in the order moveWithoutReplacing shows.
MoveResult moveOrCopyAcross(InputFile& source, const Path& to) {
  const Path& from = source.path();
  if (!source.unchangedSinceOpened("rename", {from, to})) return MoveResult::sourceChanged;
  // Asked as late as can be, of the file itself: a writer that came since the
  // step began would go on writing into the moved file. When the system
  // cannot tell, the step has said so already, and the checks of size and
  // time are all there is.
  std::error_code cannotTell;
  if (source.heldForWriting(cannotTell)) return MoveResult::sourceHeldForWriting;
  std::error_code error = native::renameWithoutReplacing(from, to);
  if (error == std::errc::file_exists) return MoveResult::targetTaken;
  if (isNotFound(error)) return MoveResult::sourceGone;
  // A source another program holds concerns this file alone.
  if (isInUseByAnotherProgram(error)) throw FileSystemError("rename", error, {from, to}, FileSystemError::Side::source);
  // The cross-device answer alone falls through to the copy below; other failures end the move.
  if (error && error != std::errc::cross_device_link) throw FileSystemError("rename", error, {from, to});
  if (!error) return MoveResult::moved;

  TemporaryFile copy;
  if (!copyBeside(source, to, "rename", copy, Finish::now)) return MoveResult::sourceChanged;
  error = copy.putInPlace(TemporaryFile::Replace::no);
  // The name may have been taken while the copy was being made, so the answer is checked again as
  // for the rename.
  if (error == std::errc::file_exists) return MoveResult::targetTaken;
  if (error) throw FileSystemError("rename", error, {from, to});
  // A writer that went on after the copy was checked would lose what it wrote
  // with the source: take the copy back and leave the file for the next run.
  if (!source.unchangedSinceOpened("rename", {from, to})) {
    native::discardFile(to);
    return MoveResult::sourceChanged;
  }
  // One that opened the file during the copy would write on into a file that
  // no longer stands anywhere once it is removed.
  if (source.heldForWriting(cannotTell)) {
    native::discardFile(to);
    return MoveResult::sourceHeldForWriting;
  }
  return MoveResult::copiedAcross;
}

bool sameContent(InputFile& a, InputFile& b) {
  // A failure to read `a` is reported as the source's, one to read `b` as lying elsewhere, so the
  // order of the arguments matters to the caller's error handling.
  constexpr auto first = FileSystemError::Side::source;
  constexpr auto second = FileSystemError::Side::elsewhere;
  if (const std::error_code error = a.rewind()) throw FileSystemError("read", error, {a.path()}, first);
  if (const std::error_code error = b.rewind()) throw FileSystemError("read", error, {b.path()}, second);
  std::array<char, 1 << 16> bufferA;
  std::array<char, 1 << 16> bufferB;
  for (;;) {
    const std::size_t countA = readFull(a, bufferA.data(), bufferA.size(), first);
    const std::size_t countB = readFull(b, bufferB.data(), bufferB.size(), second);
    // readFull fills each block unless its file ends, so different counts mean different lengths.
    // Two files of 70000 bytes compare as 65536, then 4464, then 0 bytes, and the last pair ends
    // the loop.
    if (countA != countB) return false;
    if (countA == 0) return true;
    if (!std::equal(bufferA.begin(), bufferA.begin() + static_cast<std::ptrdiff_t>(countA), bufferB.begin()))
      return false;
  }
}

bool beginsWith(InputFile& whole, InputFile& part) {
  constexpr auto ofPart = FileSystemError::Side::source;
  constexpr auto ofWhole = FileSystemError::Side::elsewhere;
  // Settled from the sizes at opening, before anything is read.
  if (whole.statusWhenOpened().size < part.statusWhenOpened().size) return false;
  if (const std::error_code error = part.rewind()) throw FileSystemError("read", error, {part.path()}, ofPart);
  if (const std::error_code error = whole.rewind()) throw FileSystemError("read", error, {whole.path()}, ofWhole);
  std::array<char, 1 << 16> bufferPart;
  std::array<char, 1 << 16> bufferWhole;
  for (;;) {
    const std::size_t count = readFull(part, bufferPart.data(), bufferPart.size(), ofPart);
    if (count == 0) return true;
    // Asks `whole` for just as many bytes as `part` gave, which keeps the two at the same offset.
    // An empty `part` never gets here: every file begins with it.
    if (readFull(whole, bufferWhole.data(), count, ofWhole) != count) return false;
    if (!std::equal(bufferPart.begin(), bufferPart.begin() + static_cast<std::ptrdiff_t>(count), bufferWhole.begin()))
      return false;
  }
}

OwnFileReading readOwnFileIfExists(const Path& path, std::uint64_t sizeLimit) {
  using Refusal = OwnFileReading::Refusal;
  InputFile file(path, Links::refused);
  const std::error_code& error = file.openError();
  // Neither content nor refusal means that there is no such file.
  if (isNotFound(error)) return {};
  if (error == std::errc::too_many_symbolic_link_levels) return {std::nullopt, Refusal::symbolicLink};
  if (error == std::errc::is_a_directory) return {std::nullopt, Refusal::directory};
  if (error == notARegularFile()) return {std::nullopt, Refusal::notARegularFile};
  if (error) throw FileSystemError("read", error, {path});
  if (file.statusWhenOpened().size > sizeLimit) return {std::nullopt, Refusal::tooLarge};
  std::string content;
  std::array<char, 1 << 12> buffer;
  // Reads blocks of 4096 bytes and checks after each, so the content held passes the limit by at
  // most one block. A file of exactly `sizeLimit` bytes is accepted.
  while (const std::size_t count = readFull(file, buffer.data(), buffer.size(), FileSystemError::Side::elsewhere)) {
    content.append(buffer.data(), count);
    // Grown since it was opened: what is read is bounded all the same.
    if (content.size() > sizeLimit) return {std::nullopt, Refusal::tooLarge};
  }
  return {std::move(content), std::nullopt};
}

// The old content stays under the target's name until the new file is complete, and finish() comes
// before the rename so that the name does not move to unfinished content. Errors name the target,
// which the operator knows, not the temporary file.
void replaceFile(const Path& target, std::string_view content) {
  TemporaryFile file;
  std::error_code error = file.create(target);
  if (error) throw FileSystemError("open", error, {target});
  if ((error = file.write(content))) throw FileSystemError("write", error, {target});
  if ((error = file.finish())) throw FileSystemError("close", error, {target});
  if ((error = file.putInPlace(TemporaryFile::Replace::yes))) throw FileSystemError("rename", error, {target});
}

void discardLeftoverTemporariesOf(const Path& target) {
  const Path directory = target.parent_path().empty() ? Path(".") : target.parent_path();
  const std::string targetName = narrow(target.filename());
  native::DirectoryStream listing;
  // Clearing up is a courtesy: a directory that cannot be listed is passed over without an error.
  if (listing.open(directory)) return;
  // Collected first and removed after the loop, so that the directory does not change while it is
  // being listed.
  std::vector<std::string> leftovers;
  for (; !listing.name().empty(); listing.advance()) {
    const std::string_view name = listing.name();
    const std::optional<unsigned long> process = processOfTemporaryName(name);
    // The file must be a temporary of this very target, and its process must have ended. A
    // temporary of this process or of one still running may be in use.
    if (process && targetNameOf(name) == targetName && *process != native::processId() &&
        native::processHasEnded(*process))
      leftovers.emplace_back(name);
  }
  for (const std::string& leftover : leftovers) native::discardFile(directory / fromNarrow(leftover));
}

// Leaves the content under its temporary name. The caller still has to finish `file` and put it in
// place.
void writeUnfinished(const Path& target, std::string_view content, TemporaryFile& file) {
  std::error_code error = file.create(target);
  if (error) throw FileSystemError("open", error, {target});
  if ((error = file.write(content))) throw FileSystemError("write", error, {target});
}

// Does not raise for a file that fails to open; the reason is kept in openError_ for the caller to
// ask. The status is read through the open handle, so it describes the file that will be read even
// if another takes over its name. Only a regular file leaves the handle open.
InputFile::InputFile(const Path& path, Links links) : path_(path) {
  openError_ = native::openForReading(path, file_, links);
  if (!openError_) openError_ = native::readStatus(file_, path, status_);
  if (!openError_) {
    switch (status_.kind) {
      case native::FileKind::regular:
        return;
      case native::FileKind::directory:
        openError_ = std::make_error_code(std::errc::is_a_directory);
        break;
      case native::FileKind::symbolicLink:
        // The same code POSIX systems give for opening a link they were told not to follow, so
        // readOwnFileIfExists has one code to test.
        openError_ = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        break;
      case native::FileKind::other:
        openError_ = notARegularFile();
        break;
    }
  }
  file_.discard();
}

// Asks the open handle, not the name. Only size and last-write time count, so a rename or a change
// of permissions is no change here.
bool InputFile::unchangedSinceOpened(const std::string& operation, const std::vector<Path>& paths) const {
  native::FileStatus now;
  if (const std::error_code error = native::readStatus(file_, path_, now))
    throw FileSystemError(operation, error, paths, FileSystemError::Side::source);
  return now.size == status_.size && native::lastWriteMoment(now.times) == native::lastWriteMoment(status_.times);
}

std::size_t InputFile::read(char* buffer, std::size_t size, std::error_code& error) {
  return readSome(file_, path_, buffer, size, error);
}

std::error_code InputFile::rewind() { return native::seekToStart(file_, path_); }

// False is a firm answer only while `cannotTell` is empty.
bool InputFile::heldForWriting(std::error_code& cannotTell) const {
  bool held = false;
  cannotTell = native::findWriter(file_, path_, held);
  return held;
}

Settling InputFile::settlingWithin(std::chrono::seconds period, const SettleClock& clock) const {
  // Judges by the times read at opening; a write since then shows in unchangedSinceOpened instead.
  return settlingAt(clock.now(), native::lastWriteMoment(status_.times), status_.changed, period);
}

SettleClock::SettleClock(const Path& directory, std::error_code& error) {
  native::Moment probed;
  // Takes the time from the file system that holds `directory`, as its clock may differ from this
  // computer's. If the probe fails, probed_ stays empty and now() uses the computer's own clock.
  error = native::probeFileSystemTime(directory, probed);
  if (error) return;
  probed_ = probed;
  probedAt_ = std::chrono::steady_clock::now();
}

native::Moment SettleClock::now() const {
  if (!probed_) return native::now();
  constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;
  // Elapsed time comes from the steady clock, so setting the computer's clock during a run does
  // not shift the result.
  const std::int64_t since =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - probedAt_).count();
  // The two nanosecond parts can add up to more than a second, which is carried: 10 s 900000000 ns
  // plus 1300000000 ns gives 10 + 1 + 1 = 12 s and 200000000 ns.
  const std::int64_t nanoseconds = probed_->nanoseconds + since % nanosecondsPerSecond;
  return {probed_->seconds + since / nanosecondsPerSecond + nanoseconds / nanosecondsPerSecond,
          nanoseconds % nanosecondsPerSecond};
}

bool isClockProbeName(std::string_view name) {
  if (!name.starts_with(native::clockProbePrefix) || !name.ends_with(".tmp")) return false;
  const std::string_view number =
      name.substr(native::clockProbePrefix.size(), name.size() - native::clockProbePrefix.size() - 4);
  return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Settling settlingAt(const native::Moment& now, const native::Moment& lastWrite, const native::Moment& changed,
                    std::chrono::seconds period) {
  const native::Moment periodAgo{now.seconds - period.count(), now.nanoseconds};
  // With now at 1000 s and a period of 60 s, a last write at 950 s is recent, while one at exactly
  // 940 s is settled.
  if (lastWrite <= now) return lastWrite > periodAgo ? Settling::writtenRecently : Settling::settled;
  // A change time a little ahead is that of a share whose clock runs ahead of
  // this one: the file is as new as it says, and waits as long.
  const native::Moment periodAhead{now.seconds + period.count(), now.nanoseconds};
  // Reached only when the last write lies in the future, where it says nothing about age, so the
  // change time decides. With the same numbers, a change at 990 s or 1059 s still waits, and one
  // at 900 s or 1060 s is settled, so a date far ahead does not hold a file back for good.
  return changed > periodAgo && changed < periodAhead ? Settling::datedAheadChangedRecently : Settling::settled;
}

// Compares identities instead of text, so a relative and an absolute spelling of one directory
// match. Only the immediate parent counts, not a directory further up.
bool standsIn(const Path& file, const Path& directory) {
  Path parent = file.parent_path();
  if (parent.empty()) parent = ".";
  return identityOf(parent, "status") == identityOf(directory, "status");
}

}  // namespace mcmerge::fs
