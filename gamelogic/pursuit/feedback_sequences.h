#pragma once
// The UI managers' feedback message sequences as game logic plays them: the main slot
// ("NONINTERACTIVE", slot 0), which also carries the weapon hits' feedback, the three weapon
// slots cleared with it, and the triggers the main slot's sequence raises. Every call reaches the
// block the module holds and does nothing (or answers none) without one.
#include <cstdint>

#include "core/math/vector.h"
#include "ui/managers/ui_message_sequence_manager.h"

struct GameLogicModuleData;

namespace FeedbackSequences
{
constexpr uint32_t kMainSlot = 0;
// The main slot and the three weapon slots the sequence manager clears with it.
constexpr uint64_t kMainAndWeaponSlots = 0x0f;
// Every slot but the background one (slot 4).
constexpr uint64_t kAllButBackground = ~uint64_t(0x10);
constexpr uint64_t kMainSlotMask = 0x01;
constexpr int32_t kNoHandle = 0;
constexpr uint32_t kIncludeMaskEntries = UIMessageSequenceInstance::kCompetitorSlots;

// The module's sequence manager and its main slot; null without a UI block.
UIMessageSequenceManager* Manager(const GameLogicModuleData* module);
UIMessageSequenceInstance* MainSlot(const GameLogicModuleData* module);

// A sequence is requested on the main slot (it has neither run out nor been stopped).
bool IsMainRunning(const GameLogicModuleData* module);
// The definition id of the main slot's requested sequence; 0 when none runs.
uint32_t MainSequenceId(const GameLogicModuleData* module);
// The main slot's sequence is about to end (its display time or its last wait runs out within a
// frame of the simulation clock).
bool IsMainEnding(const GameLogicModuleData* module);
// The main slot holds a sequence and its running sequence has raised that trigger.
bool IsMainTriggerActive(const GameLogicModuleData* module, uint32_t trigger);
// The sequence on the main slot with the default arguments (no parameters, subject -1, start flag
// 0, run with time, no placement, the starting grid as include mask): its handle, kNoHandle
// without a block.
int32_t StartOnMain(const GameLogicModuleData* module, uint32_t sequence);
// Whether the main slot's last start was that handle and its sequence is still requested.
bool IsMainHandleRunning(const GameLogicModuleData* module, int32_t handle);
// The main slot let go at once, so that the next start plays from the beginning.
void EmptyMain(const GameLogicModuleData* module);
// The slots whose bits are set stop at their next update.
void Stop(const GameLogicModuleData* module, uint64_t mask);

// The sequence on the first free weapon slot: its handle, kNoHandle when every one is taken.
int32_t StartOnFreeWeaponSlot(const GameLogicModuleData* module, uint32_t sequence);
bool IsWeaponSequenceRunning(const GameLogicModuleData* module, int32_t handle);
// The weapon slot of that handle stops.
void StopWeaponSequence(const GameLogicModuleData* module, int32_t handle);
bool IsDefinitionInWeaponSlots(const GameLogicModuleData* module, uint32_t sequence);
} // namespace FeedbackSequences
