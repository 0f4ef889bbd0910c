#pragma once
// Feedback messages in game-logic tests: a made-up feedback group, loaded into the module's UI
// block, that holds the message definitions a test names, and a language whose strings the test
// sets. A push of a defined id then queues a real message whose texts are formatted, so a test
// reads what the queues hold instead of what was asked of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gamelogic/game_logic_module.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/managers/ui_message_test_support.h"

class FeedbackTestMessages
{
public:
    static constexpr uint32_t kGroupNumber = 77;
    static constexpr uint32_t kDefinitionBytes = 320;
    static constexpr uint32_t kMostDefinitions = 2048;

    // The module's block, or, for a test that builds the module's data alone, a block of the
    // helper's own set into the module until the helper goes. The module must outlive the helper.
    explicit FeedbackTestMessages(GameLogicModuleData& module) : m_module(module)
    {
        if (m_module.uiManagers == nullptr)
        {
            m_ownBlock = std::make_unique<UIManagers>();
            m_ownBlock->messageCompetitors = &competitors.links;
            m_ownBlock->Initialise(&m_module, nullptr, nullptr);
            m_module.uiManagers = m_ownBlock.get();
        }
        UIManagers& block = Block();
        m_savedFormat = block.formatter.GetContext();
        block.formatter.Initialise(&language, m_savedFormat.bindings, m_savedFormat.competitors);
        m_group = m_data.Record(64);
        m_list = m_data.Record(kMostDefinitions * 8 + 8);
        UIRecordBuilder::Ptr(m_group, 32, m_list);
        UIFeedbackGroups::Slot& slot = block.feedbackGroups.slots[kSlot];
        slot.number = kGroupNumber;
        slot.state = UIFeedbackGroups::Loaded;
        slot.refCount = 1;
        slot.group = m_data.HandleOf(m_group);
    }
    ~FeedbackTestMessages()
    {
        UIManagers& block = Block();
        for (uint32_t i = 0; i < block.messages.queueCount; ++i)
            block.messages.queues[i]->ClearAll();
        UIFeedbackGroups::Slot& slot = block.feedbackGroups.slots[kSlot];
        slot.group = DovResource::THandle();
        slot.state = UIFeedbackGroups::Free;
        slot.refCount = 0;
        slot.number = 0;
        block.formatter.Initialise(m_savedFormat.language, m_savedFormat.bindings, m_savedFormat.competitors);
        if (m_ownBlock != nullptr)
            m_module.uiManagers = nullptr;
    }
    FeedbackTestMessages(const FeedbackTestMessages&) = delete;
    FeedbackTestMessages& operator=(const FeedbackTestMessages&) = delete;

    // A definition of that id, its text the language's string of the same id (without a text
    // the formatter writes the id in decimal), with that flag word and display time (0: untimed).
    void Define(uint32_t id, const char16_t* text = nullptr, uint32_t flags = 0, float seconds = 0.0f)
    {
        ASSERT_LT(m_count, kMostDefinitions);
        uint8_t* d = m_data.Record(kDefinitionBytes);
        UIRecordBuilder::U32(d, UIMessageQueue::kDefinitionIdOffset, id);
        UIRecordBuilder::U32(d, UIMessageQueue::kTextOffset, id);
        UIRecordBuilder::U32(d, UIMessageQueue::kDefinitionFlagsOffset, flags);
        UIRecordBuilder::F32(d, UIMessageQueue::kDisplayTimeOffset, seconds);
        if (text != nullptr)
            language.strings[id] = text;
        m_data.Handle(m_list, m_count * 8, d);
        UIRecordBuilder::U32(m_group, 36, ++m_count);
    }
    void Define(std::initializer_list<uint32_t> ids)
    {
        for (uint32_t id : ids)
            Define(id);
    }
    // Every id from first to last, without texts.
    void DefineRange(uint32_t first, uint32_t last)
    {
        for (uint32_t id = first; id <= last; ++id)
            Define(id);
    }

    UIManagers& Block() const { return *m_module.uiManagers; }
    UIMessageManager& Messages() const { return Block().messages; }
    // The queue of that name; a test names only queues the table has.
    UIMessageQueue& Queue(const char* name) const
    {
        UIMessageQueue* q = Messages().FindQueue(name);
        EXPECT_NE(q, nullptr) << name;
        return q != nullptr ? *q : Messages().hud;
    }
    // The queued messages' definition ids and main texts, head first.
    std::vector<uint32_t> Ids(const char* queue) const
    {
        std::vector<uint32_t> ids;
        const UIMessageQueue& q = Queue(queue);
        for (uint32_t i = 0; i < q.Count(); ++i)
            ids.push_back(q.At(i)->definitionId);
        return ids;
    }
    std::vector<std::u16string> Texts(const char* queue) const
    {
        std::vector<std::u16string> texts;
        const UIMessageQueue& q = Queue(queue);
        for (uint32_t i = 0; i < q.Count(); ++i)
            texts.push_back(TextOf(*q.At(i)));
        return texts;
    }
    // The last message of the queue, null when it is empty.
    const UIMessage* Last(const char* queue) const
    {
        const UIMessageQueue& q = Queue(queue);
        return q.Count() > 0 ? q.At(q.Count() - 1) : nullptr;
    }
    static std::u16string TextOf(const UIMessage& m)
    {
        const char16_t* units = m.Text.GetText();
        return units != nullptr ? std::u16string(units) : std::u16string();
    }
    // The scoring's "score" and "type" parameters read back from a text "{score} {type}": the test
    // language writes a whole number as "I13:<n>", and a string id it lacks (the type's) as the
    // id. {-1, 0} for any other text.
    static std::pair<double, uint32_t> ScoreAndType(const UIMessage& m)
    {
        const std::u16string text = TextOf(m);
        const size_t space = text.find(u' ');
        if (text.rfind(u"I13:", 0) != 0 || space == std::u16string::npos)
            return {-1, 0};
        const auto number = [&](size_t from, size_t to) {
            int64_t v = 0;
            for (size_t i = from; i < to; ++i)
                v = v * 10 + (text[i] - u'0');
            return v;
        };
        return {double(number(4, space)), uint32_t(number(space + 1, text.size()))};
    }

    MessageTestLanguage language;
    // The gamer tags' competitors of a block of the helper's own; the module's block names the
    // module's competitors.
    MessageTestCompetitors competitors;

private:
    static constexpr uint32_t kSlot = UIFeedbackGroups::kSlots - 1;

    GameLogicModuleData& m_module;
    std::unique_ptr<UIManagers> m_ownBlock;
    UIRecordBuilder m_data;
    uint8_t* m_group = nullptr;
    uint8_t* m_list = nullptr;
    uint32_t m_count = 0;
    UIMessageFormatContext m_savedFormat;
};
