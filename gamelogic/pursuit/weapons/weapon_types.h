#pragma once
// The weapon types and the weapon data as the weapon code reads it: the per-type definition
// (fixed layout), its two presentations, the level records and the availability records
// (fields by the hash of their names).
#include <cstdint>

#include "resource/loader/resource_handle.h"

class VastrelInstance;

namespace WeaponType
{
enum : uint32_t
{
    None = 0,
    Helicopter = 1,
    CopEMP = 2,
    RacerSpikeStrip = 3,
    CopSpikeStrip = 4,
    Overdrive = 5,
    RacerEMP = 6,
    Jammer = 8,
    RoadBlock = 9,
    HelicopterSpikeStrip = 11,
};
// Indexes 0..11; 1..11 are weapon types.
constexpr uint32_t kTableSize = 12;
constexpr uint32_t kLast = 11;
// A type some class builds: 1..6, 8, 9 and 11.
constexpr bool HasClass(uint32_t type)
{
    return type >= Helicopter && type <= kLast && type != 7 && type != 10;
}
constexpr bool IsSpikeStrip(uint32_t type)
{
    return type == RacerSpikeStrip || type == CopSpikeStrip || type == HelicopterSpikeStrip;
}
// The sub-record name of the type in availability data; the empty text for 0, 7, 10 and 11.
const char* GetTypeName(uint32_t type);
} // namespace WeaponType

// Field offsets of the definition resource.
namespace WeaponDefinitionLayout
{
constexpr uint32_t kFirstHudRecord = 44;
constexpr uint32_t kSecondHudRecord = 48;
constexpr uint32_t kIntroSequence = 56;
constexpr uint32_t kLocalPresentation = 60;
constexpr uint32_t kLiveLimit = 64;
constexpr uint32_t kNameText = 68;
constexpr uint32_t kOtherPresentation = 72;
constexpr uint32_t kHelicopterDrops = 80;
constexpr uint32_t kLevelIds = 92;
constexpr uint32_t kEndingSoonThreshold = 104;
constexpr uint32_t kCreationSoundRecord = 108;
constexpr uint32_t kBytes = 112;
// Word offsets inside the records pointed at.
constexpr uint32_t kHudSenderWord = 56;
constexpr uint32_t kCreationSoundWord = 36;
} // namespace WeaponDefinitionLayout

namespace WeaponPresentationLayout
{
constexpr uint32_t kStartSound = 32;
constexpr uint32_t kLoopSound = 36;
constexpr uint32_t kFadeReference = 40;
constexpr uint32_t kSecondSound = 48;
constexpr uint32_t kEndingSound = 52;
constexpr uint32_t kSequences = 56;
constexpr uint32_t kSequenceCount = 60;
constexpr uint32_t kClassSounds = 68;
constexpr uint32_t kClassSoundCount = 72;
constexpr uint32_t kSecondClassSounds = 80;
constexpr uint32_t kPositional = 92;
constexpr uint32_t kBytes = 96;
} // namespace WeaponPresentationLayout

namespace WeaponFieldHash
{
constexpr uint32_t kLifetime = 0x933c58db;
constexpr uint32_t kDefaultRecharge = 0xa435de07;
constexpr uint32_t kCopLevel = 0xea93e8f7;
constexpr uint32_t kRacerLevel = 0x47273606;
constexpr uint32_t kInitialCharge = 0x588f18d4;
constexpr uint32_t kRechargeOverride = 0x820d4639;
} // namespace WeaponFieldHash

// A presentation, read in place; every read of a null or short record gives 0.
class WeaponPresentation
{
public:
    explicit WeaponPresentation(const uint8_t* record = nullptr) : m_record(record) {}
    bool IsNull() const { return m_record == nullptr; }
    uint32_t StartSound() const { return Word(WeaponPresentationLayout::kStartSound); }
    uint32_t LoopSound() const { return Word(WeaponPresentationLayout::kLoopSound); }
    float FadeReference() const;
    uint32_t SecondSound() const { return Word(WeaponPresentationLayout::kSecondSound); }
    uint32_t EndingSound() const { return Word(WeaponPresentationLayout::kEndingSound); }
    bool IsPositional() const { return m_record != nullptr && m_record[WeaponPresentationLayout::kPositional] != 0; }
    // Entry index of the lists; 0 past the count or without a list.
    uint32_t Sequence(uint32_t index) const;
    int32_t SequenceCount() const { return int32_t(Word(WeaponPresentationLayout::kSequenceCount)); }
    uint32_t ClassSound(uint32_t index) const;
    int32_t ClassSoundCount() const { return int32_t(Word(WeaponPresentationLayout::kClassSoundCount)); }
    // The second class list has no count: entry 0 only.
    uint32_t SecondClassSound() const;

private:
    uint32_t Word(uint32_t offset) const;
    uint32_t Element(uint32_t listOffset, uint32_t countOffset, uint32_t index) const;
    const uint8_t* m_record;
};

// A definition, read in place through its handle; a null or short resource reads 0 everywhere.
class WeaponDefinition
{
public:
    explicit WeaponDefinition(const DovResource::THandle& handle);
    bool IsNull() const { return m_record == nullptr; }
    int32_t LiveLimit() const { return int32_t(Word(WeaponDefinitionLayout::kLiveLimit)); }
    int32_t NameText() const { return int32_t(Word(WeaponDefinitionLayout::kNameText)); }
    uint32_t IntroSequence() const { return Word(WeaponDefinitionLayout::kIntroSequence); }
    // Level 0..2; 0 for any other.
    uint32_t LevelId(int32_t level) const;
    int32_t HelicopterDrops(int32_t level) const;
    float EndingSoonThreshold() const;
    // The word at offset 36 of the creation-sound record; 0 without one.
    uint32_t CreationSound() const { return Pointed(WeaponDefinitionLayout::kCreationSoundRecord, WeaponDefinitionLayout::kCreationSoundWord); }
    // The HUD message sender ids of the two HUD message records; 0 without one.
    uint32_t FirstHudSender() const { return Pointed(WeaponDefinitionLayout::kFirstHudRecord, WeaponDefinitionLayout::kHudSenderWord); }
    uint32_t SecondHudSender() const { return Pointed(WeaponDefinitionLayout::kSecondHudRecord, WeaponDefinitionLayout::kHudSenderWord); }
    // The HUD message id at that word offset of the first HUD message record, or of the second
    // record in an online game when its id there is not 0; 0 without a record.
    uint32_t HudMessageId(uint32_t wordOffset, bool online) const;
    WeaponPresentation Presentation(bool local) const;

private:
    uint32_t Word(uint32_t offset) const;
    uint32_t Pointed(uint32_t pointerOffset, uint32_t wordOffset) const;
    const uint8_t* m_record = nullptr;
};

// Fields of a data instance by name hash. A field whose type carries the list flag holds a
// pointer to its value. A missing field reads 0.
namespace WeaponRecordFields
{
const VastrelInstance* Instance(const DovResource::THandle& handle);
const uint8_t* FieldAddress(const VastrelInstance* record, uint32_t nameHash);
float ReadFloat(const VastrelInstance* record, uint32_t nameHash);
int32_t ReadInt(const VastrelInstance* record, uint32_t nameHash);
uint8_t ReadByte(const VastrelInstance* record, uint32_t nameHash);
// The sub-record of that name (itself a data instance, held by pointer or in place); null when
// the name is empty or the field is missing.
const VastrelInstance* SubRecord(const VastrelInstance* record, const char* name);
} // namespace WeaponRecordFields
