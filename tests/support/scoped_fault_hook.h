#pragma once

#include <utility>

#include "fs/fault_seam.h"

namespace mcmerge::test {

/// Installs a fault hook for one test and removes it again however the test
/// ends, so that no fault leaks into the next one.
class ScopedFaultHook {
 public:
  explicit ScopedFaultHook(fs::FaultHook hook) { fs::setFaultHook(std::move(hook)); }
  ~ScopedFaultHook() { fs::setFaultHook({}); }
  ScopedFaultHook(const ScopedFaultHook&) = delete;
  ScopedFaultHook& operator=(const ScopedFaultHook&) = delete;
};

}  // namespace mcmerge::test
