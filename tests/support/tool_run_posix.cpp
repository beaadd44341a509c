/*
 * Runs a tool as a child process and collects what it wrote and how it ended. The constructor of
 * StartedTool prepares pipes, argument list and executable, then forks; the child arranges its
 * streams, environment, directory, limit and user before execv, while the parent keeps the read
 * ends in Process. finish polls both pipes until they end and then reaps the child, and the
 * destructor kills a run that was never finished. The functions at the end deal with file owners
 * and the user nobody.
 */
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "tool_run.h"

namespace mcmerge::test {
namespace {

// Another user may be unable to reach the build tree (a checkout in a home
// directory of mode 0700 is common), so the tool is run as that user from a
// copy in a directory anyone may enter. One copy per binary serves the whole
// test process and is removed with it.
class CopiesForOtherUsers {
 public:
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~CopiesForOtherUsers() {
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
  }

  // The copy is made on the first request for a binary. The returned reference stays valid while
  // more copies are added, since std::map never moves its elements.
  const std::string& of(const std::string& binary) {
    const auto known = copies_.find(binary);
    if (known != copies_.end()) return known->second;
    namespace stdfs = std::filesystem;
    if (directory_.empty()) {
      // mkdtemp replaces the X's in place, so it needs a mutable string, which then holds the real
      // name.
      std::string pattern = (stdfs::temp_directory_path() / "mcmerge-tools.XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
      directory_ = pattern;
      // mkdtemp creates the directory with mode 0700, which would keep the other user out.
      stdfs::permissions(directory_, stdfs::perms(0755));
    }
    const stdfs::path copy = directory_ / stdfs::path(binary).filename();
    stdfs::copy_file(binary, copy);
    stdfs::permissions(copy, stdfs::perms(0755));
    return copies_.emplace(binary, copy.string()).first->second;
  }

 private:
  std::filesystem::path directory_;
  std::map<std::string, std::string> copies_;
};

// A child forked below leaves through execv or _exit, neither of which runs this object's
// destructor, so it cannot remove the copies under the test process.
CopiesForOtherUsers copiesForOtherUsers;

}  // namespace

struct StartedTool::Process {
  pid_t child = -1;
  int output = -1;  // the read ends of the child's standard output and error
  int errorOutput = -1;
  std::chrono::steady_clock::time_point started;
  std::optional<int> killAfterMilliseconds;
  // Set on entry to finish, which then takes over closing the pipes and reaping the child; the
  // destructor does nothing after that.
  bool finished = false;
};

StartedTool::StartedTool(const std::string& binary, const std::vector<std::string>& arguments,
                         const ToolOptions& options, const std::string& programName)
    : process_(std::make_unique<Process>()) {
  int outPipe[2];
  int errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");

  std::vector<std::string> argvText{programName.empty() ? binary : programName};
  argvText.insert(argvText.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers are taken only once argvText is complete, because adding to it could move the
  // strings.
  for (std::string& text : argvText) argv.push_back(text.data());
  argv.push_back(nullptr);

  // Done before the fork, so that the map in this process remembers the copy and a failure
  // surfaces as an exception in the test.
  const std::string& executable = options.runAs ? copiesForOtherUsers.of(binary) : binary;
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Once the child has closed the only read end, writing to standard output raises SIGPIPE. An
    // ignored signal would stay ignored across execv, hence the explicit default.
    if (options.standardOutputReaderGone) {
      int readerGone[2];
      if (::pipe(readerGone) != 0 || ::dup2(readerGone[1], STDOUT_FILENO) < 0) ::_exit(126);
      ::close(readerGone[0]);
      ::close(readerGone[1]);
      ::signal(SIGPIPE, SIG_DFL);
    } else if (options.standardOutput.empty()) {
      ::dup2(outPipe[1], STDOUT_FILENO);
    } else {
      const int file = ::open(options.standardOutput.c_str(), O_WRONLY);
      if (file < 0 || ::dup2(file, STDOUT_FILENO) < 0) ::_exit(126);
      ::close(file);
    }
    ::dup2(errPipe[1], STDERR_FILENO);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);
    // Still with the caller's rights, so the other user need not be able to reach the directory.
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) ::_exit(126);
    if (options.processLimit) {
      const rlimit limit{*options.processLimit, *options.processLimit};
      if (::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(126);
    }
    if (options.runAs) {
      // The groups come first, because after setuid the process may no longer change them.
      // Emptying the supplementary groups matters since they could still grant access.
      if (::setgroups(0, nullptr) != 0 || ::setgid(options.runAs->second) != 0 ||
          ::setuid(options.runAs->first) != 0)
        ::_exit(126);
    }
    ::execv(executable.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  process_->child = child;
  process_->output = outPipe[0];
  process_->errorOutput = errPipe[0];
  process_->started = std::chrono::steady_clock::now();
  process_->killAfterMilliseconds = options.killAfterMilliseconds;
}

StartedTool::~StartedTool() {
  if (process_->finished) return;
  ::kill(process_->child, SIGKILL);
  ::close(process_->output);
  ::close(process_->errorOutput);
  ::waitpid(process_->child, nullptr, 0);
}

ToolRun StartedTool::finish() {
  if (process_->finished) throw std::logic_error("StartedTool::finish called twice");
  process_->finished = true;
  ToolRun run;
  bool killed = false;
  pollfd fds[2] = {{process_->output, POLLIN, 0}, {process_->errorOutput, POLLIN, 0}};
  std::string* sinks[2] = {&run.output, &run.errorOutput};
  int open = 2;
  while (open > 0) {
    int timeout = -1;
    if (process_->killAfterMilliseconds && !killed) {
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - process_->started)
                               .count();
      // With a limit of 500 and 120 milliseconds elapsed, poll waits 380 at most; from 500 on the
      // result is 0 and the tool is killed. Computing it anew each round keeps steady output from
      // pushing the limit back.
      timeout = static_cast<int>(std::max<long long>(0, *process_->killAfterMilliseconds - elapsed));
      if (timeout == 0) {
        ::kill(process_->child, SIGKILL);
        killed = true;
        // The loop goes on without a limit, to collect what the tool wrote before it was killed.
        timeout = -1;
      }
    }
    if (::poll(fds, 2, timeout) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // poll passes over negative descriptors, so a pipe set to -1 below drops out. POLLHUP counts
      // too, as the end of a pipe may come without POLLIN.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buffer[4096];
      const ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(count));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  ::waitpid(process_->child, &status, 0);
  // A tool ended by SIGKILL, signal 9, gives 128 + 9 = 137.
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

void giveTreeTo(const std::filesystem::path& root, std::pair<UserId, GroupId> owner) {
  const auto handOver = [&](const std::filesystem::path& entry) {
    if (::lchown(entry.c_str(), owner.first, owner.second) != 0)
      throw std::system_error(errno, std::generic_category(), "lchown " + entry.string());
  };
  handOver(root);
  // The iterator leaves out root itself and by default does not descend through directory links,
  // so what they lead to keeps its owner.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) handOver(entry.path());
}

bool runningAsRoot() { return ::geteuid() == 0; }

std::pair<UserId, GroupId> unprivilegedUser() {
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) throw std::runtime_error("there is no user nobody");
  return {nobody->pw_uid, nobody->pw_gid};
}

}  // namespace mcmerge::test
