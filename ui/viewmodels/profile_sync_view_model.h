#pragma once
// The state of the profile synchronisation as the screens show it: a line of text that the sync
// flow writes, published once the view models have loaded.
#include <cstdint>

#include "core/text/fixed_wide_string.h"

namespace DovBinding
{
class BindingManager;
}

namespace DovViewModels
{
struct ProfileSyncViewModel
{
    static constexpr uint32_t kTextCapacity = 256;

    // Registers the type and StageDesc and publishes the object as "ProfileSync".
    static bool RegisterBindingType(DovBinding::BindingManager& manager, ProfileSyncViewModel* object);
    // The load step: the text emptied and the value marked valid.
    void BeginLoad();

    int32_t valid = 0;
    FixedWideStringN<kTextCapacity> stageText;
};
} // namespace DovViewModels
