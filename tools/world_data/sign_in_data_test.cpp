#include "tools/world_data/sign_in_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using WorldData::Bundle;
using WorldData::Resource;

uint32_t SignInWord(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t v = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

const Resource* SignInNamed(const Bundle& bundle, const std::string& name)
{
    for (const Resource& r : bundle.resources)
        if (r.name == name)
            return &r;
    return nullptr;
}

// The error screen's bundle holds the error list under number 701 in its numbered form, a table
// whose list at byte 32 names its records: the disconnected message for code 1, then the default.
// Each record's fields lie where its definition says, with the texts of the language bundle.
TEST(SignInData, TheErrorListHoldsTheDisconnectedMessageAndTheDefault)
{
    const Bundle bundle = WorldData::BuildSignInErrorBundle();
    EXPECT_EQ(bundle.path, "GAMELOGIC/UILISTS/SHOWERR.BNDL") << "the bundle of the flow state SHOWERR";
    ASSERT_EQ(bundle.resources.size(), 3u);

    const Resource* definition = SignInNamed(bundle, "SignInErrorDef");
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->typeId, 0x12u);
    ASSERT_EQ(SignInWord(definition->main, 12), 9u) << "fields";
    // {type, count, offset, element size} after each name's hash, in the order ErrorEnum,
    // DefaultError, Title, Description, Prompts, Icon, Button1, Button2, DefaultButton; the game
    // reads them by name, so the names are checked through its own lookup.
    const uint32_t fields[9][4] = {
        {0, 1, 0, 4},  {2, 1, 4, 1},  {0, 1, 8, 4},  {0, 1, 12, 4}, {0, 1, 16, 4},
        {0, 1, 20, 4}, {0, 1, 24, 4}, {0, 1, 28, 4}, {0, 1, 32, 4},
    };
    for (uint32_t f = 0; f < 9; ++f)
        for (uint32_t w = 0; w < 4; ++w)
            EXPECT_EQ(SignInWord(definition->main, 16 + 20 * f + 4 + 4 * w), fields[f][w]) << "field " << f << " word " << w;

    const Resource* table = SignInNamed(bundle, "SignInErrors");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->typeId, 0x13u);
    EXPECT_EQ(table->id, (uint64_t(0x01000000) << 32) | 701u);
    const std::vector<uint8_t>& t = table->main;
    ASSERT_EQ(SignInWord(t, 36), 2u) << "records";
    EXPECT_EQ(SignInWord(t, 40), 4u) << "a list of record addresses";
    // ErrorEnum, DefaultError (the low byte of its word), Title, Description, Prompts, Icon,
    // Button1, Button2, DefaultButton.
    const uint32_t records[2][9] = {
        {1, 0, 700015, 700016, 0, 0, 700018, 0, 1},
        {0, 1, 700010, 700017, 0, 0, 700018, 0, 1},
    };
    const uint32_t list = SignInWord(t, 32);
    for (uint32_t r = 0; r < 2; ++r)
    {
        const uint32_t record = SignInWord(t, list + 4 * r);
        const uint32_t data = SignInWord(t, record + 8);
        EXPECT_EQ(data, record + 12) << "the record's data follows its head";
        for (uint32_t f = 0; f < 9; ++f)
        {
            const uint32_t word = SignInWord(t, data + 4 * f);
            EXPECT_EQ(f == 1 ? (word & 0xFF) : word, records[r][f]) << "record " << r << " field " << f;
        }
    }
}

// The account-details screen's bundle: its three lists under 702 (countries), 703 (languages) and
// 704 (months), each a table of items whose value is a text field (its characters 12 bytes after
// the field, in a room of 16) and whose text id follows it.
TEST(SignInData, TheAccountDetailsListsHoldTheCountriesLanguagesAndMonths)
{
    const Bundle bundle = WorldData::BuildAccountDetailsBundle();
    EXPECT_EQ(bundle.path, "GAMELOGIC/UILISTS/ABOUTYOU.BNDL") << "the bundle of the flow state ABOUTYOU";
    ASSERT_EQ(bundle.resources.size(), 5u);
    const Resource* definition = SignInNamed(bundle, "SignInItemDef");
    ASSERT_NE(definition, nullptr);
    ASSERT_EQ(SignInWord(definition->main, 12), 2u) << "fields";
    const uint32_t fields[2][4] = {{4, 1, 0, 8}, {0, 1, 8, 4}};
    for (uint32_t f = 0; f < 2; ++f)
        for (uint32_t w = 0; w < 4; ++w)
            EXPECT_EQ(SignInWord(definition->main, 16 + 20 * f + 4 + 4 * w), fields[f][w])
                << "field " << f << " word " << w;

    struct Item
    {
        const char* value;
        uint32_t id;
    };
    const struct
    {
        const char* name;
        uint32_t number;
        std::vector<Item> items;
    } lists[] = {
        {"SignInCountries", 702, {{"gb", 700030}, {"fr", 700031}, {"de", 700032}, {"us", 700033}}},
        {"SignInLanguages", 703, {{"en", 700034}, {"fr", 700035}, {"de", 700036}}},
        {"SignInMonths",
         704,
         {{"1", 700040}, {"2", 700041}, {"3", 700042}, {"4", 700043}, {"5", 700044}, {"6", 700045}, {"7", 700046},
          {"8", 700047}, {"9", 700048}, {"10", 700049}, {"11", 700050}, {"12", 700051}}},
    };
    for (const auto& l : lists)
    {
        const Resource* table = SignInNamed(bundle, l.name);
        ASSERT_NE(table, nullptr) << l.name;
        EXPECT_EQ(table->id, (uint64_t(0x01000000) << 32) | l.number) << l.name;
        const std::vector<uint8_t>& t = table->main;
        ASSERT_EQ(SignInWord(t, 36), l.items.size()) << l.name;
        const uint32_t list = SignInWord(t, 32);
        for (uint32_t i = 0; i < l.items.size(); ++i)
        {
            const uint32_t record = SignInWord(t, list + 4 * i);
            const uint32_t data = SignInWord(t, record + 8);
            EXPECT_EQ(data, record + 12);
            EXPECT_EQ(SignInWord(t, data), 12u) << "the characters' offset from the field";
            EXPECT_EQ(SignInWord(t, data + 4), 16u) << "their room";
            ASSERT_LE(data + 28, t.size());
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.data() + data + 12)), l.items[i].value)
                << l.name << " " << i;
            EXPECT_EQ(SignInWord(t, data + 8), l.items[i].id) << l.name << " " << i;
        }
    }
}
} // namespace
