#include "gamelogic/car_select_showroom_links.h"

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_record_reader.h"
#include "world/trigger_module.h"

namespace
{
UIMessageSequenceInstance* BackgroundSlot(void* context)
{
    UIManagers* ui = static_cast<GameLogicModuleData*>(context)->uiManagers;
    return ui != nullptr ? &ui->sequences.slots[kShowroomSequenceSlot] : nullptr;
}
} // namespace

void LinkShowroomSequences(GameLogicModuleData& module)
{
    CarSelectManager::ShowroomLinks& s = module.carSelect.showroom;
    s.context = &module;
    s.triggersRunning = [](void*) {
        ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Trigger);
        const TriggerModule* triggers = handle != nullptr ? handle->Module<TriggerModule>() : nullptr;
        return triggers != nullptr && triggers->IsRunning();
    };
    // The id of the sequence the slot is asked to play, 0 when none: a start that waits for the
    // slot's next update already counts, so the showroom does not start it twice.
    s.runningSequence = [](void* c) -> uint32_t {
        const UIMessageSequenceInstance* slot = BackgroundSlot(c);
        const uint8_t* definition = slot != nullptr ? slot->requested.GetData() : nullptr;
        return definition != nullptr ? UIRecord::U32(definition, UISequenceDefinition::kId) : 0u;
    };
    // The pending sequence reference and its companion word cleared: the slot stops at its next
    // update.
    s.clearPendingSequence = [](void* c) {
        if (UIMessageSequenceInstance* slot = BackgroundSlot(c))
            slot->requested = DovResource::THandle{};
    };
    // Placed at the spawn transform: its position row and its forward row; played with time, for
    // the local player's competitor.
    s.startSequence = [](void* c, uint32_t sequence, const KoMathVPU::Matrix44& at) {
        UIMessageSequenceInstance* slot = BackgroundSlot(c);
        if (slot == nullptr)
            return;
        const int32_t local = static_cast<GameLogicModuleData*>(c)->competitors.localIndex;
        slot->Start(sequence, nullptr, 0, local, 0, 1, &at.rows[3], &at.rows[2], nullptr);
    };
    s.isTriggerActive = [](void* c, uint32_t trigger) {
        const UIManagers* ui = static_cast<GameLogicModuleData*>(c)->uiManagers;
        return ui != nullptr && ui->sequences.IsTriggerActive(trigger);
    };
}
