/*
 * Runs the processor list parser over one table of well-formed and malformed texts.
 */
#include "app/platform/processor_info.h"

#include <gtest/gtest.h>

namespace
{
TEST(ProcessorList, RangesAndSinglesBecomeAMask)
{
    struct Case
    {
        const char* text;
        bool ok;
        uint64_t mask;
        uint32_t lowest;
    } cases[] = {
        {"0-3\n", true, 0xF, 0},
        {"8,10-11", true, 0xD00, 8},
        {"5", true, 0x20, 5},
        {"6,2", true, 0x44, 2},
        {"63-70", true, uint64_t(1) << 63, 63},
        {"", false, 0, 0},
        {"\n", false, 0, 0},
        {"x", false, 0, 0},
        {"3-1", false, 0, 0},
        {"2-", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Starting from 99 shows that a success overwrites both outputs, as "8,10-11" must give
        // bits 8, 10 and 11. After a failure they are not compared.
        uint64_t mask = 99;
        uint32_t lowest = 99;
        EXPECT_EQ(ParseProcessorList(c.text, mask, lowest), c.ok) << '"' << c.text << '"';
        if (c.ok)
        {
            EXPECT_EQ(mask, c.mask) << c.text;
            EXPECT_EQ(lowest, c.lowest) << c.text;
        }
    }
}
} // namespace
