/*
 * Both functions write to std::cout and flush before they return, so no text waits in the stream.
 */
#include "cli/console.h"

#include <iostream>

namespace mcmerge {

void printLine(std::string_view text) { std::cout << text << std::endl; }

void printPart(std::string_view text) { std::cout << text << std::flush; }

}  // namespace mcmerge
