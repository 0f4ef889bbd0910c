/*
 * Keeps the road map's icons packed at the front of a fixed array, and a value and flags for each
 * road segment. The icon adders all go through Append, which hands out the id later used to
 * update, find or remove the icon. The highlight and value setters look their group or segment up
 * in the loaded road data and change nothing until it is there. Load submits the request that
 * brings the data in, and Release gives it up.
 */
#include "ui/managers/ui_road_map_data.h"

#include "core/text/crc.h"
#include "resource/road_data.h"

namespace
{
// Shared by every road map: ids are never reused within a run, and never 0 or kNoIcon.
uint32_t NextIconId()
{
    static uint32_t next = 0;
    // The increment comes first, so the first id is 1. After 0x7ffffffe the next step would be
    // kNoIcon, so counting goes back to 1.
    if (++next == 0 || next == UIRoadMapData::kNoIcon)
        next = 1;
    return next;
}

void ClearSegments(RoadSegmentEntry* segments)
{
    for (uint32_t i = 0; i < UIRoadMapData::kSegments; ++i)
        segments[i] = RoadSegmentEntry{RoadSegmentEntry::kNoValue, 0};
}

void Highlight(RoadSegmentEntry& e, bool on)
{
    // Changes only the highlight bit: flags 1 become 3 when switched on and 1 again when switched
    // off, so a set value survives.
    e.flags = uint16_t(on ? (e.flags | RoadSegmentEntry::kHighlighted) : (e.flags & ~RoadSegmentEntry::kHighlighted));
}

void SetValue(RoadSegmentEntry& e, int32_t value)
{
    // Only the low 16 bits are kept, so -1 becomes 0xFFFF, the same as kNoValue. The flag tells
    // that apart from a real 65535.
    e.value = uint16_t(value);
    e.flags = uint16_t(value != -1 ? (e.flags | RoadSegmentEntry::kValueSet) : (e.flags & ~RoadSegmentEntry::kValueSet));
}
} // namespace

void UIRoadMapData::Prepare()
{
    request.Reset();
    const uint64_t id = NameHash64(kResourceName);
    // The 64-bit name hash goes in as its low word, then its high word. The request is given the
    // addresses of this object's status and roadData.
    request.Add(kBundleName, kMemoryCategory, uint32_t(id), uint32_t(id >> 32), kResourceType, &status, &roadData, 0);
}

void UIRoadMapData::Initialise(IAllocator* retainedMeshes)
{
    UIRoadMapMeshes::Initialise(retainedMeshes);
    Prepare();
    // Old icons stay in the array but are out of reach, since the searches stop at iconCount.
    iconCount = 0;
    view = RoadMapViewWords{};
    ClearSegments(segments);
}

void UIRoadMapData::Load()
{
    // The UI managers are built with the game logic module, before the loader takes requests: a
    // request prepared while no loader ran holds no entry, so it is prepared again here.
    if (request.count == 0)
        Prepare();
    request.Submit();
}

void UIRoadMapData::Release()
{
    // The prepared request's entries go back to the loader while it still runs.
    request.Reset();
    status = kStatusIdle;
    // The meshes are reset before the road data handle is emptied. Icons and segment entries are
    // left as they are.
    UIRoadMapMeshes::Reset();
    roadData = DovResource::THandle();
}

// Fills the next free place, or sets the id to kNoIcon and answers null when all 32 are taken.
// Callers return the id afterwards, which covers both outcomes.
MapIcon* UIRoadMapData::Append(uint32_t& id, int32_t owner, uint32_t typeHash, uint32_t nameHash, uint32_t styleHash,
                               const KoMathVPU::Vector4& position, float heading, bool visible)
{
    if (iconCount >= kMostIcons)
    {
        id = kNoIcon;
        return nullptr;
    }
    MapIcon& icon = icons[iconCount++];
    // The values follow the field order of MapIcon, so reordering that struct means reordering
    // this line.
    icon = MapIcon{position, typeHash, nameHash, styleHash, NextIconId(), heading, uint8_t(visible ? 1 : 0), owner};
    id = icon.id;
    return &icon;
}

uint32_t UIRoadMapData::AddIcon(uint32_t& id, const char* type, const char* name, const char* style,
                                const KoMathVPU::Vector4& position, float heading, bool visible)
{
    Append(id, -1, StringCrc32(type), StringCrc32(name), StringCrc32(style), position, heading, visible);
    return id;
}

uint32_t UIRoadMapData::AddIconWithOwner(uint32_t& id, int32_t owner, const char* type, const char* name,
                                         const KoMathVPU::Vector4& position, float heading, bool visible)
{
    const uint32_t nameHash = StringCrc32(name);
    // One hash serves as name and style; the owner is stored as given.
    Append(id, owner, StringCrc32(type), nameHash, nameHash, position, heading, visible);
    return id;
}

uint32_t UIRoadMapData::AddIconPair(uint32_t& id, const char* type, const char* name,
                                    const KoMathVPU::Vector4& position, float heading, bool visible)
{
    const uint32_t nameHash = StringCrc32(name);
    Append(id, -1, StringCrc32(type), nameHash, nameHash, position, heading, visible);
    return id;
}

