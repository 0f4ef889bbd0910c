#pragma once
#include <cstdint>

#include "core/text/unique_id.h"

// Identifiers of fixed names that the game flow, the UI and game logic compare event, state and
// parameter ids against. Computed by the compiler from the names, so they hold their value from
// the first instruction on and no unit can read one before it is set.
namespace DovCore::WellKnownIds
{
inline constexpr UniqueId DfnInvalid = UniqueId::FromString("DFNINVALID");
inline constexpr UniqueId BehavInvalid = UniqueId::FromString("BEHAVINVALID");
inline constexpr UniqueId EntryInvalid = UniqueId::FromString("ENTRYINVALID");
inline constexpr UniqueId ExitInvalid = UniqueId::FromString("EXITINVALID");
inline constexpr UniqueId ParameterInvalid = UniqueId::FromString("PRM_INVALID");
inline constexpr UniqueId Enter = UniqueId::FromString("ENTER");
inline constexpr UniqueId Exit = UniqueId::FromString("EXIT");
inline constexpr UniqueId Reset = UniqueId::FromString("RESET");
inline constexpr UniqueId True = UniqueId::FromString("TRUE");
inline constexpr UniqueId False = UniqueId::FromString("FALSE");
inline constexpr UniqueId Bundle = UniqueId::FromString("Bundle");
inline constexpr UniqueId IsShader = UniqueId::FromString("IsShader");
inline constexpr UniqueId EnterTime = UniqueId::FromString("EnterTime");
inline constexpr UniqueId UpdateTime = UniqueId::FromString("UpdateTime");
inline constexpr UniqueId LeaveTime = UniqueId::FromString("LeaveTime");
inline constexpr UniqueId Active = UniqueId::FromString("ACTIVE");
inline constexpr UniqueId NoneActive = UniqueId::FromString("NONE_ACTIVE");
inline constexpr UniqueId ChangePicture = UniqueId::FromString("CHANGE_PIC");
inline constexpr UniqueId JoinGame = UniqueId::FromString("JOIN_GAME");
inline constexpr UniqueId Invite = UniqueId::FromString("INVITE");
inline constexpr UniqueId Close = UniqueId::FromString("CLOSE");
inline constexpr UniqueId Credits = UniqueId::FromString("CREDITS");

struct Entry
{
    const char* name;
    UniqueId id;
};
inline constexpr uint32_t Count = 22;
// Every id above with the name it stands for, in the order above.
const Entry* GetTable();
} // namespace DovCore::WellKnownIds
