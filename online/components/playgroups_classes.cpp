#include "online/components/playgroups_classes.h"

#include "online/client/tdf_registration.h"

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

Tdf* createPlaygroupMemberInfo(MemoryGroup group)
{
    return CreateTdfInGroup<PlaygroupMemberInfo>(group);
}

Tdf* createPlaygroupCensusData(MemoryGroup group)
{
    return CreateTdfInGroup<PlaygroupCensusData>(group);
}

void RegisterPlaygroupsStartupClasses()
{
    // Function-local statics: made once, in this order, and destroyed (unregistered) at exit in
    // the reverse order.
    static TdfRegistration memberInfo("Fenra::Playgroups::PlaygroupMemberInfo", &createPlaygroupMemberInfo,
                                      PlaygroupMemberInfo::TDF_ID);
    static TdfRegistration censusData("Fenra::Playgroups::PlaygroupCensusData", &createPlaygroupCensusData,
                                      PlaygroupCensusData::TDF_ID);
    (void)memberInfo;
    (void)censusData;
}
} // namespace Fenra::Playgroups
