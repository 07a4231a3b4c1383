// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "algorithms.h"

#include <span>

// The main window's two algorithm menus. An item's index is also what Set.ini's
// MDHashType and SHAHashType hold, so the order is fixed.
enum class AlgorithmMenu { MD, SHA };

// The menu's algorithms in menu order.
std::span<const Algorithm> MenuAlgorithms(AlgorithmMenu menu);
// The algorithm at the index; any index outside the menu stands for its last item.
Algorithm MenuAlgorithm(AlgorithmMenu menu, int index);
bool IsMenuIndex(AlgorithmMenu menu, int index);
