#pragma once

#include <string>

namespace mcmerge {

/// `value` with exactly `decimals` digits after a dot, whatever the locale, and
/// never as "-0.0": a figure that rounds to zero reads as zero.
std::string decimalText(double value, int decimals);

}  // namespace mcmerge
