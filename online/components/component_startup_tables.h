#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_value_types.h"
#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_enum_map.h"
#include "online/components/component_enums.h"
#include "online/components/gamereporting/sample_report_types.h"

// What the online components need before any of their messages is made: the name tables of the
// game report and messaging enumerations, the sample report classes that can travel as a
// variable member, and the object types the components name. Built once at start-up and never changed.
namespace Fenra::GameReporting
{
// How a game ended for the report; the game leaves the default.
#define FENRA_GAMEREPORT_FINISHED_STATUSES(X)                                                                    \
    X(GAMEREPORT_FINISHED_STATUS_DEFAULT, 0) X(GAMEREPORT_FINISHED_STATUS_FINISHED, 1)                           \
    X(GAMEREPORT_FINISHED_STATUS_DNF, 2)
FENRA_COMPONENT_DECLARE_ENUM(GameReportFinishedStatus, FENRA_GAMEREPORT_FINISHED_STATUSES)

} // namespace Fenra::GameReporting

namespace Fenra::Messaging
{
// The order in which fetched messages come.
enum FetchOrder : int32_t
{
    ORDER_DEFAULT = 0,
    ORDER_TIME_ASC = 1,
    ORDER_TIME_DESC = 2,
};
const TdfEnumMap& tdfEnumMapOf(FetchOrder);
} // namespace Fenra::Messaging

namespace Fenra::AssociationLists
{
// An association list as an object id's type.
constexpr FenraObjectType kListObjectType{25, 1};
} // namespace Fenra::AssociationLists

namespace Fenra
{
// Registers the components' start-up classes on the first call; they leave the registry when the
// process exits.
void RegisterComponentStartupClasses();
} // namespace Fenra
