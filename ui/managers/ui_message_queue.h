#pragma once
// The feedback message queues as game logic pushes into them today: each queue holds the
// messages it shows, in order, by handle; the manager finds a queue by name and a message
// definition's flag word by id. Least version, in memory only, for game logic's UI system until
// the game logic holds the UI managers block, whose own queues (ui_message_manager.h) then take
// its place: a message stays until it is removed. It lives in a namespace of its own so that
// its classes never share a symbol with the block's. Main thread only.
#include <cstdint>
#include <cstring>
#include <strings.h>
#include <initializer_list>

#include "core/text/crc.h"

namespace GameLogicFeedback
{
// One named parameter of a feedback message: a number shown with some decimals, or a text id.
struct UIMessageParameter
{
    enum Kind : uint32_t
    {
        kNumber = 0,
        kStringId = 1,
        kGamerTag = 2,
        kText = 3,
        kTime = 4,
        kInteger = 5,
    };
    static constexpr uint32_t kTextChars = 32;
    uint32_t nameHash = 0;
    uint32_t kind = kNumber;
    double number = 0.0;
    uint32_t decimals = 0;
    uint32_t textId = 0;
    // A gamer tag's competitor and flag; an integer's value and flag.
    int32_t competitor = -1;
    uint32_t flag = 0;
    int64_t time = 0;
    char16_t text[kTextChars + 1] = {};
};

// A competitor named by its gamer tag.
struct GamerTagMessageParameter
{
    static UIMessageParameter Set(const char* name, int32_t competitor, uint32_t flag)
    {
        UIMessageParameter p;
        p.nameHash = StringCrc32(name);
        p.kind = UIMessageParameter::kGamerTag;
        p.competitor = competitor;
        p.flag = flag;
        return p;
    }
};

// A text of up to 32 characters; a longer one is cut.
struct TextMessageParameter
{
    static UIMessageParameter Set(const char* name, const char16_t* text)
    {
        UIMessageParameter p;
        p.nameHash = StringCrc32(name);
        p.kind = UIMessageParameter::kText;
        for (uint32_t i = 0; text != nullptr && i < UIMessageParameter::kTextChars && text[i] != 0; ++i)
            p.text[i] = text[i];
        return p;
    }
};

// A time in microseconds.
struct TimeMessageParameter
{
    static UIMessageParameter Set(const char* name, int64_t microseconds)
    {
        UIMessageParameter p;
        p.nameHash = StringCrc32(name);
        p.kind = UIMessageParameter::kTime;
        p.time = microseconds;
        return p;
    }
};

// The number parameter: value shown with that many decimals.
struct NumberMessageParameter
{
    static UIMessageParameter Set(const char* name, double value, uint32_t decimals)
    {
        UIMessageParameter p;
        p.nameHash = StringCrc32(name);
        p.kind = UIMessageParameter::kNumber;
        p.number = value;
        p.decimals = decimals;
        return p;
    }
};

// The text-id parameter.
struct IntegerMessageParameter
{
    static UIMessageParameter Set(const char* name, int32_t value, uint32_t flag)
    {
        UIMessageParameter p;
        p.nameHash = StringCrc32(name);
        p.kind = UIMessageParameter::kInteger;
        p.number = double(value);
        p.flag = flag;
        return p;
    }
};

struct StringIdMessageParameter
{
    static UIMessageParameter Set(const char* name, uint32_t textId)
    {
        UIMessageParameter p;
        p.nameHash = StringCrc32(name);
        p.kind = UIMessageParameter::kStringId;
        p.textId = textId;
        return p;
    }
};

class UIMessageQueue
{
public:
    static constexpr uint32_t kCapacity = 8;
    static constexpr uint32_t kMostParameters = 4;
    static constexpr uint32_t kSenderChars = 16;
    // The listener record every message carries (the shared UI listener, 70 bytes).
    static constexpr uint32_t kListenerBytes = 70;

    struct Message
    {
        uint32_t handle = 0;
        uint32_t definition = 0;
        char sender[kSenderChars] = {};
        UIMessageParameter parameters[kMostParameters];
        uint32_t parameterCount = 0;
        uint8_t listener[kListenerBytes] = {};
    };

    explicit UIMessageQueue(const char* name = "") : m_name(name) {}

