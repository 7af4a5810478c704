/*
 * Hands the command line to runProgram and returns its exit code.
 */
#include "app/run_program.h"

int main(int argc, char** argv)
{
    return runProgram(argc, argv);
}
