/*
 * Gives game logic a null-tolerant way to start, query and stop feedback sequences in the module's
 * UI block. Every call finds the sequence manager through Manager, and the main-slot calls go on
 * through MainSlot, so the checks for a missing module or block sit in one place. A start returns
 * a handle, which the caller keeps for the later running and stop calls. No state is held here; it
 * all lives in the manager's slots.
 */
#include "gamelogic/pursuit/feedback_sequences.h"

#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "ui/managers/ui_record_reader.h"

namespace FeedbackSequences
{
UIMessageSequenceManager* Manager(const GameLogicModuleData* module)
{
    return module != nullptr ? GetUIMessageSequenceManager(module->uiManagers) : nullptr;
}

UIMessageSequenceInstance* MainSlot(const GameLogicModuleData* module)
{
    UIMessageSequenceManager* manager = Manager(module);
    return manager != nullptr ? &manager->slots[kMainSlot] : nullptr;
}

bool IsMainRunning(const GameLogicModuleData* module)
{
    const UIMessageSequenceInstance* slot = MainSlot(module);
    // The requested handle is what marks a slot as taken: without data behind it the slot counts
    // as empty.
    return slot != nullptr && slot->requested.GetData() != nullptr;
}

uint32_t MainSequenceId(const GameLogicModuleData* module)
{
    const UIMessageSequenceInstance* slot = MainSlot(module);
    return slot != nullptr ? UIRecord::U32(slot->requested.GetData(), UISequenceDefinition::kId) : 0;
}

bool IsMainEnding(const GameLogicModuleData* module)
{
    const UIMessageSequenceInstance* slot = MainSlot(module);
    // An empty slot is ruled out before its timing is asked about, so it does not count as ending.
    return slot != nullptr && slot->requested.GetData() != nullptr && slot->IsEnding(PursuitWorld::SimClock());
}

bool IsMainTriggerActive(const GameLogicModuleData* module, uint32_t trigger)
{
    const UIMessageSequenceInstance* slot = MainSlot(module);
    return slot != nullptr && slot->IsTriggerActive(trigger);
}

int32_t StartOnMain(const GameLogicModuleData* module, uint32_t sequence)
{
    UIMessageSequenceInstance* slot = MainSlot(module);
    return slot != nullptr ? slot->Start(sequence, nullptr, 0, -1, 0, 1, nullptr, nullptr, nullptr) : kNoHandle;
}

bool IsMainHandleRunning(const GameLogicModuleData* module, int32_t handle)
{
    const UIMessageSequenceInstance* slot = MainSlot(module);
    // kNoHandle is what a failed start returned, so a caller may pass its stored handle on
    // unchecked.
    return handle != kNoHandle && slot != nullptr && slot->IsRunning(handle);
}

void EmptyMain(const GameLogicModuleData* module)
{
    if (UIMessageSequenceInstance* slot = MainSlot(module))
        slot->Empty();
}

void Stop(const GameLogicModuleData* module, uint64_t mask)
{
    if (UIMessageSequenceManager* manager = Manager(module))
        manager->StopSequences(mask);
}

int32_t StartOnFreeWeaponSlot(const GameLogicModuleData* module, uint32_t sequence)
{
    UIMessageSequenceManager* manager = Manager(module);
    // No manager and no free slot both end in a null slot, so the caller gets kNoHandle either way
    // and cannot tell them apart.
    UIMessageSequenceInstance* slot = manager != nullptr ? manager->FindFreeWeaponSlot() : nullptr;
    return slot != nullptr ? slot->Start(sequence, nullptr, 0, -1, 0, 1, nullptr, nullptr, nullptr) : kNoHandle;
}

bool IsWeaponSequenceRunning(const GameLogicModuleData* module, int32_t handle)
{
    const UIMessageSequenceManager* manager = Manager(module);
    return handle != kNoHandle && manager != nullptr && manager->IsRunningInWeaponSlots(handle);
}

void StopWeaponSequence(const GameLogicModuleData* module, int32_t handle)
{
    // The handle is tested inside the initialiser: kNoHandle leaves the manager null and the whole
    // call does nothing.
    if (UIMessageSequenceManager* manager = handle != kNoHandle ? Manager(module) : nullptr)
        manager->StopWeaponSequence(handle);
}

bool IsDefinitionInWeaponSlots(const GameLogicModuleData* module, uint32_t sequence)
{
    const UIMessageSequenceManager* manager = Manager(module);
    // 0 is also what MainSequenceId answers for an empty slot, so it must not match any definition
    // here.
    return sequence != 0 && manager != nullptr && manager->IsDefinitionRunningInWeaponSlots(sequence);
}
} // namespace FeedbackSequences
