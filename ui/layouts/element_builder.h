#pragma once
// The builders of the simple element types and the build step every element record shares.
#include <cstdint>

#include "core/math/vector.h"

namespace UILayouts
{
class LayoutInstance;
class MapElementBase;
class UIElement;
class UIRepeatingListManager;
struct ElementPool;
struct LayoutServices;

// Four linear floats to a 32-bit colour: red, green and blue through the sRGB curve, alpha
// linear, red in the low byte. A colour counts only when its alpha byte is non-zero.
uint32_t PackColour(const float colour[4]);
inline bool ColourPresent(uint32_t packed) { return (packed >> 24) != 0; }

namespace ElementBuilder
{
void ResolveLayoutPaths(LayoutInstance& instance, UIElement& element, const uint8_t* base,
                        const LayoutServices* services);
void AddAnimations(LayoutInstance& instance, UIElement& element, const uint8_t* base, const LayoutServices* services);
void ApplyExtraResources(UIElement& element, const uint8_t* base);
void ApplyBaseProperties(LayoutInstance& instance, UIElement& element, const uint8_t* base,
                         const LayoutServices* services);

// Each takes a pool slot for the instance's view and lists its id first; false when no element
// was made (no slot, no room, or the instance's list is full).
bool BuildShape(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t* record,
                const LayoutServices* services);
bool BuildImage(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t* record,
                const LayoutServices* services);
bool BuildNamedImage(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t* record,
                     const LayoutServices* services);
bool BuildEmpty(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t* record,
                const LayoutServices* services);
// A close record ends the innermost open mask and makes nothing (answering true).
bool BuildMask(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t* record,
               const LayoutServices* services);
// The text and map kinds.
bool BuildText(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t* record,
               const LayoutServices* services);
bool BuildRichText(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t* record,
                   const LayoutServices* services);
bool BuildScrollingText(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t* record,
                        const LayoutServices* services);
bool BuildTextList(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t* record,
                   const LayoutServices* services);
// The minimap (kind 5) and the full map (kind 6) from the same record layout.
bool BuildMap(LayoutInstance& instance, ElementPool& pool, const uint8_t* base, const uint8_t* record,
              const LayoutServices* services, bool mini);
// One icon definition of the map; false when the icon was skipped or the map holds sixteen.
bool BuildMapIcon(LayoutInstance& instance, const uint8_t* base, const uint8_t* iconRecord,
                  const LayoutServices* services, MapElementBase& map);
// A repeating list of the manager instead of a pool element; false when none was created.
bool BuildRepeatingList(LayoutInstance& instance, UIRepeatingListManager* lists, const uint8_t* base,
                        const uint8_t* record, const LayoutServices* services);
} // namespace ElementBuilder
} // namespace UILayouts
