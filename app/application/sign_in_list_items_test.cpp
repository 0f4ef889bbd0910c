#include "app/application/sign_in_list_items.h"
#include "app/application/sign_in_list_test_support.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

namespace
{
using sign_in_lists::ListItemsInMemory;

// Each readable item in the table's order, with its value and text id; a value longer than the
// list keeps is cut, an item whose text does not end inside its room or lies outside the table is
// left out, and a second read takes the new table's items alone.
TEST(SignInListItems, TheItemsAreReadInTheTablesOrderAndOnesThatCannotBeReadAreLeftOut)
{
    ListItemsInMemory list;
    const ScopedHeldResourceEntryCheck held(ListItemsInMemory::Held);
    list.Item(0, "gb", 700030);
    list.Item(1, "fr", 700031);
    list.Item(2, "abcdefghijklmnopqrstuvwxyz0123456789", 700032);
    list.Item(3, "unterminated", 700033, 4);
    list.Item(4, "de", 700034);
    list.Item(5, "far", 700035);
    // The sixth item's text would lie past the table's end.
    list.Word(64 + 64 * 5 + 12, 0x1000);
    auto table = std::make_unique<FlowSignIn::SignInListTable>();
    table->Read(list.handle);
    ASSERT_EQ(table->Count(), 4u);
    EXPECT_STREQ(table->Value(0), "gb");
    EXPECT_EQ(table->DisplayId(0), 700030u);
    EXPECT_STREQ(table->Value(1), "fr");
    EXPECT_EQ(table->DisplayId(1), 700031u);
    EXPECT_STREQ(table->Value(2), "abcdefghijklmnopqrstuvwxyz01234") << "31 characters kept";
    EXPECT_EQ(table->DisplayId(2), 700032u);
    EXPECT_STREQ(table->Value(3), "de");
    EXPECT_EQ(table->DisplayId(3), 700034u);
    EXPECT_EQ(table->Value(4), nullptr);
    EXPECT_EQ(table->DisplayId(4), 0u);

    ListItemsInMemory other;
    other.Item(0, "us", 700033);
    table->Read(other.handle);
    ASSERT_EQ(table->Count(), 1u);
    EXPECT_STREQ(table->Value(0), "us");
    table->Read(DovResource::THandle{});
    EXPECT_EQ(table->Count(), 0u) << "no table, no items";
}
} // namespace
