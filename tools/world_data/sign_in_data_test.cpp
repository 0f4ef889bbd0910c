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
} // namespace