uint32_t UIRoadMapData::AddIconHashed(uint32_t& id, const char* type, uint32_t nameHash, uint32_t styleHash,
                                      const KoMathVPU::Vector4& position, float heading, bool visible)
{
    Append(id, -1, StringCrc32(type), nameHash, styleHash, position, heading, visible);
    return id;
}

uint32_t UIRoadMapData::AddCompetitorIcon(uint32_t& id, int32_t competitor, const char* label, const char* image,
                                          const char* clampedImage, const KoMathVPU::Vector4& position,
                                          float heading, bool visible)
{
    // The label is stored as the type, the image as the name and the clamped image as the style.
    // RemoveIconsOfType therefore matches the label, and FindIconByName the image.
    Append(id, competitor, StringCrc32(label), StringCrc32(image), StringCrc32(clampedImage), position, heading,
           visible);
    return id;
}

void UIRoadMapData::RemoveIcon(uint32_t id)
{
    for (uint32_t i = 0; i < iconCount; ++i)
        if (icons[i].id == id)
        {
            // Closes the gap and keeps the order: removing index 1 of four moves 2 to 1 and 3 to
            // 2, leaving three.
            for (uint32_t k = i + 1; k < iconCount; ++k)
                icons[k - 1] = icons[k];
            --iconCount;
            return;
        }
}

void UIRoadMapData::RemoveIconsOfType(const char* type)
{
    const uint32_t hash = StringCrc32(type);
    // Compacts in place, as the write position never passes the read position. With types A, B, A,
    // C, removing A leaves B, C and a count of 2.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < iconCount; ++i)
        if (icons[i].typeHash != hash)
            icons[kept++] = icons[i];
    iconCount = kept;
}

void UIRoadMapData::UpdateIcon(uint32_t id, const KoMathVPU::Vector4& position, float heading)
{
    if (MapIcon* icon = FindIcon(id))
    {
        icon->position = position;
        icon->heading = heading;
    }
}

// The pointer is good only until icons are removed, since a shift can put another icon in that
// place.
MapIcon* UIRoadMapData::FindIcon(uint32_t id)
{
    for (uint32_t i = 0; i < iconCount; ++i)
        if (icons[i].id == id)
            return &icons[i];
    return nullptr;
}

// Several icons may share a name; the earliest in the array is answered.
MapIcon* UIRoadMapData::FindIconByName(uint32_t nameHash)
{
    for (uint32_t i = 0; i < iconCount; ++i)
        if (icons[i].nameHash == nameHash)
            return &icons[i];
    return nullptr;
}

// Applies the change to each segment listed for the group. A group without road data, list or
// index array is passed over.
template <class Change> void UIRoadMapData::ForGroup(uint32_t groupKey, Change change)
{
    const RoadMapData* data = GetRoadData();
    if (data == nullptr || data->lists.Get() == nullptr)
        return;
    const int32_t group = data->FindListIndex(groupKey);
    if (group == RoadNotFound || group < 0 || group >= data->listCount)
        return;
    const RoadMapList& list = data->lists.Get()[group];
    // The list holds indexes into segments, not segment ids. Index 339 is the last one used; 340
    // and above are skipped.
    const uint32_t* indexes = list.segments.Get();
    for (int32_t k = 0; indexes != nullptr && k < list.segmentCount; ++k)
        if (indexes[k] < kSegments)
            change(segments[indexes[k]]);
}

template <class Change> void UIRoadMapData::ForSegment(uint32_t segmentId, Change change)
{
    const RoadMapData* data = GetRoadData();
    if (data == nullptr)
        return;
    const int32_t index = data->FindSegmentIndex(segmentId);
    // Negative results are ruled out before the cast, which would turn them into large unsigned
    // numbers.
    if (index == RoadNotFound || index < 0 || uint32_t(index) >= kSegments)
        return;
    change(segments[index]);
}

void UIRoadMapData::SetGroupHighlight(uint32_t groupKey, bool on)
{
    ForGroup(groupKey, [on](RoadSegmentEntry& e) { Highlight(e, on); });
}

void UIRoadMapData::SetSegmentHighlight(uint32_t segmentId, bool on)
{
    ForSegment(segmentId, [on](RoadSegmentEntry& e) { Highlight(e, on); });
}

void UIRoadMapData::SetGroupValue(uint32_t groupKey, int32_t value)
{
    ForGroup(groupKey, [value](RoadSegmentEntry& e) { SetValue(e, value); });
}

void UIRoadMapData::SetSegmentValue(uint32_t segmentId, int32_t value)
{
    ForSegment(segmentId, [value](RoadSegmentEntry& e) { SetValue(e, value); });
}

UIRoadMapData& GetUIRoadMapData()
{
    // Built on the first call and shared by every caller; Initialise still has to set up its
    // meshes.
    static UIRoadMapData map;
    return map;
}
