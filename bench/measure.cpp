// Runs one command and records what it cost: wall time from a monotonic clock,
// user and system CPU time and peak resident memory of the child from wait4.
// The command inherits standard output and error, so the caller redirects them.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string_view>

namespace {

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::string_view(argv[2]) != "--") {
    std::cerr << "usage: mcmerge_bench_measure RESULT_FILE -- COMMAND [ARGUMENT...]\n";
    return 125;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("fork");
    return 125;
  }
  if (child == 0) {
    ::execvp(argv[3], argv + 3);
    std::perror(argv[3]);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) {
    std::perror("wait4");
    return 125;
  }
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ofstream result(argv[1]);
  // ru_maxrss is in KiB on Linux.
  result << "wall_s " << wall.count() << "\nuser_s " << seconds(usage.ru_utime) << "\nsys_s "
         << seconds(usage.ru_stime) << "\nmaxrss_kib " << usage.ru_maxrss << "\nexit " << exitStatus << '\n';
  return exitStatus;
}
