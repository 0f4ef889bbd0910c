/*
 * Runs the same errors through a service with an error table and one without, to show which codes
 * are shared and which depend on the table.
 */
#include "network/online_service.h"

#include <gtest/gtest.h>

#include "network/request_router.h"

namespace
{
class TableService final : public OnlineService
{
public:
    // The third pair gives 9 to an error the shared mapping turns into 2, so a lookup made in the
    // wrong order would show.
    static constexpr ErrorCode kErrors[] = {{0x00110004u, 43}, {0x00120004u, 44}, {0x40060000u, 9}};
    TableService() : OnlineService(kErrors, 3) {}
    void RegisterTypes(RequestRouter&) override {}
    void HandleRequest(const void*, uint32_t) override {}
    const char* GetName() const override { return "table"; }
};

// Uses the default constructor, so its table is null and an error outside the shared ones ends as
// 1.
class PlainService final : public OnlineService
{
public:
    void RegisterTypes(RequestRouter&) override {}
    void HandleRequest(const void*, uint32_t) override {}
    const char* GetName() const override { return "plain"; }
};
} // namespace

TEST(OnlineServiceMapError, TheSharedCodesComeBeforeTheServicesOwnTable)
{
    const TableService table;
    const PlainService plain;
    const struct
    {
        uint32_t error;
        uint32_t withTable;
        uint32_t withoutTable;
    } cases[] = {
        {0, 0, 0},
        {0x40060000u, 2, 2}, // the shared mapping wins over the table's own pair
        {0x800E0000u, 2, 2},
        {0x40050000u, 3, 3},
        {0x80040000u, 3, 3},
        {0x00110004u, 43, 1},
        {0x00120004u, 44, 1},
        {0x00130004u, 1, 1},
        {0x80050000u, 1, 1},
        {0x80060000u, 1, 1},
    };
    // For example, 0x00110004 gives 43 with the table and 1 without.
    for (const auto& c : cases)
    {
        EXPECT_EQ(table.MapError(c.error), c.withTable) << std::hex << c.error;
        EXPECT_EQ(plain.MapError(c.error), c.withoutTable) << std::hex << c.error;
    }
}
