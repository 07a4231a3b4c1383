// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup.h"

// Hands the arguments to RunPindlow and returns its result as exit code.
int main(int argc, char** argv) { return RunPindlow(argc, argv); }
