/*
 * Passes the arguments to RunPindlow and returns its exit code.
 */
#include "startup.h"

int main(int argc, char** argv) { return RunPindlow(argc, argv); }
