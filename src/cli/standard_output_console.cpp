#include "cli/standard_output_console.h"

#include <iostream>

namespace mcmerge {

void StandardOutputConsole::line(std::string_view text) { std::cout << text << std::endl; }

void StandardOutputConsole::part(std::string_view text) { std::cout << text << std::flush; }

}  // namespace mcmerge
