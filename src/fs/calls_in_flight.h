#pragma once

#include <cstddef>
#include <functional>

namespace mcmerge::fs {

/// A way to have several system calls under way at once, handed to the
/// file-system layer by its caller: the layer makes the calls, and where they
/// run is the caller's to say, as everything a run does beside its caller
/// goes through one place above this layer. A flush of a file mostly waits for
/// the disk, which takes many such flushes at once about as fast as one.
class CallsInFlight {
 public:
  virtual ~CallsInFlight() = default;

  /// Runs call(0) to call(count - 1), as many at once as the implementation
  /// allows, in any order, and returns once every one has returned. A call
  /// reports its failure where it keeps its result and never raises.
  virtual void runAll(std::size_t count, const std::function<void(std::size_t index)>& call) = 0;
};

}  // namespace mcmerge::fs
