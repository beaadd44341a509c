// The file-system layer's queries, listings, removal, reading and whole-file
// replacement on real disk, with the fault seam for failures a test cannot cause.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drive_alias.h"
#include "fs_ops_fixture.h"
#include "fs/path_text.h"

namespace mcmerge::fs {
namespace {

using namespace std::string_literals;
using test::readFile;
using test::writeFile;
using Names = std::set<std::string>;

using EntryKindTest = FsOpsTest;

// A table pairs each entry with two answers, and every row is asked three times: through links,
// with links refused, and through fs::exists, which must agree with the first. The row
// "file/below" looks for a name beneath a regular file. POSIX reports that as not a directory, not
// as no such file, and both answers have to come back as missing instead of being raised.
TEST_F(EntryKindTest, FollowsLinksOrNotAndCountsEveryNotFoundAnswerAsMissing) {
  writeFile(scratch() / "file", "x");
  std::filesystem::create_directory(scratch() / "dir");

  struct Case {
    const char* entry;
    EntryKind followed;
    EntryKind refused;  // the link itself
  };
  std::vector<Case> cases = {
      {"file", EntryKind::regularFile, EntryKind::regularFile},
      {"dir", EntryKind::directory, EntryKind::directory},
      {"absent", EntryKind::missing, EntryKind::missing},
      {"file/below", EntryKind::missing, EntryKind::missing},
  };
  // The link rows join the table only where the platform lets the test create links, so the plain
  // rows still run elsewhere.
  if (test::canCreateSymbolicLinks) {
    // Link targets are relative and resolve from the directory holding the link, so "file" here
    // means scratch() / "file". Creating a link does not look its target up, which is why "absent"
    // can dangle and "loop" can name itself.
    std::filesystem::create_symlink("file", scratch() / "link-to-file");
    std::filesystem::create_symlink("dir", scratch() / "link-to-dir");
    std::filesystem::create_symlink("absent", scratch() / "dangling");
    std::filesystem::create_symlink("loop", scratch() / "loop");
    cases.insert(cases.end(), {{"link-to-file", EntryKind::regularFile, EntryKind::symbolicLink},
                               {"link-to-dir", EntryKind::directory, EntryKind::symbolicLink},
                               {"dangling", EntryKind::missing, EntryKind::symbolicLink}});
    // The self-naming link stays out of the table because its followed query raises instead of
    // giving a kind. With links refused the chain is not walked, so the link itself is the answer.
    EXPECT_EQ(entryKind(scratch() / "loop", "probe", Links::refused), EntryKind::symbolicLink);
  }
#ifndef _WIN32  // Windows keeps no named pipes among files
  ASSERT_EQ(::mkfifo((scratch() / "fifo").c_str(), 0600), 0);
  cases.push_back({"fifo", EntryKind::other, EntryKind::other});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(entryKind(scratch() / c.entry, "probe"), c.followed);
    EXPECT_EQ(entryKind(scratch() / c.entry, "probe", Links::refused), c.refused);
    // For the dangling link this expects false: the link is on disk, but what it names is missing.
    // The fifo expects true, since EntryKind::other is still an entry.
    EXPECT_EQ(fs::exists(scratch() / c.entry), c.followed != EntryKind::missing);
  }
}

TEST_F(EntryKindTest, SymbolicLinkLoopRaisesTheGivenOperation) {
  MCMERGE_SKIP_WITHOUT_SYMBOLIC_LINKS();
  const Path loop = scratch() / "loop";
  // The two links name each other, so following either one never reaches a file. This first link
  // dangles until the next line creates its target.
  std::filesystem::create_symlink("loop-back", loop);
  std::filesystem::create_symlink("loop", scratch() / "loop-back");

  // entryKind raises under the operation its caller passes in, here "validate", while fs::exists
  // reports its own name. Unlike a missing entry, a loop is an error for both, as the query cannot
  // tell what stands at the path.
  expectRaises([&] { entryKind(loop, "validate"); }, "validate", std::errc::too_many_symbolic_link_levels, {loop});
  expectRaises([&] { fs::exists(loop); }, "exists", std::errc::too_many_symbolic_link_levels, {loop});
}

TEST_F(EntryKindTest, RefusedStatusRaisesTheGivenOperation) {
  const Path file = scratch() / "file";
  writeFile(file, "x");

  injectFaults({{"stat", 1, std::errc::permission_denied}});
  expectRaises([&] { entryKind(file, "validate"); }, "validate", std::errc::permission_denied, {file});
  // Armed a second time because the fault strikes the first stat after arming, and entryKind has
  // used that one up. Without it fs::exists would simply succeed.
  injectFaults({{"stat", 1, std::errc::permission_denied}});
  expectRaises([&] { fs::exists(file); }, "exists", std::errc::permission_denied, {file});
}

using IdentityTest = FsOpsTest;

// Identity has to follow the directory, not the spelling of its path. A dot-dot detour, a symbolic
// link and, where one can be had, a route through another drive must all compare equal to the
// plain path, while a sibling directory must differ.
TEST_F(IdentityTest, OneDirectoryUnderTwoPathsIsOneIdentity) {
  std::filesystem::create_directories(scratch() / "merge");
  // "in" has to be a real directory: it is the counterexample with a different identity, and POSIX
  // resolves "in/../merge" by actually passing through it.
  std::filesystem::create_directories(scratch() / "in");
  const FileIdentity merge = identityOf(scratch() / "merge", "status");
  EXPECT_EQ(identityOf(scratch() / "in" / ".." / "merge", "status"), merge);
  EXPECT_NE(identityOf(scratch() / "in", "status"), merge);
  if (test::canCreateSymbolicLinks) {
    std::filesystem::create_directory_symlink("merge", scratch() / "alias");
    EXPECT_EQ(identityOf(scratch() / "alias", "status"), merge);
  }
  std::string whyNoDriveAlias;
  // The alias is optional. Where none can be made the comparison is left out, and the rest of the
  // test still counts.
  if (const auto throughAnotherDrive = test::pathThroughAnotherDrive(scratch() / "merge", whyNoDriveAlias)) {
    EXPECT_EQ(identityOf(*throughAnotherDrive, "status"), merge) << narrow(*throughAnotherDrive);
  }
  const Path missing = scratch() / "missing";
  expectRaises([&] { identityOf(missing, "status"); }, "status", std::errc::no_such_file_or_directory, {missing});
}

using CreateDirectoriesTest = FsOpsTest;

// The return value says whether anything was created: true when the three levels are made, false
// on the second call, which finds them in place and is no error.
TEST_F(CreateDirectoriesTest, CreatesEveryMissingLevelAndAcceptsAnExistingOne) {
  const Path nested = scratch() / "a" / "b" / "c";
  EXPECT_TRUE(createDirectories(nested));
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  EXPECT_FALSE(createDirectories(nested));
  EXPECT_TRUE(std::filesystem::is_directory(nested));
}

using RemoveEmptyDirectoryTest = FsOpsTest;

TEST_F(RemoveEmptyDirectoryTest, RemovesOnlyADirectoryThatHoldsNothing) {
  const Path empty = scratch() / "empty";
  std::filesystem::create_directories(empty);
  EXPECT_TRUE(removeEmptyDirectory(empty));
  EXPECT_FALSE(std::filesystem::exists(empty));

  // A hidden file, such as a temporary file a run kept, and an empty directory both count.
  for (const char* entry : {".mcmerge-1-1-3_045012.mc.tmp", "sub"}) {
    const Path holder = scratch() / "holder";
    std::filesystem::create_directories(holder);
    // The entry is a const char*, so it is compared as a string_view; a bare == between two such
    // pointers would compare addresses instead of text.
    if (entry == std::string_view("sub")) {
      std::filesystem::create_directories(holder / entry);
    } else {
      writeFile(holder / entry, "x");
    }
    EXPECT_FALSE(removeEmptyDirectory(holder)) << entry;
    EXPECT_TRUE(std::filesystem::exists(holder / entry)) << entry;
    // The holder is cleared between rounds so that the subdirectory is tested by itself, without
    // the hidden file of the round before.
    std::filesystem::remove_all(holder);
  }
}

TEST_F(RemoveEmptyDirectoryTest, FailureRaisesRemoveOrTheListingsOperation) {
  const Path missing = scratch() / "missing";
  // Emptiness is found out by listing, so a missing directory already fails when the listing opens
  // and carries the listing's operation name, not "remove".
  expectRaises([&] { removeEmptyDirectory(missing); }, "directory_iterator::directory_iterator",
               std::errc::no_such_file_or_directory, {missing});

  const Path refused = scratch() / "refused";
  std::filesystem::create_directories(refused);
  // The directory is empty, so the listing passes and the failure comes from the rmdir that
  // follows. That one is reported as "remove", and the directory must still stand.
  injectFaults({{"rmdir", 1, std::errc::device_or_resource_busy}});
  expectRaises([&] { removeEmptyDirectory(refused); }, "remove", std::errc::device_or_resource_busy, {refused});
  EXPECT_TRUE(std::filesystem::is_directory(refused));
}

TEST_F(CreateDirectoriesTest, FailureRaisesCreateDirectories) {
  // The parent of the wanted directory is a regular file. The error names the full path that was
  // asked for, not the parent that blocks it.
  const Path blocked = scratch() / "file" / "below";
  writeFile(scratch() / "file", "x");
  expectRaises([&] { createDirectories(blocked); }, "create_directories", std::errc::not_a_directory, {blocked});

  const Path refused = scratch() / "refused";
  injectFaults({{"mkdir", 1, std::errc::permission_denied}});
  expectRaises([&] { createDirectories(refused); }, "create_directories", std::errc::permission_denied, {refused});
  EXPECT_FALSE(std::filesystem::exists(refused));
}

using CanonicalTest = FsOpsTest;

// An empty path is handed back as it is, whereas a path that names nothing on disk raises, as the
// missing-path test below shows.
TEST_F(CanonicalTest, EmptyPathStaysEmpty) { EXPECT_EQ(fs::canonical(Path{}), Path{}); }

TEST_F(CanonicalTest, ResolvesDotElements) {
  std::filesystem::create_directories(scratch() / "real" / "sub");
  // The expected paths are built on scratch() unresolved, so these comparisons hold only while
  // scratch() itself contains no links or dot elements.
  EXPECT_EQ(fs::canonical(scratch() / "real" / "." / "sub"), scratch() / "real" / "sub");
  EXPECT_EQ(fs::canonical(scratch() / "real" / "sub" / ".." / "sub"), scratch() / "real" / "sub");
}

TEST_F(CanonicalTest, ResolvesLinks) {
  MCMERGE_SKIP_WITHOUT_SYMBOLIC_LINKS();
  std::filesystem::create_directories(scratch() / "real" / "sub");
  std::filesystem::create_directory_symlink("real", scratch() / "link");
  EXPECT_EQ(fs::canonical(scratch() / "link" / "." / "sub"), scratch() / "real" / "sub");
}

TEST_F(CanonicalTest, MissingPathRaisesCanonical) {
  const Path missing = scratch() / "missing";
  expectRaises([&] { fs::canonical(missing); }, "canonical", std::errc::no_such_file_or_directory, {missing});
}

using RemoveFileTest = FsOpsTest;

TEST_F(RemoveFileTest, RemovesTheFile) {
  writeFile(scratch() / "file", "x");
  removeFile(scratch() / "file");
  EXPECT_EQ(namesIn(scratch()), Names{});
}

TEST_F(RemoveFileTest, FileAlreadyGoneIsNoError) {
  writeFile(scratch() / "file", "x");
  EXPECT_NO_THROW(removeFile(scratch() / "missing"));
  // Here the parent is a regular file, so the path cannot exist. It counts as already gone, just
  // like a missing name, and the file standing in the way must survive, which the next check
  // confirms.
  EXPECT_NO_THROW(removeFile(scratch() / "file" / "below"));
  EXPECT_EQ(namesIn(scratch()), Names{"file"});
}

TEST_F(RemoveFileTest, RefusedRemovalRaisesRemove) {
  const Path file = scratch() / "file";
  writeFile(file, "x");
  // The fault stands in for the unlink call, so the file is really still there afterwards and its
  // content can be checked.
  injectFaults({{"unlink", 1, std::errc::permission_denied}});
  expectRaises([&] { removeFile(file); }, "remove", std::errc::permission_denied, {file});
  EXPECT_EQ(readFile(file), "x");
}

using DirectoryListingTest = FsOpsTest;

TEST_F(DirectoryListingTest, ListsEveryEntryOnceThenStaysAtTheEnd) {
  writeFile(scratch() / "a.mc", "a");
  writeFile(scratch() / "b.mc", "b");
  // The subdirectory is itself an entry of the listing, but the file inside it must not appear:
  // the listing covers one level and does not descend.
  std::filesystem::create_directory(scratch() / "sub");
  writeFile(scratch() / "sub" / "nested.mc", "not listed");

  DirectoryListing listing(scratch());
  std::vector<Path> listed;
  while (const std::optional<Path> entry = listing.next()) listed.push_back(*entry);
  // Asking again after the end must give the end once more, so a caller that calls next() too
  // often gets neither an error nor a repeated entry.
  EXPECT_EQ(listing.next(), std::nullopt);

  // The order in which a directory yields its entries is unspecified, so the result is sorted
  // before it is compared. Duplicates would still show, because a vector is compared and not a
  // set.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<Path>{scratch() / "a.mc", scratch() / "b.mc", scratch() / "sub"}));
}

TEST_F(DirectoryListingTest, EmptyDirectoryListsNothing) {
  DirectoryListing listing(scratch());
  // The end comes at once, so the "." and ".." entries a system may report are not handed out.
  EXPECT_EQ(listing.next(), std::nullopt);
}

// Both listings, the one that builds paths and the one that reads names only.
TEST_F(DirectoryListingTest, UnlistableDirectoryRaisesWithItsPath) {
  writeFile(scratch() / "file", "x");
  struct Case {
    const char* entry;
    // Rows with an empty list rely on the real file system to fail. The "." row names a directory
    // that can be listed, so its refusal has to be injected.
    std::vector<Fault> faults;
    std::errc error;
  };
  const Case cases[] = {
      {"missing", {}, std::errc::no_such_file_or_directory},
      {"file", {}, std::errc::not_a_directory},
      {".", {{"opendir", 1, std::errc::permission_denied}}, std::errc::permission_denied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const Path directory = scratch() / c.entry;
    injectFaults(c.faults);
    expectRaises([&] { DirectoryListing listing(directory); }, "directory_iterator::directory_iterator", c.error,
                 {directory});
    // Armed again for the second class, because the first constructor has already consumed the
    // opendir fault. Both raise while being constructed, under the same operation name.
    injectFaults(c.faults);
    expectRaises([&] { DirectoryNames listing(directory); }, "directory_iterator::directory_iterator", c.error,
                 {directory});
  }
}

TEST_F(DirectoryListingTest, FailureToAdvanceRaisesWithoutPath) {
  writeFile(scratch() / "a.mc", "a");
  writeFile(scratch() / "b.mc", "b");
  // This fault is the first counted readdir, yet the first next() below succeeds. The first entry
  // is thus delivered before that call is reached, and the failure appears on the step to the
  // second entry.
  injectFaults({{"readdir", 1, std::errc::io_error}});

  DirectoryListing listing(scratch());
  EXPECT_NE(listing.next(), std::nullopt);
  // The exception is handed back as a value so that its text can be compared exactly: operation
  // and message alone, with no path following, and an empty list of paths.
  const std::optional<FileSystemError> raised = raisedBy([&] { listing.next(); });
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(std::string(raised->what()),
            "directory_iterator::operator++: " + std::make_error_code(std::errc::io_error).message());
  EXPECT_EQ(raised->paths(), std::vector<Path>{});
}

using InputFileTest = FsOpsTest;

TEST_F(InputFileTest, ReadsTheContentThenReportsTheEnd) {
  // The s suffix keeps the embedded NUL, giving 5 + 1 + 6 = 12 bytes. A plain literal converted to
  // a string would end after "board".
  writeFile(scratch() / "file", "board\0values"s);
  InputFile file(scratch() / "file");
  ASSERT_FALSE(file.openError());

  std::string buffer(64, '\0');
  std::error_code error;
  buffer.resize(file.read(buffer.data(), buffer.size(), error));
  EXPECT_FALSE(error);
  EXPECT_EQ(buffer, "board\0values"s);
  // A count of 0 with no error set means the end of the file. A failed read also gives 0, so
  // callers have to look at the error to tell the two apart.
  EXPECT_EQ(file.read(buffer.data(), buffer.size(), error), 0u);
  EXPECT_FALSE(error);
}

TEST_F(InputFileTest, UnopenableFileReportsWhy) {
  writeFile(scratch() / "file", "x");
  std::filesystem::create_directory(scratch() / "dir");
  struct Case {
    const char* entry;
    Links links;
    std::vector<Fault> faults;
    std::error_condition error;
  };
  std::vector<Case> cases{
      {"dir", Links::followed, {}, std::errc::is_a_directory},
      {"missing", Links::followed, {}, std::errc::no_such_file_or_directory},
      {"file", Links::followed, {{"open", 1, std::errc::permission_denied}}, std::errc::permission_denied},
      {"file", Links::followed, {{"stat", 1, std::errc::io_error}}, std::errc::io_error},
  };
#ifndef _WIN32
  // A FIFO opens without waiting for a writer and is then refused; a link is
  // refused where links are.
  ASSERT_EQ(::mkfifo((scratch() / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("file", scratch() / "link");
  // The project's own code is turned into its default condition to fit the table's field; the code
  // still compares equal to that condition.
  cases.push_back({"fifo", Links::followed, {}, notARegularFile().default_error_condition()});
  cases.push_back({"link", Links::refused, {}, std::errc::too_many_symbolic_link_levels});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    injectFaults(c.faults);
    // The constructor does not raise in these cases. The reason is kept in openError(), so a
    // caller has to check that before reading.
    const InputFile file(scratch() / c.entry, c.links);
    // Compared as conditions: Windows answers with its own codes, which compare
    // equal to a condition but never to a generic code.
    EXPECT_EQ(file.openError(), c.error) << file.openError().category().name() << " " << file.openError().value();
  }
}

TEST_F(InputFileTest, AFollowedLinkOpensWhatItNames) {
  MCMERGE_SKIP_WITHOUT_SYMBOLIC_LINKS();
  writeFile(scratch() / "file", "x");
  std::filesystem::create_symlink("file", scratch() / "link");
  const InputFile link(scratch() / "link");
  const InputFile file(scratch() / "file");
  ASSERT_FALSE(link.openError());
  // Equal identities show that the recorded status belongs to the file the link names, not to the
  // link itself.
  EXPECT_EQ(link.statusWhenOpened().identity, file.statusWhenOpened().identity);
}

// A writer still at work shows in the size or the last-write time; a reader
// alone changes neither.
TEST_F(InputFileTest, TellsWhetherTheFileChangedSinceItWasOpened) {
  const Path path = scratch() / "file";
  struct Case {
    const char* description;
    std::function<void()> change;
    bool unchanged;
  };
  const Case cases[] = {
      {"read to its end", [] {}, true},
      {"appended to", [&] { std::ofstream(path, std::ios::app | std::ios::binary) << "13.0\n"; }, false},
      {"touched", [&] { std::filesystem::last_write_time(path, pastTime(1)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    writeFile(path, "boards\n12.5\n");
    // Dating the file back before it is opened makes the later changes unmistakable. The touched
    // row sets pastTime(1) against this pastTime(2), so the result does not depend on how finely
    // the file system keeps time.
    std::filesystem::last_write_time(path, pastTime(2));
    InputFile file(path);
    ASSERT_FALSE(file.openError());
    // "boards\n" has 7 bytes and "12.5\n" has 5, together 12.
    EXPECT_EQ(file.statusWhenOpened().size, 12u);
    std::string buffer(64, '\0');
    std::error_code error;
    // The file is read to its end in every row before the change is applied, so the first row
    // proves that reading alone is not taken for a change.
    while (file.read(buffer.data(), buffer.size(), error) > 0) {
    }
    c.change();
    EXPECT_EQ(file.unchangedSinceOpened("rename", {path}), c.unchanged);
  }
}

TEST_F(InputFileTest, RewindReadsFromTheBeginningAgain) {
  writeFile(scratch() / "file", "boards");
  InputFile file(scratch() / "file");
  std::string buffer(64, '\0');
  std::error_code error;
  // The buffer is deliberately not shrunk here: it keeps its 64 bytes for the read after the
  // rewind. Without rewind() that read would find the end and give 0.
  EXPECT_EQ(file.read(buffer.data(), buffer.size(), error), 6u);
  EXPECT_FALSE(file.rewind());
  buffer.resize(file.read(buffer.data(), buffer.size(), error));
  EXPECT_EQ(buffer, "boards");
}

TEST_F(InputFileTest, FailedReadReportsTheErrorAndLosesNothing) {
  writeFile(scratch() / "file", "boards");
  InputFile file(scratch() / "file");
  ASSERT_FALSE(file.openError());
  // Armed after the file is open, so the fault meets the first read() of this test.
  injectFaults({{"read", 1, std::errc::io_error}});

  std::string buffer(64, '\0');
  std::error_code error;
  EXPECT_EQ(file.read(buffer.data(), buffer.size(), error), 0u);
  EXPECT_EQ(error, std::make_error_code(std::errc::io_error));
  // The same call repeated delivers all six bytes from the start, so the failed read did not
  // advance the position. It also clears the error left in the variable by the failure.
  buffer.resize(file.read(buffer.data(), buffer.size(), error));
  EXPECT_FALSE(error);
  EXPECT_EQ(buffer, "boards");
}

using SameContentTest = FsOpsTest;

TEST_F(SameContentTest, ComparesEveryByte) {
  const std::string large = multiBufferContent();
  std::string largeLastByteChanged = large;
  // Changes the final byte and nothing else, so a comparison that stops after the first buffers
  // would wrongly find the contents equal.
  largeLastByteChanged.back() = static_cast<char>(largeLastByteChanged.back() + 1);
  struct Case {
    const char* description;
    std::string first;
    std::string second;
    bool same;
    // The relation has a direction: "abcd" begins with "abc", but not the other way round. Equal
    // contents, including two empty files, count as beginning with each other.
    bool firstBeginsWithSecond;
  };
  const Case cases[] = {
      {"equal", "3 12.5\n", "3 12.5\n", true, true},
      {"both empty", "", "", true, true},
      {"one empty", "", "x", false, false},
      {"first longer", "abcd", "abc", false, true},
      {"second longer", "abc", "abcd", false, false},
      {"same length, last byte differs", "abc", "abd", false, false},
      {"differ only after a NUL", "a\0b"s, "a\0c"s, false, false},
      {"equal across several buffers", large, large, true, true},
      {"differ in the last buffer only", large, largeLastByteChanged, false, false},
      {"longer by one byte after several buffers", large, large + "x", false, false},
      {"first longer by one byte after several buffers", large + "x", large, false, true},
      {"second a beginning of the first that differs in its last byte", large + "x", largeLastByteChanged, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    writeFile(scratch() / "first", c.first);
    writeFile(scratch() / "second", c.second);
    InputFile first(scratch() / "first");
    InputFile second(scratch() / "second");
    EXPECT_EQ(sameContent(first, second), c.same);
    // Compared again, from their beginnings, they give the same answer.
    EXPECT_EQ(sameContent(first, second), c.same);
    // Both files were read by the comparisons before this, so beginsWith too has to start from the
    // beginnings instead of from where the last reads stopped.
    EXPECT_EQ(beginsWith(first, second), c.firstBeginsWithSecond);
  }
}

TEST(TemporaryFileName, NamesTheTargetItWasMadeFor) {
  // The target is what follows the two numbers and their dashes, up to the closing ".tmp". It may
  // contain dashes of its own: ".mcmerge-1-12-.mcmerge-pending.tmp" gives ".mcmerge-pending", so
  // the name cannot be split at its last dash.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {".mcmerge-4242-0-3_045012.mc.tmp", "3_045012.mc"},
      {".mcmerge-1-12-.mcmerge-pending.tmp", ".mcmerge-pending"},
      {".mcmerge-1-2-.tmp", ""},
      {".mcmerge-12-x-3_045000.mc.tmp", ""},  // no counter: not a name the tool gives
      {"3_045012.mc", ""},
      {".mcmerge-4242-0-3_045012.mc", ""},
  };
  for (const auto& [name, target] : cases) EXPECT_EQ(targetNameOf(name), target) << name;
}

TEST_F(SameContentTest, UnreadableFileRaisesReadNamingIt) {
  const Path first = scratch() / "first";
  const Path second = scratch() / "second";
  writeFile(first, "boards");
  writeFile(second, "boards");
  struct Case {
    const char* call;
    int nth;
    bool firstUnreadable;
  };
  // The counts follow the order of work in sameContent: the first file is rewound, then the
  // second; the first is read to its end, then the second is read. A failed seek is also raised as
  // "read", so the path is what tells which file was at fault.
  const Case cases[] = {
      {"seek", 1, true},
      {"seek", 2, false},
      {"read", 1, true},
      {"read", 3, false},  // the second read finds the end of the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + std::to_string(c.nth));
    InputFile firstFile(first);
    InputFile secondFile(second);
    // Both files are opened before the fault is armed, so the counting begins with the calls
    // sameContent makes.
    injectFaults({Fault{c.call, c.nth, std::errc::io_error}});
    expectRaises([&] { sameContent(firstFile, secondFile); }, "read", std::errc::io_error,
                 {c.firstUnreadable ? first : second});
  }
}

class ReplaceFileTest : public FsOpsTest {
 protected:
  Path target() const { return scratch() / "3_045000.mc"; }
};

TEST_F(ReplaceFileTest, WritesANewFileAndReplacesAnExistingOne) {
  replaceFile(target(), "first summary line\n");
  EXPECT_EQ(readFile(target()), "first summary line\n");
  // The second content is shorter than the first. Writing over the old file in place without
  // truncating it would leave the tail of the first line behind.
  replaceFile(target(), "short\n");
  EXPECT_EQ(readFile(target()), "short\n");
  // The target is the sole name left, so the temporary file used for writing has gone from both
  // rounds.
  EXPECT_EQ(namesIn(scratch()), Names{"3_045000.mc"});
}

// The failing call and the operation reported for it are kept apart because they can differ: a
// failed fsync is raised as "close".
struct ReplaceFault {
  Fault fault;
  const char* operation;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter when a
// case fails, instead of dumping its bytes.
void PrintTo(const ReplaceFault& replaceFault, std::ostream* out) {
  PrintTo(replaceFault.fault, out);
  *out << ", raising " << replaceFault.operation;
}

class ReplaceFileFailureTest : public ReplaceFileTest, public ::testing::WithParamInterface<ReplaceFault> {};

// The target keeps its old content whole and no temporary file stays beside it.
TEST_P(ReplaceFileFailureTest, KeepsOldContentAndLeavesNoTemporaryFile) {
  writeFile(target(), "old summary line\n");
  injectFaults({GetParam().fault});
  // The error names the target although most of the faults strike the temporary file, whose name
  // would mean nothing to the caller.
  expectRaises([&] { replaceFile(target(), "new summary line\n"); }, GetParam().operation, GetParam().fault.error,
               {target()});
  EXPECT_EQ(readFile(target()), "old summary line\n");
  EXPECT_EQ(namesIn(scratch()), Names{"3_045000.mc"});
}

// The rows follow a replacement from start to finish: open, write, fsync, close, rename. The
// rename comes last, so a failure at any of these steps finds the old content still under the
// target's name.
INSTANTIATE_TEST_SUITE_P(EachCall, ReplaceFileFailureTest,
                         ::testing::Values(ReplaceFault{{"open", 1, std::errc::permission_denied}, "open"},
                                           ReplaceFault{{"write", 1, std::errc::no_space_on_device}, "write"},
                                           ReplaceFault{{"fsync", 1, std::errc::io_error}, "close"},
                                           ReplaceFault{{"close", 1, std::errc::io_error}, "close"},
                                           ReplaceFault{{"rename", 1, std::errc::io_error}, "rename"}),
                         [](const ::testing::TestParamInfo<ReplaceFault>& test) {
                           // Gives suffixes such as "fsync1". GoogleTest requires them to be
                           // unique and made of letters, digits and underscores, so a second row
                           // with the same call needs a different count.
                           return test.param.fault.call + std::to_string(test.param.fault.nth);
                         });

// The tool's own small files: read whole up to the limit, refused past it or
// when anything but a regular file stands there, never followed.
TEST_F(FsOpsTest, ReadOwnFileIfExistsReadsOnlyARegularFileUpToItsLimit) {
  using Refusal = OwnFileReading::Refusal;
  const Path file = scratch() / "own";
  // An absent file is neither content nor a refusal: both fields stay empty, which lets a caller
  // tell it from a file that is there but was turned down.
  EXPECT_EQ(readOwnFileIfExists(file, 4).content, std::nullopt);
  EXPECT_EQ(readOwnFileIfExists(file, 4).refusal, std::nullopt);

  std::ofstream(file, std::ios::binary) << "abcd";
  // The limit is inclusive: four bytes pass a limit of 4 and are refused at 3, where no shortened
  // content is handed out.
  EXPECT_EQ(readOwnFileIfExists(file, 4).content, "abcd");
  EXPECT_EQ(readOwnFileIfExists(file, 4).refusal, std::nullopt);
  EXPECT_EQ(readOwnFileIfExists(file, 3).content, std::nullopt);
  EXPECT_EQ(readOwnFileIfExists(file, 3).refusal, Refusal::tooLarge);

  std::filesystem::create_directory(scratch() / "directory");
  EXPECT_EQ(readOwnFileIfExists(scratch() / "directory", 4).refusal, Refusal::directory);
#ifndef _WIN32
  std::filesystem::create_symlink(file, scratch() / "link");
  // A dangling link is refused as a link, not reported as absent, because the entry itself is
  // judged and not what it names.
  std::filesystem::create_symlink(scratch() / "nowhere", scratch() / "dangling");
  ASSERT_EQ(::mkfifo((scratch() / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(readOwnFileIfExists(scratch() / "link", 4).refusal, Refusal::symbolicLink);
  // The link leads to the four-byte file that was read successfully above, so the missing content
  // is due to the link alone.
  EXPECT_EQ(readOwnFileIfExists(scratch() / "link", 4).content, std::nullopt);
  EXPECT_EQ(readOwnFileIfExists(scratch() / "dangling", 4).refusal, Refusal::symbolicLink);
  EXPECT_EQ(readOwnFileIfExists(scratch() / "fifo", 4).refusal, Refusal::notARegularFile);
#endif
}

// The settle time judged by comparisons alone, from the earliest to the latest
// time a system can show; a file dated ahead of the clock by its change time.
TEST(SettlingAt, JudgesEveryTimeWithoutOverflow) {
  using native::Moment;
  // These extremes break plain arithmetic: 1,800,000,000 minus the lowest value exceeds the 64-bit
  // range, and so does the highest value plus 60.
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  // The half second makes the boundary rows depend on nanoseconds. A write at now.seconds - 60
  // with 500,000,001 ns is one nanosecond short of 60 seconds old and still recent; with
  // 500,000,000 ns it is exactly 60 seconds old and settled.
  const Moment now{1'800'000'000, 500'000'000};
  const Moment justNow{now.seconds - 1, 0};
  struct Case {
    const char* label;
    Moment lastWrite;
    // Decides the result when the last write lies ahead of the clock. For a past write it does
    // not: the file written an hour ago is settled although it changed just now. A change time may
    // itself be ahead: one second ahead still counts as recent, a whole day does not.
    Moment changed;
    Settling expected;
  };
  const Case cases[] = {
      {"written just now", justNow, justNow, Settling::writtenRecently},
      {"written exactly now", now, now, Settling::writtenRecently},
      {"written just within the period", {now.seconds - 60, 500'000'001}, justNow, Settling::writtenRecently},
      {"written exactly the period ago", {now.seconds - 60, 500'000'000}, justNow, Settling::settled},
      {"written an hour ago", {now.seconds - 3600, 0}, justNow, Settling::settled},
      {"dated 1601", {-11'644'473'600, 0}, justNow, Settling::settled},
      {"dated at the earliest time", {lowest, 0}, {lowest, 0}, Settling::settled},
      {"a day ahead, changed just now", {now.seconds + 86'400, 0}, justNow, Settling::datedAheadChangedRecently},
      {"a day ahead, changed an hour ago", {now.seconds + 86'400, 0}, {now.seconds - 3600, 0}, Settling::settled},
      {"a second ahead, changed as far ahead", {now.seconds + 1, 0}, {now.seconds + 1, 0},
       Settling::datedAheadChangedRecently},
      {"ahead, changed a day ahead too", {now.seconds + 86'400, 0}, {now.seconds + 86'400, 0}, Settling::settled},
      {"dated at the latest time", {highest, 999'999'999}, {now.seconds - 3600, 0}, Settling::settled},
      {"dated at the latest time, changed just now", {highest, 999'999'999}, justNow,
       Settling::datedAheadChangedRecently},
  };
  for (const Case& testCase : cases) {
    EXPECT_EQ(settlingAt(now, testCase.lastWrite, testCase.changed, std::chrono::seconds(60)), testCase.expected)
        << testCase.label;
  }
}

}  // namespace
}  // namespace mcmerge::fs