    const char* GetName() const { return m_name; }
    // The two size queries: equal when the queue is full.
    uint32_t GetMessageCount() const { return m_count; }
    uint32_t GetCapacity() const { return kCapacity; }
    bool IsFull() const { return m_count >= kCapacity; }
    // The handle of the message at that position, 0 past the end.
    uint32_t GetHandleAt(uint32_t position) const { return position < m_count ? m_messages[position].handle : 0; }
    const Message* GetMessageAt(uint32_t position) const { return position < m_count ? &m_messages[position] : nullptr; }
    // The position of the message, -1 when the queue does not hold it.
    int32_t IndexOf(uint32_t handle) const
    {
        for (uint32_t i = 0; handle != 0 && i < m_count; ++i)
            if (m_messages[i].handle == handle)
                return int32_t(i);
        return -1;
    }
    bool ContainsMessage(uint32_t handle) const { return IndexOf(handle) >= 0; }
    bool RemoveMessage(uint32_t handle)
    {
        const int32_t at = IndexOf(handle);
        if (at < 0)
            return false;
        for (uint32_t i = uint32_t(at); i + 1 < m_count; ++i)
            CopyMessage(m_messages[i], m_messages[i + 1]);
        --m_count;
        return true;
    }
    // Inserts the message at the position (past the end: at the end); false and handle 0 when
    // the queue is full. Parameters past the room are dropped.
    bool PushMessage(uint32_t& handle, uint32_t definition, const char* sender, const UIMessageParameter* parameters,
                     uint32_t parameterCount, uint32_t position, const void* listener)
    {
        handle = 0;
        if (IsFull())
            return false;
        if (position > m_count)
            position = m_count;
        for (uint32_t i = m_count; i > position; --i)
            CopyMessage(m_messages[i], m_messages[i - 1]);
        Message& m = m_messages[position];
        m = Message{};
        m.handle = handle = NextHandle();
        m.definition = definition;
        if (sender != nullptr)
            std::strncpy(m.sender, sender, kSenderChars - 1);
        m.parameterCount = parameterCount < kMostParameters ? parameterCount : kMostParameters;
        for (uint32_t i = 0; i < m.parameterCount; ++i)
            m.parameters[i] = parameters[i];
        if (listener != nullptr)
            std::memcpy(m.listener, listener, kListenerBytes);
        ++m_count;
        return true;
    }
    void Clear() { m_count = 0; }
    // The front or the last message released and removed; nothing on an empty queue.
    void DropOldest()
    {
        if (m_count > 0)
            RemoveMessage(m_messages[0].handle);
    }
    void DropNewest()
    {
        if (m_count > 0)
            --m_count;
    }
    // While set the queue shows no message.
    bool IsHidden() const { return m_hidden != 0; }
    void SetHidden(bool hidden) { m_hidden = hidden ? 1 : 0; }
    // A paused queue keeps its messages without showing them.
    uint8_t paused = 0;

private:
    static void CopyMessage(Message& to, const Message& from) { std::memcpy(&to, &from, sizeof to); }
    // Handles are never 0, and unique across the queues.
    static uint32_t NextHandle()
    {
        static uint32_t next = 0;
        if (++next == 0)
            ++next;
        return next;
    }

    const char* m_name;
    Message m_messages[kCapacity];
    uint32_t m_count = 0;
    uint8_t m_hidden = 0;
};

// The queues game logic pushes into, and the message definitions' flag words by id.
class UIMessageManager
{
public:
    static constexpr uint32_t kDefinitions = 32;

    // Null for a name no queue has; the names are matched without regard to case ("Hud" is the
    // "HUD" queue).
    UIMessageQueue* FindQueue(const char* name)
    {
        if (name == nullptr)
            return nullptr;
        for (UIMessageQueue* q : {&hud, &bounty, &online, &damage, &secondary, &roadRules, &transition, &notifications})
            if (strcasecmp(q->GetName(), name) == 0)
                return q;
        return nullptr;
    }
    // Whether any queue still holds the message.
    bool IsMessageQueued(uint32_t handle) const
    {
        for (const UIMessageQueue* q : {&hud, &bounty, &online, &roadRules, &transition, &notifications})
            if (q->ContainsMessage(handle))
                return true;
        return false;
    }
    // The definition's flag word; 0 for a definition that is not known.
    uint32_t GetDefinitionFlags(uint32_t definition) const
    {
        for (uint32_t i = 0; i < definitionCount; ++i)
            if (definitionIds[i] == definition)
                return definitionFlags[i];
        return 0;
    }
    void SetDefinitionFlags(uint32_t definition, uint32_t flags)
    {
        for (uint32_t i = 0; i < definitionCount; ++i)
            if (definitionIds[i] == definition)
            {
                definitionFlags[i] = flags;
                return;
            }
        if (definitionCount < kDefinitions)
        {
            definitionIds[definitionCount] = definition;
            definitionFlags[definitionCount++] = flags;
        }
    }

    UIMessageQueue hud{"HUD"};
    UIMessageQueue bounty{"Bounty"};
    // The online messages, the damage and secondary HUD queues, the road-rules feedback and the
    // screen transitions' messages.
    UIMessageQueue online{"Online"};
    UIMessageQueue damage{"DamageQueue"};
    UIMessageQueue secondary{"SecondaryQueue"};
    UIMessageQueue roadRules{"RoadRules"};
    UIMessageQueue transition{"Transition"};
    // The general feedback: the photos' progress among others.
    UIMessageQueue notifications{"Notifications"};
    // The game flow pauses the UI's messages as a whole.
    uint8_t messagesPaused = 0;
    uint32_t definitionIds[kDefinitions] = {};
    uint32_t definitionFlags[kDefinitions] = {};
    uint32_t definitionCount = 0;
};
} // namespace GameLogicFeedback

using GameLogicFeedback::GamerTagMessageParameter;
using GameLogicFeedback::IntegerMessageParameter;
using GameLogicFeedback::NumberMessageParameter;
using GameLogicFeedback::StringIdMessageParameter;
using GameLogicFeedback::TextMessageParameter;
using GameLogicFeedback::TimeMessageParameter;
using GameLogicFeedback::UIMessageManager;
using GameLogicFeedback::UIMessageParameter;
using GameLogicFeedback::UIMessageQueue;
