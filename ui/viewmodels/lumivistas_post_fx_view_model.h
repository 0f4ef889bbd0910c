#pragma once
// The picture settings of the Lumivistas photo camera: seven integer items (brightness, contrast,
// motion blur, world saturation, depth of field, focal length, car damage shown) that the photo
// screen edits through routed commands, and the post-processing parameters and damage switch
// the renderer and the race cars read from them while that camera is in use. Main thread only.
#include <cstdint>

#include "ui/viewmodels/view_model_binding.h"

namespace DovBinding
{
class BindingManager;
}

namespace DovViewModels
{
struct LumivistasPostFxItemViewModel
{
    static constexpr uint32_t kKeyBytes = 32;

    char key[kKeyBytes] = {};
    uint32_t name = 0;
    uint32_t minimum = 0;
    uint32_t maximum = 0;
    uint32_t current = 0;

    // (current - minimum) / (maximum - minimum), each difference as an unsigned 32-bit value.
    float Fraction() const;
};
// Pointer-free: the screens copy items as they stand.
static_assert(sizeof(LumivistasPostFxItemViewModel) == 48);

class LumivistasPostFxViewModel final : public RoutedCommandTarget
{
public:
    static constexpr const char* kRoutingId = "LUMIVISTASPOSTFX";
    static constexpr uint32_t kMostItems = 10;
    static constexpr uint32_t kItemCount = 7;
    static constexpr int32_t kSelectedBeforeLoad = 8;
    static constexpr uint32_t kParameterCount = 6;

    // Registers the item type, then the model's type with its four properties, and publishes
    // the model as the root "LumivistasPostFxViewModel".
    static bool RegisterBindingType(DovBinding::BindingManager& manager, LumivistasPostFxViewModel* object);

    void Initialise(void* owner);
    // The seven items with their defaults (any earlier list dropped first), the first selected.
    // Ready at once.
    bool Load();
    // False, changing nothing, once the list is full.
    bool AddItem(const char* key, uint32_t name, uint32_t minimum, uint32_t maximum, uint32_t current);
    LumivistasPostFxItemViewModel* FindItem(const char* key);
    const LumivistasPostFxItemViewModel* GetItem(uint32_t index) const
    {
        return index < uint32_t(itemCount) ? &items[index] : nullptr;
    }

    bool HandleCommand(const char* routingId, const char* command, const char* argument) override;

    // Brightness, contrast, motion blur, world saturation, depth of field, focal length. An item
    // the list lacks gives 0.
    void GetPostFxParameters(float out[kParameterCount]) const;
    bool IsDamageHidden() const;
    // Every item back to its default; the selection stays.
    void ResetToDefaults();

    // The default of "worldSaturation": the renderer's world saturation x 10, truncated.
    uint32_t WorldSaturationDefault() const;

    LumivistasPostFxItemViewModel items[kMostItems];
    int32_t itemCount = 0;
    void* module = nullptr;
    int32_t selectedIndex = kSelectedBeforeLoad;
    // The renderer's current world saturation; none reads as 1 (the untouched picture).
    const float* worldSaturation = nullptr;

private:
    void SetCurrentValue(int32_t value);
};
} // namespace DovViewModels
