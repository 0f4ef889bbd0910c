/*
 * Pairs each fixed id with its text in one constant table and hands out a pointer to its first
 * entry.
 */
#include "core/text/well_known_ids.h"

namespace DovCore::WellKnownIds
{
namespace
{
// Count sets the size: an extra row fails to compile, but a missing one leaves an entry with a
// null name and id 0.
constexpr Entry kTable[Count] = {
    {"DFNINVALID", DfnInvalid},
    {"BEHAVINVALID", BehavInvalid},
    {"ENTRYINVALID", EntryInvalid},
    {"EXITINVALID", ExitInvalid},
    {"PRM_INVALID", ParameterInvalid},
    {"ENTER", Enter},
    {"EXIT", Exit},
    {"RESET", Reset},
    {"TRUE", True},
    {"FALSE", False},
    {"Bundle", Bundle},
    {"IsShader", IsShader},
    {"EnterTime", EnterTime},
    {"UpdateTime", UpdateTime},
    {"LeaveTime", LeaveTime},
    {"ACTIVE", Active},
    {"NONE_ACTIVE", NoneActive},
    {"CHANGE_PIC", ChangePicture},
    {"JOIN_GAME", JoinGame},
    {"INVITE", Invite},
    {"CLOSE", Close},
    {"CREDITS", Credits},
};
} // namespace

// The pointer carries no length, so callers must stop at Count.
const Entry* GetTable()
{
    return kTable;
}
} // namespace DovCore::WellKnownIds
