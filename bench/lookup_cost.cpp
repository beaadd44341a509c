// Measures what the index of a merge run pays to find one kiln run's entries
// either way: one listing of the whole directory, or a look-up of each of the
// run's 1,000 possible names (relative to the open directory, links not
// followed), as the tool does for a run that touches few kiln runs. Prints the
// median of ROUNDS alternating rounds of each, and how many listed entries
// cost as much as one run's look-ups: the crossover of the tool's choice.
//
//   mcmerge_bench_lookup_cost DIRECTORY KILN RUN ROUNDS

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Every entry of the directory, counted.
std::size_t listEverything(const char* directory) {
  DIR* handle = ::opendir(directory);
  if (handle == nullptr) {
    std::perror(directory);
    std::exit(2);
  }
  std::size_t count = 0;
  while (::readdir(handle) != nullptr) ++count;
  ::closedir(handle);
  return count;
}

// The names K_RRR000.mc to K_RRR999.mc that exist, counted.
std::size_t lookUpRun(const char* directory, unsigned kiln, unsigned run) {
  const int descriptor = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    std::perror(directory);
    std::exit(2);
  }
  std::size_t found = 0;
  char name[32];
  for (unsigned package = 0; package < 1000; ++package) {
    std::snprintf(name, sizeof name, "%u_%03u%03u.mc", kiln, run, package);
    struct stat status {};
    if (::fstatat(descriptor, name, &status, AT_SYMLINK_NOFOLLOW) == 0) ++found;
  }
  ::close(descriptor);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: mcmerge_bench_lookup_cost DIRECTORY KILN RUN ROUNDS\n");
    return 1;
  }
  const char* directory = argv[1];
  const auto kiln = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  const auto run = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
  const auto rounds = static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10));
  std::vector<double> listing;
  std::vector<double> lookUp;
  std::size_t entries = 0;
  std::size_t found = 0;
  for (unsigned round = 0; round < std::max(rounds, 1u); ++round) {
    auto start = std::chrono::steady_clock::now();
    entries = listEverything(directory);
    listing.push_back(secondsSince(start));
    start = std::chrono::steady_clock::now();
    found = lookUpRun(directory, kiln, run);
    lookUp.push_back(secondsSince(start));
  }
  const double listingMedian = median(listing);
  const double lookUpMedian = median(lookUp);
  std::printf("listing of %zu entries: %.3f ms (%.3f us per entry)\n", entries, 1e3 * listingMedian,
              1e6 * listingMedian / static_cast<double>(entries));
  std::printf("1000 look-ups of run %u_%03u (%zu found): %.3f ms\n", kiln, run, found, 1e3 * lookUpMedian);
  std::printf("one run's look-ups cost as much as listing %.0f entries\n",
              lookUpMedian / (listingMedian / static_cast<double>(entries)));
  return 0;
}
