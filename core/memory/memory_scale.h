#pragma once
#include <cstdint>

namespace ko::core
{
// Byte budgets of module heaps and arenas were sized for records with 4-byte pointers. Ours are
// up to twice as wide, so every such budget is multiplied by this one factor; a budget given in
// entries, or data loaded from files, keeps its figure.
constexpr uint32_t MemoryScale64 = 2;
} // namespace ko::core
