// SPDX-License-Identifier: GPL-3.0-or-later
#include "algorithm_menus.h"

namespace {
// Keeps each menu's order in a static table, so the spans handed out stay valid, and bounds every
// index by that table's size.
constexpr Algorithm kMdMenu[] = {Algorithm::MD5, Algorithm::MD4, Algorithm::MD2};
constexpr Algorithm kShaMenu[] = {Algorithm::SHA1, Algorithm::SHA256, Algorithm::SHA384, Algorithm::SHA512};
} // namespace

std::span<const Algorithm> MenuAlgorithms(AlgorithmMenu menu) {
    if (menu == AlgorithmMenu::MD) return kMdMenu;
    return kShaMenu;
}

Algorithm MenuAlgorithm(AlgorithmMenu menu, int index) {
    const std::span<const Algorithm> items = MenuAlgorithms(menu);
    // For MD, index 1 gives MD4, while -1 or 3 fails the check and gives MD2.
    return IsMenuIndex(menu, index) ? items[std::size_t(index)] : items.back();
}

bool IsMenuIndex(AlgorithmMenu menu, int index) {
    return index >= 0 && std::size_t(index) < MenuAlgorithms(menu).size();
}
