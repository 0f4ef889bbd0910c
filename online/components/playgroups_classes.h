#pragma once
#include <cstdint>

#include "online/client/tdf.h"
#include "online/client/tdf_enum_map.h"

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

class PlaygroupMemberInfo : public Tdf
{
public:
    static constexpr uint32_t TDF_ID = 0x6F8E65A9u;

    explicit PlaygroupMemberInfo(MemoryGroup group) : Tdf(group) {}

    const char* getClassName() const override { return "PlaygroupMemberInfo"; }
    const char* getFullClassName() const override { return "Fenra::Playgroups::PlaygroupMemberInfo"; }
    uint32_t getTdfId() const override { return TDF_ID; }
    bool isRegisteredTdf() const override { return true; }

    uint32_t getMemberData() const { return mMemberData; }
    void setMemberData(uint32_t value) { mMemberData = value; }
    uint32_t getPermissions() const { return mPermissions; }
    void setPermissions(uint32_t bits) { mPermissions = bits; }
    uint8_t getSlotId() const { return mSlotId; }
    void setSlotId(uint8_t value) { mSlotId = value; }

private:
    uint32_t mMemberData = 0;
    uint32_t mPermissions = 0; // five flags, bits 0 to 4
    uint8_t mSlotId = 0;
};

class PlaygroupCensusData : public Tdf
{
public:
    static constexpr uint32_t TDF_ID = 0xEB344310u;

    explicit PlaygroupCensusData(MemoryGroup group) : Tdf(group) {}

    const char* getClassName() const override { return "PlaygroupCensusData"; }
    const char* getFullClassName() const override { return "Fenra::Playgroups::PlaygroupCensusData"; }
    uint32_t getTdfId() const override { return TDF_ID; }
    bool isRegisteredTdf() const override { return true; }

    uint32_t getCensusValue1() const { return mCensusValue1; }
    void setCensusValue1(uint32_t value) { mCensusValue1 = value; }
    uint32_t getCensusValue2() const { return mCensusValue2; }
    void setCensusValue2(uint32_t value) { mCensusValue2 = value; }

private:
    uint32_t mCensusValue1 = 0;
    uint32_t mCensusValue2 = 0;
};

// Allocate in the memory group and construct; null when the group cannot serve the object.
Tdf* createPlaygroupMemberInfo(MemoryGroup group);
Tdf* createPlaygroupCensusData(MemoryGroup group);

// Registers both classes on the first call; they leave the registry when the process exits.
void RegisterPlaygroupsStartupClasses();
} // namespace Fenra::Playgroups
