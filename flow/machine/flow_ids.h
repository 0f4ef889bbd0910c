#pragma once
// The flow's shared names as ids: exits, invalid values, flag values and the delay parameters.
// The names the resource code and the well-known table already give are theirs; the rest are
// made here the same way.
#include "core/text/unique_id.h"
#include "core/text/well_known_ids.h"

namespace FlowIds
{
using DovCore::UniqueId;
namespace Known = DovCore::WellKnownIds;

inline constexpr UniqueId ExitInvalid = Known::ExitInvalid;
inline constexpr UniqueId Exit = Known::Exit;
inline constexpr UniqueId DefinitionInvalid = Known::DfnInvalid;
inline constexpr UniqueId BehaviourInvalid = Known::BehavInvalid;
inline constexpr UniqueId EntryInvalid = Known::EntryInvalid;
inline constexpr UniqueId ParameterInvalid = Known::ParameterInvalid;
inline constexpr UniqueId True = Known::True;
inline constexpr UniqueId False = Known::False;
inline constexpr UniqueId Active = Known::Active;
inline constexpr UniqueId NoneActive = Known::NoneActive;
inline constexpr UniqueId EnterTime = Known::EnterTime;
inline constexpr UniqueId UpdateTime = Known::UpdateTime;
inline constexpr UniqueId LeaveTime = Known::LeaveTime;
inline constexpr UniqueId Yes = UniqueId::FromString("YES");
inline constexpr UniqueId No = UniqueId::FromString("NO");
inline constexpr UniqueId NotActive = UniqueId::FromString("NOT_ACTIVE");
inline constexpr UniqueId Success = UniqueId::FromString("SUCCESS");
inline constexpr UniqueId Failed = UniqueId::FromString("FAILED");
inline constexpr UniqueId Failure = UniqueId::FromString("FAILURE");
inline constexpr UniqueId Fail = UniqueId::FromString("FAIL");
inline constexpr UniqueId Cancelled = UniqueId::FromString("CANCELLED");

// Parameters of the control behaviours.
inline constexpr UniqueId Time = UniqueId::FromString("TIME");
inline constexpr UniqueId BindingPath = UniqueId::FromString("Binding Path");

// The two behaviours an unregistered type code falls back to.
inline constexpr UniqueId Placeholder = UniqueId::FromString("HSB_PLCHLDR");
inline constexpr UniqueId RunChildren = UniqueId::FromString("HSB_RUNCHILD");
} // namespace FlowIds
