// The program's entry: start-up, then the main event loop.
#pragma once

int runProgram(int argc, char** argv);
