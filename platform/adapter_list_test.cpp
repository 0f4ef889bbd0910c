#include "platform/adapter_list.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// The machine's own list: every adapter but loopback, each with the address the system shows.
TEST(AdapterList, ListsTheMachinesAdaptersWithoutLoopback)
{
    uint32_t size = 0;
    ASSERT_EQ(AdapterListRead(nullptr, &size), kAdapterListOverflow);
    ASSERT_GE(size, sizeof(AdapterRecord));
    std::vector<AdapterRecord> records(size / sizeof(AdapterRecord) + 1);
    size = uint32_t(records.size() * sizeof(AdapterRecord));
    ASSERT_EQ(AdapterListRead(records.data(), &size), 0u);
    for (uint32_t i = 0; i < size / sizeof(AdapterRecord); ++i)
    {
        const AdapterRecord& record = records[i];
        EXPECT_STRNE(record.name, "lo");
        std::ifstream file(std::string("/sys/class/net/") + record.name + "/address");
        std::string shown;
        file >> shown;
        char text[32] = {};
        for (uint32_t b = 0; b < record.addressLength && b < 8; ++b)
            std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), b ? ":%02x" : "%02x",
                          record.address[b]);
        if (!shown.empty() && record.addressLength == 6)
        {
            EXPECT_EQ(shown, text) << record.name;
        }
    }
    if (size > sizeof(AdapterRecord))
    {
        uint32_t small = sizeof(AdapterRecord);
        EXPECT_EQ(AdapterListRead(records.data(), &small), kAdapterListOverflow);
        EXPECT_EQ(small, size);
    }
    EXPECT_NE(AdapterListRead(records.data(), nullptr), 0u);
}
} // namespace
