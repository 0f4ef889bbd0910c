/*
 * Reads weapon data straight out of loaded resource memory, copying no records. WeaponDefinition
 * checks the resource size once and keeps a bare pointer; its getters then read words at fixed
 * offsets, and Presentation follows a stored address to a WeaponPresentation that reads the same
 * way. WeaponRecordFields serves the other kind of record, where a field is found by the hash of
 * its name and may lie behind a pointer. In both kinds a null record or an absent field reads as
 * zero, so callers can chain reads without testing each step.
 */
#include "gamelogic/pursuit/weapons/weapon_types.h"

#include <cstring>

#include "core/text/crc.h"
#include "resource/vastrel_definition.h"

namespace
{
// Indexed by type code. SubRecord hashes these texts to find the per-type field in availability
// data, so their spelling is part of the data format.
constexpr const char* kTypeNames[WeaponType::kTableSize] = {
    "", "Helicopter", "CopEMP", "RacerSpikeStrip", "CopSpikeStrip", "Overdrive", "RacerEMP", "", "Jammer", "RoadBlock",
    "", ""};

// The type code of a field that holds the address of a data instance.
constexpr uint32_t kInstanceTypeCode = 8;

// Copying through memcpy lets the word sit at any alignment and keeps clear of the aliasing rules.
uint32_t ReadWord(const uint8_t* at)
{
    uint32_t v = 0;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Records hold addresses as 32-bit words, so what they point at must lie in the low 4 GB of the
// address space. A stored 0 becomes a null pointer, which callers test for.
const uint8_t* Address(uint32_t raw)
{
    return reinterpret_cast<const uint8_t*>(uintptr_t(raw));
}
} // namespace

const char* WeaponType::GetTypeName(uint32_t type)
{
    return type < kTableSize ? kTypeNames[type] : "";
}

// ---- Presentation ----------------------------------------------------------------------------

uint32_t WeaponPresentation::Word(uint32_t offset) const
{
    return m_record != nullptr ? ReadWord(m_record + offset) : 0;
}

float WeaponPresentation::FadeReference() const
{
    const uint32_t bits = Word(WeaponPresentationLayout::kFadeReference);
    float v = 0.0f;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The count is tested as a signed number first: a stored -1 would otherwise turn into 4294967295
// and let every index through. Entries are 4 bytes wide, so index 3 reads at byte 12 of the list.
uint32_t WeaponPresentation::Element(uint32_t listOffset, uint32_t countOffset, uint32_t index) const
{
    const uint8_t* list = Address(Word(listOffset));
    const int32_t count = int32_t(Word(countOffset));
    if (list == nullptr || count <= 0 || index >= uint32_t(count))
        return 0;
    return ReadWord(list + 4 * index);
}

uint32_t WeaponPresentation::Sequence(uint32_t index) const
{
    return Element(WeaponPresentationLayout::kSequences, WeaponPresentationLayout::kSequenceCount, index);
}

uint32_t WeaponPresentation::ClassSound(uint32_t index) const
{
    return Element(WeaponPresentationLayout::kClassSounds, WeaponPresentationLayout::kClassSoundCount, index);
}

uint32_t WeaponPresentation::SecondClassSound() const
{
    const uint8_t* list = Address(Word(WeaponPresentationLayout::kSecondClassSounds));
    return list != nullptr ? ReadWord(list) : 0;
}

// ---- Definition ------------------------------------------------------------------------------

WeaponDefinition::WeaponDefinition(const DovResource::THandle& handle)
{
    // A record shorter than the layout is treated as null. The last field starts at 108 and takes
    // 4 bytes, which ends at 112, so this one test covers the fixed offsets of the layout.
    if (handle.GetBytes() >= WeaponDefinitionLayout::kBytes)
        m_record = handle.GetData();
}

uint32_t WeaponDefinition::Word(uint32_t offset) const
{
    return m_record != nullptr ? ReadWord(m_record + offset) : 0;
}

uint32_t WeaponDefinition::Pointed(uint32_t pointerOffset, uint32_t wordOffset) const
{
    const uint8_t* record = Address(Word(pointerOffset));
    return record != nullptr ? ReadWord(record + wordOffset) : 0;
}

uint32_t WeaponDefinition::LevelId(int32_t level) const
{
    // Level 2 reads at 92 + 8 = 100. The range test matters because level 3 would land on 104, the
    // ending-soon threshold, and return its float bits as an id.
    return level >= 0 && level <= 2 ? Word(WeaponDefinitionLayout::kLevelIds + 4 * uint32_t(level)) : 0;
}

int32_t WeaponDefinition::HelicopterDrops(int32_t level) const
{
    // Level 2 reads at 80 + 8 = 88; one further would be 92, the first level id.
    return level >= 0 && level <= 2 ? int32_t(Word(WeaponDefinitionLayout::kHelicopterDrops + 4 * uint32_t(level)))
                                    : 0;
}

float WeaponDefinition::EndingSoonThreshold() const
{
    const uint32_t bits = Word(WeaponDefinitionLayout::kEndingSoonThreshold);
    float v = 0.0f;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

uint32_t WeaponDefinition::HudMessageId(uint32_t wordOffset, bool online) const
{
    const uint32_t second = online ? Pointed(WeaponDefinitionLayout::kSecondHudRecord, wordOffset) : 0;
    return second != 0 ? second : Pointed(WeaponDefinitionLayout::kFirstHudRecord, wordOffset);
}

WeaponPresentation WeaponDefinition::Presentation(bool local) const
{
    return WeaponPresentation(Address(Word(local ? WeaponDefinitionLayout::kLocalPresentation
                                                 : WeaponDefinitionLayout::kOtherPresentation)));
}

// ---- Records by field --------------------------------------------------------------------------

namespace WeaponRecordFields
{
const VastrelInstance* Instance(const DovResource::THandle& handle)
{
    if (handle.GetBytes() < sizeof(VastrelInstance))
        return nullptr;
    return reinterpret_cast<const VastrelInstance*>(handle.GetData());
}

// Null when the record, the field or the record's data is absent. With the list flag set, the
// result is the stored address, which can be null as well, so callers must test it.
const uint8_t* FieldAddress(const VastrelInstance* record, uint32_t nameHash)
{
    const VastrelFieldRecord* field = record != nullptr ? record->FindField(nameHash) : nullptr;
    if (field == nullptr || !record->data)
        return nullptr;
    const uint8_t* at = record->data.Get() + field->offset;
    if ((field->type & kVastrelListFlag) != 0)
        at = Address(ReadWord(at));
    return at;
}

float ReadFloat(const VastrelInstance* record, uint32_t nameHash)
{
    const uint8_t* at = FieldAddress(record, nameHash);
    float v = 0.0f;
    if (at != nullptr)
        std::memcpy(&v, at, sizeof v);
    return v;
}

int32_t ReadInt(const VastrelInstance* record, uint32_t nameHash)
{
    const uint8_t* at = FieldAddress(record, nameHash);
    return at != nullptr ? int32_t(ReadWord(at)) : 0;
}

uint8_t ReadByte(const VastrelInstance* record, uint32_t nameHash)
{
    const uint8_t* at = FieldAddress(record, nameHash);
    return at != nullptr ? *at : 0;
}

const VastrelInstance* SubRecord(const VastrelInstance* record, const char* name)
{
    // Types without a name, such as 7 or 10, stop here instead of looking up the hash of an empty
    // text.
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    const uint32_t hash = StringCrc32(name);
    const uint8_t* at = FieldAddress(record, hash);
    // A field of the instance type holds the address of its record, which the fix-up of the
    // record that holds it has made; any other holds the record in place.
    const VastrelFieldRecord* field = at != nullptr ? record->FindField(hash) : nullptr;
    // The list flag is kept in the mask on purpose: for a flagged field, FieldAddress has already
    // followed the pointer, and following it again would take the record's first word for an
    // address.
    if (field != nullptr && (field->type & (kVastrelListFlag | kVastrelTypeCodeMask)) == kInstanceTypeCode)
        at = Address(ReadWord(at));
    return reinterpret_cast<const VastrelInstance*>(at);
}
} // namespace WeaponRecordFields
