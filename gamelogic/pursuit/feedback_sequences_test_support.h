#pragma once
// The UI block's sequence slots as the pursuit tests read and drive them. The sequences a test
// starts must be defined in a loaded feedback group (FeedbackTestMessages::Define): a definition
// without tracks plays until the sequences' next update, where its steps have run out.
#include <cstdint>
#include <initializer_list>

#include "core/text/crc.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "ui/managers/feedback_message_queue.h"
#include "ui/managers/ui_feedback_groups.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/managers/ui_message_sequence_manager.h"
#include "ui/managers/ui_record_reader.h"

namespace sequence_slots_test
{
inline UIMessageSequenceManager& Sequences(GameLogicModuleData& module)
{
    return *GetUIMessageSequenceManager(module.uiManagers);
}
inline UIMessageSequenceInstance& Slot(GameLogicModuleData& module, uint32_t slot)
{
    return Sequences(module).slots[slot];
}
// The definition id the slot's sequence requests; 0 when the slot is empty.
inline uint32_t IdOn(GameLogicModuleData& module, uint32_t slot)
{
    return UIRecord::U32(Slot(module, slot).requested.GetData(), UISequenceDefinition::kId);
}
// The running sequence of the slot has raised the trigger of that name (the slot starts playing
// first).
inline void Raise(GameLogicModuleData& module, uint32_t slot, const char* trigger)
{
    UIMessageSequenceInstance& s = Slot(module, slot);
    UIMessageSequenceInstance::Timeline& t = s.timeline;
    if (t.triggerCount < UIMessageSequenceInstance::kTriggers)
        t.triggers[t.triggerCount++] = StringCrc32(trigger);
}
// One update of every slot, with no time passing.
inline void UpdateSequences(GameLogicModuleData& module)
{
    const UIMessageFrame frame;
    Sequences(module).Update(frame);
}

// Sequence definitions without tracks in a loaded feedback group of their own (beside the one
// FeedbackTestMessages loads), until the helper goes. The module must hold a UI block.
class Definitions
{
public:
    static constexpr uint32_t kGroupNumber = 78;
    static constexpr uint32_t kMost = 64;

    Definitions(GameLogicModuleData& module, std::initializer_list<uint32_t> ids) : m_module(module)
    {
        m_group = m_data.Record(64);
        m_list = m_data.Record(kMost * 8 + 8);
        UIRecordBuilder::Ptr(m_group, 32, m_list);
        UIFeedbackGroups::Slot& slot = Groups();
        slot.number = kGroupNumber;
        slot.state = UIFeedbackGroups::Loaded;
        slot.refCount = 1;
        slot.group = m_data.HandleOf(m_group);
        for (uint32_t id : ids)
            Define(id);
    }
    ~Definitions()
    {
        UIFeedbackGroups::Slot& slot = Groups();
        slot.group = DovResource::THandle();
        slot.state = UIFeedbackGroups::Free;
        slot.refCount = 0;
        slot.number = 0;
    }
    Definitions(const Definitions&) = delete;
    Definitions& operator=(const Definitions&) = delete;

    void Define(uint32_t id)
    {
        if (m_count >= kMost)
            return;
        uint8_t* d = m_data.Record(96);
        UIRecordBuilder::U32(d, UISequenceDefinition::kId, id);
        m_data.Handle(m_list, m_count * 8, d);
        UIRecordBuilder::U32(m_group, 36, ++m_count);
    }

private:
    UIFeedbackGroups::Slot& Groups() { return m_module.uiManagers->feedbackGroups.slots[UIFeedbackGroups::kSlots - 2]; }

    GameLogicModuleData& m_module;
    UIRecordBuilder m_data;
    uint8_t* m_group = nullptr;
    uint8_t* m_list = nullptr;
    uint32_t m_count = 0;
};
} // namespace sequence_slots_test
