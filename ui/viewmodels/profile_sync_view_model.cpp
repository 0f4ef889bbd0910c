/*
 * Publishes the sync text as the StageDesc property of one registered object. BeginLoad has to run
 * before a read gives a value, and the sync text is to be written after it, because it empties the
 * buffer.
 */
#include "ui/viewmodels/profile_sync_view_model.h"

#include <cstring>

#include "ui/viewmodels/view_model_binding.h"

namespace DovViewModels
{
namespace
{
// No value until the load step has marked the text valid.
bool GetStageDesc(void* object, void* out, uint32_t)
{
    auto* model = static_cast<ProfileSyncViewModel*>(object);
    if (model->valid == 0)
        return false;
    // What is copied out is the address of stageText, not its characters, so the model must
    // outlive the use of it.
    const FixedWideString* holder = &model->stageText;
    std::memcpy(out, &holder, sizeof(holder));
    return true;
}

const ViewModelPropertyRow kRows[] = {
    {"StageDesc", nullptr, 0, GetStageDesc, 1, EBindingValueType::WideTextPointer, 1, "The current state of the sync"},
};
const ViewModelTypeTable kTable = {"ProfileSyncViewModel", sizeof(ProfileSyncViewModel), "Profile Sync State",
                                   nullptr, 0, kRows, 1, "ProfileSync", "Profile Sync State"};
} // namespace

bool ProfileSyncViewModel::RegisterBindingType(DovBinding::BindingManager& manager, ProfileSyncViewModel* object)
{
    return RegisterViewModelType(manager, kTable, object);
}

void ProfileSyncViewModel::BeginLoad()
{
    stageText.Terminate(0);
    valid = 1;
}
} // namespace DovViewModels
