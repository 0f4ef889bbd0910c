/*
 * Holds the two separators used in number text as independent process-wide atomics.
 */
#include "core/text/number_format.h"

#include <atomic>

namespace
{
// Relaxed order is enough because neither unit guards other data; reading both gives no guarantee
// of a matching pair.
std::atomic<char16_t> g_groupSeparator{u','};
std::atomic<char16_t> g_decimalPoint{u'.'};
} // namespace

char16_t GetGroupSeparator()
{
    return g_groupSeparator.load(std::memory_order_relaxed);
}

char16_t GetDecimalPoint()
{
    return g_decimalPoint.load(std::memory_order_relaxed);
}

void SetGroupSeparator(char16_t unit)
{
    g_groupSeparator.store(unit, std::memory_order_relaxed);
}

void SetDecimalPoint(char16_t unit)
{
    g_decimalPoint.store(unit, std::memory_order_relaxed);
}
