#pragma once
// What game logic puts on the road map: up to 32 map icons (event starts, pursuit targets,
// roadblocks, collectables) with their positions and headings, and a highlight flag and value per
// road segment. It owns the request for the road map bundle and the map's prepared road meshes,
// which the map elements read. Icon ids come from one counter shared by every road map, starting
// at 1, and are never reused within a run. Main thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/request_lists.h"
#include "ui/runtime/ui_road_map_meshes.h"

struct MapIcon
{
    KoMathVPU::Vector4 position;
    uint32_t typeHash;
    uint32_t nameHash;
    uint32_t styleHash;
    uint32_t id;
    // Radians; 0 when the caller has none.
    float heading;
    uint8_t visible;
    // Competitor or owner; -1 when none.
    int32_t owner;
};

struct RoadSegmentEntry
{
    static constexpr uint16_t kNoValue = 0xFFFF;
    static constexpr uint16_t kValueSet = 1;
    static constexpr uint16_t kHighlighted = 2;
    uint16_t value;
    uint16_t flags;
};

// Words of the map view, cleared at construction; the map element copies them with the segments.
struct RoadMapViewWords
{
    uint8_t bytes[3];
    KoMathVPU::Vector4 vectors[2];
    uint32_t words[2];
};

class UIRoadMapData : public UIRoadMapMeshes
{
public:
    static constexpr uint32_t kMostIcons = 32;
    static constexpr uint32_t kSegments = 340;
    // The id answered when an icon is refused.
    static constexpr uint32_t kNoIcon = 0x7fffffff;
    static constexpr uint32_t kStatusIdle = 3;
    static constexpr const char* kBundleName = "UI\\ROADMAP.BNDL";
    static constexpr const char* kResourceName = "RoadMapData";
    static constexpr uint32_t kMemoryCategory = 10;
    static constexpr uint32_t kResourceType = 10;

    // Inline: the map elements below the UI managers read the record without linking them.
    UIRoadMapData()
    {
        for (RoadSegmentEntry& e : segments)
            e = RoadSegmentEntry{RoadSegmentEntry::kNoValue, 0};
    }

    // The bundle request prepared, the meshes set up over the storage, no icons, the view words
    // cleared and every segment {0xFFFF, 0}.
    void Initialise(IAllocator* retainedMeshes);
    // Submits the prepared request; one prepared while no loader ran (so empty) is prepared
    // again first.
    void Load();
    // Status idle, no road data, the meshes reset.
    void Release();

    // Each appends an icon and answers its id; a 33rd is refused with kNoIcon (the out id too).
    uint32_t AddIcon(uint32_t& id, const char* type, const char* name, const char* style,
                     const KoMathVPU::Vector4& position, float heading, bool visible);
    // The name is also the style.
    uint32_t AddIconWithOwner(uint32_t& id, int32_t owner, const char* type, const char* name,
                              const KoMathVPU::Vector4& position, float heading, bool visible);
    uint32_t AddIconPair(uint32_t& id, const char* type, const char* name, const KoMathVPU::Vector4& position,
                         float heading, bool visible);
    uint32_t AddIconHashed(uint32_t& id, const char* type, uint32_t nameHash, uint32_t styleHash,
                           const KoMathVPU::Vector4& position, float heading, bool visible);
    // A competitor's icon: its image, and the image drawn while it is pinned to the map's edge.
    uint32_t AddCompetitorIcon(uint32_t& id, int32_t competitor, const char* label, const char* image,
                               const char* clampedImage, const KoMathVPU::Vector4& position, float heading,
                               bool visible);

    // The later icons move down one place; an unknown id changes nothing.
    void RemoveIcon(uint32_t id);
    void RemoveIconsOfType(const char* type);
    void UpdateIcon(uint32_t id, const KoMathVPU::Vector4& position, float heading);
    MapIcon* FindIcon(uint32_t id);
    MapIcon* FindIconByName(uint32_t nameHash);
    uint32_t GetIconCount() const { return iconCount; }
    const MapIcon& GetIcon(uint32_t i) const { return icons[i < iconCount ? i : 0]; }
    // Every icon removed (the ids stay used).
    void ClearIcons() { iconCount = 0; }

    // Nothing before the road data has loaded, for an unknown group or an unknown segment.
    void SetGroupHighlight(uint32_t groupKey, bool on);
    void SetSegmentHighlight(uint32_t segmentId, bool on);
    // A value of -1 stores 0xFFFF and clears the value flag.
    void SetGroupValue(uint32_t groupKey, int32_t value);
    void SetSegmentValue(uint32_t segmentId, int32_t value);

    MapIcon icons[kMostIcons] = {};
    uint32_t iconCount = 0;
    RoadMapViewWords view = {};
    RoadSegmentEntry segments[kSegments] = {};
    BundleResourceRequest request;
    uint32_t status = kStatusIdle;
    // The loaded road data is the meshes' road data handle.

private:
    // The request for the bundle and its road data, from a reset.
    void Prepare();
    MapIcon* Append(uint32_t& id, int32_t owner, uint32_t typeHash, uint32_t nameHash, uint32_t styleHash,
                    const KoMathVPU::Vector4& position, float heading, bool visible);
    template <class Change> void ForGroup(uint32_t groupKey, Change change);
    template <class Change> void ForSegment(uint32_t segmentId, Change change);
};

// The UI's one road map.
UIRoadMapData& GetUIRoadMapData();
