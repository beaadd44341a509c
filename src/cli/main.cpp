#include "cli/run_program.h"

int main(int argc, char** argv) { return mcmerge::runProgram(argc, argv); }
