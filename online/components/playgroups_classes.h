#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_enum_map.h"

// The two Playgroups message classes the game registers at start-up, so a payload naming their
// TDF id can be decoded, and the census statistics' enumeration.
namespace Fenra::Playgroups
{
enum PlaygroupCensusDataType : int32_t
{
    PG_NUM_OF_PLAYGROUPS = 0,
    GM_NUM_OF_PLAYERS_IN_GROUP = 1,
};
const TdfEnumMap& GetPlaygroupCensusDataTypeEnumMap();
inline const TdfEnumMap& tdfEnumMapOf(PlaygroupCensusDataType)
{
    return GetPlaygroupCensusDataTypeEnumMap();
}

// Five flags, bits 0 to 4; the game gives them no names.
class PlaygroupMemberPermissions : public TdfBitfield
{
public:
    bool getFlag0() const { return getBit(0); }
    bool getFlag1() const { return getBit(1); }
    bool getFlag2() const { return getBit(2); }
    bool getFlag3() const { return getBit(3); }
    bool getFlag4() const { return getBit(4); }
};

#define FENRA_PLAYGROUP_MEMBER_INFO_MEMBERS(M)                                                                   \
    M(0xAB4A6D00u, uint32_t, MemberData, 0u)                                                                     \
    M(0xC25CAD00u, PlaygroupMemberPermissions, Permissions)                                                      \
    M(0xCE990000u, uint8_t, SlotId, uint8_t(0))

class PlaygroupMemberInfo : public Tdf
{
    FENRA_TDF_CLASS(PlaygroupMemberInfo, "Fenra::Playgroups::PlaygroupMemberInfo", FENRA_PLAYGROUP_MEMBER_INFO_MEMBERS)
    FENRA_TDF_REGISTERED(PlaygroupMemberInfo, 0x6F8E65A9u)
};

#define FENRA_PLAYGROUP_CENSUS_DATA_MEMBERS(M)                                                                   \
    M(0xC27B8000u, uint32_t, CensusValue1, 0u)                                                                   \
    M(0xC29C2E00u, uint32_t, CensusValue2, 0u)

class PlaygroupCensusData : public Tdf
{
    FENRA_TDF_CLASS(PlaygroupCensusData, "Fenra::Playgroups::PlaygroupCensusData", FENRA_PLAYGROUP_CENSUS_DATA_MEMBERS)
    FENRA_TDF_REGISTERED(PlaygroupCensusData, 0xEB344310u)
};

// Registers both classes on the first call; they leave the registry when the process exits.
void RegisterPlaygroupsStartupClasses();
} // namespace Fenra::Playgroups
