/*
 * Pins each well-known id three ways in one loop: the constant against a literal, the encoder's
 * run-time result against the constant, and the library's table against both. The rows and the
 * table are walked with one index, so they must list the same ids in the same order.
 */
#include "core/text/well_known_ids.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using DovCore::UniqueId;
namespace Ids = DovCore::WellKnownIds;

TEST(WellKnownIds, EachHoldsTheValueOfItsName)
{
    struct Case
    {
        const char* name;
        UniqueId id;
        uint64_t value;
    };
    // The string is what gets encoded and need not match the constant's identifier, as CHANGE_PIC
    // for ChangePicture shows.
    const Case cases[] = {
        {"DFNINVALID", Ids::DfnInvalid, 0x5FD9210E971EE600ull},
        {"BEHAVINVALID", Ids::BehavInvalid, 0x5409DFCF77226B58ull},
        {"ENTRYINVALID", Ids::EntryInvalid, 0x66DB1279F9026B58ull},
        {"EXITINVALID", Ids::ExitInvalid, 0x684564DC1B60C5C0ull},
        {"PRM_INVALID", Ids::ParameterInvalid, 0xA7710ACA6260C5C0ull},
        {"ENTER", Ids::Enter, 0x66DAC3DDD9C00000ull},
        {"EXIT", Ids::Exit, 0x684561A168000000ull},
        {"RESET", Ids::Reset, 0xB1361180BD000000ull},
        {"TRUE", Ids::True, 0xBEC06EAF99000000ull},
        {"FALSE", Ids::False, 0x6AC17617BEA00000ull},
        {"Bundle", Ids::Bundle, 0x566392961D640000ull},
        {"IsShader", Ids::IsShader, 0x7EDC9F7AC3B66000ull},
        {"EnterTime", Ids::EnterTime, 0x66DAC3FCE24DAA00ull},
        {"UpdateTime", Ids::UpdateTime, 0xC43822CD9E012440ull},
        {"LeaveTime", Ids::LeaveTime, 0x8E38FED2B22DAA00ull},
        {"ACTIVE", Ids::Active, 0x4DF89D496AA40000ull},
        {"NONE_ACTIVE", Ids::NoneActive, 0x9B5D7B0742B8D928ull},
        {"CHANGE_PIC", Ids::ChangePicture, 0x5A458612D5A81FC0ull},
        {"JOIN_GAME", Ids::JoinGame, 0x841091B20F45AA00ull},
        {"INVITE", Ids::Invite, 0x7E252FD02F640000ull},
        {"CLOSE", Ids::Close, 0x5AE7B057F6A00000ull},
        {"CREDITS", Ids::Credits, 0x5BBD8BED8FD58000ull},
    };
    // A new id without a row stops the build here; this also keeps cases[i] in range, since the
    // loop runs to Ids::Count.
    static_assert(sizeof cases / sizeof cases[0] == Ids::Count);

    const Ids::Entry* table = Ids::GetTable();
    for (uint32_t i = 0; i < Ids::Count; ++i)
    {
        const Case& c = cases[i];
        // A name built at run time, so the comparison is with the encoder as it runs now.
        const std::string name = std::string(c.name);
        // If constant and encoder changed together, the check after this one would still pass; the
        // literal catches that.
        EXPECT_EQ(c.id.Value(), c.value) << c.name;
        EXPECT_EQ(UniqueId::FromString(name.c_str()), c.id) << c.name;
        EXPECT_STREQ(table[i].name, c.name);
        EXPECT_EQ(table[i].id, c.id) << c.name;
    }
}
} // namespace
