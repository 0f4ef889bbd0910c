#pragma once
// The road map's icons as game logic places them: up to 32 icons, each with a group, a name, a
// label, a position, a heading (or scale) and a visible flag; competitor icons also carry their
// competitor and their normal and clamped images. Ids come from one counter and are never 0.
// Least version, in memory only, until the map screens' own data lands. Main thread only.
#include <cstdint>
#include <cstring>

#include "core/math/vector.h"
#include "ui/runtime/ui_road_map_meshes.h"

struct UIRoadMapIcon
{
    static constexpr uint32_t kNameChars = 24;
    uint32_t id = 0;
    int32_t competitor = -1;
    char group[kNameChars] = {};
    char name[kNameChars] = {};
    char clampedName[kNameChars] = {};
    KoMathVPU::Vector4 position{};
    float heading = 0.0f;
    uint8_t visible = 0;
};

// The map's prepared road meshes (Initialise, Reset, SetRoadData, BuildMeshes) come with it.
class UIRoadMapData : public UIRoadMapMeshes
{
public:
    static constexpr uint32_t kMostIcons = 32;

    // False (id 0) when the map holds 32 icons.
    bool AddIcon(uint32_t& id, const char* group, const char* name, const char* text,
                 const KoMathVPU::Vector4& position, float headingOrScale, bool visible)
    {
        (void)text;
        UIRoadMapIcon* icon = Take(id);
        if (icon == nullptr)
            return false;
        Copy(icon->group, group);
        Copy(icon->name, name);
        Copy(icon->clampedName, name);
        icon->position = position;
        icon->heading = headingOrScale;
        icon->visible = visible ? 1 : 0;
        return true;
    }
    bool AddCompetitorIcon(uint32_t& id, int32_t competitor, const char* label, const char* image,
                           const char* clampedImage, const KoMathVPU::Vector4& position, float heading, bool visible)
    {
        (void)label;
        UIRoadMapIcon* icon = Take(id);
        if (icon == nullptr)
            return false;
        icon->competitor = competitor;
        Copy(icon->name, image);
        Copy(icon->clampedName, clampedImage);
        icon->position = position;
        icon->heading = heading;
        icon->visible = visible ? 1 : 0;
        return true;
    }
    UIRoadMapIcon* FindIcon(uint32_t id)
    {
        for (uint32_t i = 0; id != 0 && i < m_count; ++i)
            if (m_icons[i].id == id)
                return &m_icons[i];
        return nullptr;
    }
    void RemoveIcon(uint32_t id)
    {
        for (uint32_t i = 0; id != 0 && i < m_count; ++i)
            if (m_icons[i].id == id)
            {
                m_icons[i] = m_icons[--m_count];
                return;
            }
    }
    uint32_t GetIconCount() const { return m_count; }
    const UIRoadMapIcon& GetIcon(uint32_t i) const { return m_icons[i < m_count ? i : 0]; }
    void Clear() { m_count = 0; }

private:
    UIRoadMapIcon* Take(uint32_t& id)
    {
        id = 0;
        if (m_count >= kMostIcons)
            return nullptr;
        static uint32_t next = 0;
        if (++next == 0)
            ++next;
        UIRoadMapIcon& icon = m_icons[m_count++];
        icon = UIRoadMapIcon{};
        icon.id = id = next;
        return &icon;
    }
    static void Copy(char* out, const char* text)
    {
        std::strncpy(out, text != nullptr ? text : "", UIRoadMapIcon::kNameChars - 1);
        out[UIRoadMapIcon::kNameChars - 1] = 0;
    }

    UIRoadMapIcon m_icons[kMostIcons];
    uint32_t m_count = 0;
};

// The UI's one road map.
inline UIRoadMapData& GetUIRoadMapData()
{
    static UIRoadMapData map;
    return map;
}
