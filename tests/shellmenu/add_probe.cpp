// SPDX-License-Identifier: GPL-3.0-or-later
// Adds the checker's entry as the running program and prints the result (1 or 0), so a
// test can run it from a folder whose name is not valid UTF-8.
#include "kestrune_menu.h"
#include "menu_entries.h"

#include <cstdio>

int main() {
    std::printf("%d\n", AddMenuEntries(KestruneMenuEntries()) ? 1 : 0);
    return 0;
}
