/*
 * Keeps a list of post effect settings, publishes it to the binding system and turns it into float
 * parameters. Initialise() empties the list, Load() fills it from a default table and selects the
 * first item, and routed commands then move the selection and change the selected item's value.
 * GetPostFxParameters() and IsDamageHidden() find items by key, so they see whatever the commands
 * last stored. World saturation is the exception among the defaults: its value comes from a float
 * that the model points to.
 */
#include "ui/viewmodels/lumivistas_post_fx_view_model.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/text/crc.h"

namespace DovViewModels
{
namespace
{
struct ItemDefault
{
    const char* key;
    uint32_t name;
    uint32_t minimum;
    uint32_t maximum;
    uint32_t current; // world saturation's is read from the renderer
};
// The keys must match the ones that GetPostFxParameters() and IsDamageHidden() search for, and the
// row at kWorldSaturationItem must stay world saturation: moving it would give another setting the
// renderer's value.
const ItemDefault kItems[LumivistasPostFxViewModel::kItemCount] = {
    {"brightness", 729390, 0, 10, 5},    {"contrast", 729391, 0, 10, 5},       {"motionBlur", 729397, 0, 10, 5},
    {"worldSaturation", 729396, 0, 10, 0}, {"depthOfField", 729398, 0, 10, 0}, {"focalLength", 729466, 0, 10, 5},
    {"showDamage", 729399, 0, 1, 1},
};
constexpr uint32_t kWorldSaturationItem = 3;

LumivistasPostFxViewModel& Model(void* object)
{
    return *static_cast<LumivistasPostFxViewModel*>(object);
}

bool GetFraction(void* object, void* out, uint32_t)
{
    const float value = static_cast<LumivistasPostFxItemViewModel*>(object)->Fraction();
    std::memcpy(out, &value, sizeof value);
    return true;
}

bool GetRoutingId(void*, void* out, uint32_t)
{
    // Hands out the pointer, not the characters, as a TextPointer property expects.
    const char* text = LumivistasPostFxViewModel::kRoutingId;
    std::memcpy(out, &text, sizeof text);
    return true;
}

bool GetItemCount(void* object, void* out, uint32_t)
{
    std::memcpy(out, &Model(object).itemCount, sizeof(int32_t));
    return true;
}

bool GetSelectedIndex(void* object, void* out, uint32_t)
{
    std::memcpy(out, &Model(object).selectedIndex, sizeof(int32_t));
    return true;
}

// A null item past the count: the path below it then has no value.
bool GetItemAt(void* object, void* out, uint32_t index)
{
    const LumivistasPostFxItemViewModel* item = Model(object).GetItem(index);
    std::memcpy(out, &item, sizeof item);
    return true;
}

using Item = LumivistasPostFxItemViewModel;
// Rows without a getter are read straight from the item at their offset; Fraction is computed, so
// it has a getter and no offset. The row count in the table below is written by hand and must
// follow any change here.
const ViewModelPropertyRow kItemRows[] = {
    {"Name", nullptr, offsetof(Item, name), nullptr, 1, EBindingValueType::StringId, 0, "Name"},
    {"MinValue", nullptr, offsetof(Item, minimum), nullptr, 1, EBindingValueType::UInt32, 0, "MinValue"},
    {"MaxValue", nullptr, offsetof(Item, maximum), nullptr, 1, EBindingValueType::UInt32, 0, "Max Value"},
    {"CurrentValue", nullptr, offsetof(Item, current), nullptr, 1, EBindingValueType::UInt32, 0, "Current Value"},
    {"Fraction", nullptr, 0, GetFraction, 1, EBindingValueType::Float, 1, "Fraction between min & max"},
};
const ViewModelTypeTable kItemTable = {"LumivistasPostFxItemViewModel", sizeof(Item), "Lumivistas PostFx Item",
                                       nullptr, 0, kItemRows, 5, nullptr, nullptr};

void RegisterItem(DovBinding::BindingManager& manager)
{
    RegisterViewModelType(manager, kItemTable, nullptr);
}
// Lets the model's table bring the item type along, which the GetItem row refers to by name.
const ElementTypeRegistrar kElementTypes[] = {RegisterItem};

const ViewModelPropertyRow kModelRows[] = {
    {"RoutingId", nullptr, 0, GetRoutingId, 1, EBindingValueType::TextPointer, 1,
     "ID used to send commands from LUA to VMs"},
    {"ItemCount", nullptr, 0, GetItemCount, 1, EBindingValueType::Int32, 1, "Selected GetItemCount index"},
    {"SelectedIndex", nullptr, 0, GetSelectedIndex, 1, EBindingValueType::Int32, 1, "Selected post effect index"},
    {"GetItem", "LumivistasPostFxItemViewModel", 0, GetItemAt, int32_t(LumivistasPostFxViewModel::kMostItems),
     EBindingValueType::ObjectReference, 2, "GetItem"},
};
const ViewModelTypeTable kModelTable = {"LumivistasPostFxViewModel",
                                        sizeof(LumivistasPostFxViewModel),
                                        "LumivistasPostFxViewModel",
                                        kElementTypes,
                                        1,
                                        kModelRows,
                                        4,
                                        "LumivistasPostFxViewModel",
                                        "LumivistasPostFxViewModel"};

void ActSetSelectedIndex(void* target, int32_t argument)
{
    // Stored unchecked, so 0 or a number past the list is kept. ActSetCurrentValue() does the
    // range check when the selection is used.
    Model(target).selectedIndex = argument;
}

// Carries no item of its own, so SetSelectedIndex has to come first. The selection counts from 1:
// with 3 selected, items[2] is written.
void ActSetCurrentValue(void* target, int32_t argument)
{
    auto& model = Model(target);
    // Only a selection inside the list names an item: any other would write past the used items.
    if (model.selectedIndex >= 1 && model.selectedIndex <= model.itemCount)
        model.items[model.selectedIndex - 1].current = uint32_t(argument);
}

const RoutedCommandEntry kCommands[] = {
    {StringCrc32("SetSelectedIndex"), ActSetSelectedIndex},
    {StringCrc32("SetCurrentValue"), ActSetCurrentValue},
};
const uint32_t kRoutingHash = StringCrc32(LumivistasPostFxViewModel::kRoutingId);

// c / (m x 0.5) - 1 for the centred settings, c / m for the others; a maximum of 0 gives 0.
float Centred(const LumivistasPostFxItemViewModel* item)
{
    return item != nullptr && item->maximum != 0 ? float(item->current) / (float(item->maximum) * 0.5f) - 1.0f : 0.0f;
}
float Proportion(const LumivistasPostFxItemViewModel* item)
{
    return item != nullptr && item->maximum != 0 ? float(item->current) / float(item->maximum) : 0.0f;
}
} // namespace

float LumivistasPostFxItemViewModel::Fraction() const
{
    // The share of the range that lies below the current value: 5 in 0 to 10 gives 0.5.
    return float(current - minimum) / float(maximum - minimum);
}

bool LumivistasPostFxViewModel::RegisterBindingType(DovBinding::BindingManager& manager,
                                                    LumivistasPostFxViewModel* object)
{
    return RegisterViewModelType(manager, kModelTable, object);
}

void LumivistasPostFxViewModel::Initialise(void* owner)
{
    module = owner;
    // The old items stay in memory but are out of reach: searches find nothing, and no selection
    // passes the range check until Load() runs.
    itemCount = 0;
    selectedIndex = kSelectedBeforeLoad;
}

uint32_t LumivistasPostFxViewModel::WorldSaturationDefault() const
{
    // Scales the renderer's value to the item's 0 to 10 steps: 0.65 becomes 6, and without a
    // source 1.0 becomes 10. The range test below also catches NaN, whose conversion to an integer
    // would be undefined.
    const float value = (worldSaturation != nullptr ? *worldSaturation : 1.0f) * 10.0f;
    // Truncated toward zero; a value outside the item's storage reads as 0.
    return value >= 0.0f && value < 4294967296.0f ? uint32_t(value) : 0;
}

bool LumivistasPostFxViewModel::Load()
{
    // Makes a second Load() replace the items instead of adding them again.
    itemCount = 0;
    for (uint32_t i = 0; i < kItemCount; ++i)
    {
        const ItemDefault& d = kItems[i];
        AddItem(d.key, d.name, d.minimum, d.maximum, i == kWorldSaturationItem ? WorldSaturationDefault() : d.current);
    }
    selectedIndex = 1;
    return true;
}

bool LumivistasPostFxViewModel::AddItem(const char* key, uint32_t name, uint32_t minimum, uint32_t maximum,
                                        uint32_t current)
{
    if (itemCount < 0 || uint32_t(itemCount) >= kMostItems)
        return false;
    LumivistasPostFxItemViewModel& item = items[itemCount++];
    // Clears what an earlier load left in this place. It also zeroes the last byte of the key,
    // which strncpy never reaches, so an overlong key is cut but still terminated.
    item = LumivistasPostFxItemViewModel{};
    if (key != nullptr)
        std::strncpy(item.key, key, LumivistasPostFxItemViewModel::kKeyBytes - 1);
    item.name = name;
    item.minimum = minimum;
    item.maximum = maximum;
    item.current = current;
    return true;
}

LumivistasPostFxItemViewModel* LumivistasPostFxViewModel::FindItem(const char* key)
{
    for (int32_t i = 0; key != nullptr && i < itemCount; ++i)
        if (std::strcmp(items[i].key, key) == 0)
            return &items[i];
    return nullptr;
}

bool LumivistasPostFxViewModel::HandleCommand(const char* routingId, const char* command, const char* argument)
{
    return HandleRoutedCommand(kRoutingHash, kCommands, 2, this, routingId, command, argument);
}

void LumivistasPostFxViewModel::GetPostFxParameters(float out[kParameterCount]) const
{
    // FindItem() is not const, so the cast is needed to call it; the items are only read. Before
    // Load() every lookup fails and all six outputs are 0.
    auto* self = const_cast<LumivistasPostFxViewModel*>(this);
    out[0] = Centred(self->FindItem("brightness"));
    out[1] = Centred(self->FindItem("contrast"));
    out[2] = Proportion(self->FindItem("motionBlur"));
    out[3] = Proportion(self->FindItem("worldSaturation"));
    // Centred like brightness, so the default of 0 gives -1 here, not 0.
    out[4] = Centred(self->FindItem("depthOfField"));
    out[5] = Centred(self->FindItem("focalLength"));
}

bool LumivistasPostFxViewModel::IsDamageHidden() const
{
    const LumivistasPostFxItemViewModel* item = const_cast<LumivistasPostFxViewModel*>(this)->FindItem("showDamage");
    // Damage is hidden only by an explicit 0; with no item loaded it stays visible.
    return item != nullptr && item->current == 0;
}

void LumivistasPostFxViewModel::ResetToDefaults()
{
    // Goes by key and skips items that are not loaded. Only current values change, the selection
    // stays, and world saturation is read afresh from its source.
    for (uint32_t i = 0; i < kItemCount; ++i)
        if (LumivistasPostFxItemViewModel* item = FindItem(kItems[i].key))
            item->current = i == kWorldSaturationItem ? WorldSaturationDefault() : kItems[i].current;
}
} // namespace DovViewModels
