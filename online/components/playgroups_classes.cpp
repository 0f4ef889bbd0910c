#include "online/components/playgroups_classes.h"

#include "online/client/tdf/tdf_registration.h"

namespace Fenra::Playgroups
{
namespace
{
constexpr TdfEnumMap::Entry kCensusDataTypeNames[] = {
    {"PG_NUM_OF_PLAYGROUPS", PG_NUM_OF_PLAYGROUPS},
    {"GM_NUM_OF_PLAYERS_IN_GROUP", GM_NUM_OF_PLAYERS_IN_GROUP},
};
// Constant-initialised: readable from any initializer.
constexpr TdfEnumMap kCensusDataTypeMap(kCensusDataTypeNames, 2);
} // namespace

const TdfEnumMap& GetPlaygroupCensusDataTypeEnumMap()
{
    return kCensusDataTypeMap;
}

void RegisterPlaygroupsStartupClasses()
{
    // Function-local statics: made once, in this order, and destroyed (unregistered) at exit in
    // the reverse order.
    static TdfRegistration memberInfo("Fenra::Playgroups::PlaygroupMemberInfo", &PlaygroupMemberInfo::createTdf,
                                      PlaygroupMemberInfo::TDF_ID);
    static TdfRegistration censusData("Fenra::Playgroups::PlaygroupCensusData", &PlaygroupCensusData::createTdf,
                                      PlaygroupCensusData::TDF_ID);
    (void)memberInfo;
    (void)censusData;
}
} // namespace Fenra::Playgroups
