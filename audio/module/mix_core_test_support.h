/*
 * Stands in for the audio core in tests: no sound is made, and calls land in public vectors and
 * counters that a test reads directly or through the filters by voice and plug-in. Replies come
 * from fields the test sets beforehand, such as failCreateAfter, readBackByTag and answer. The
 * base class's GetConnector and SetSendDestination run unchanged on top of GetDefaults and
 * OnEvent, so their calls appear among the events. Voices are told apart by pointer, which is why
 * they stay allocated until the core itself is destroyed.
 */
#pragma once
// A core that records what the mixing graph asks of it: voices with their chains, events with
// their values, attribute changes and parameter commands, in call order.
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "audio/module/mix_core.h"

struct CoreVoice
{
    std::vector<CorePlugInEntry> chain;
    // One list per chain entry, holding copies of the initialisation values, so a test can check
    // them after the caller's arrays are gone.
    std::vector<std::vector<AttributeValue>> initial;
    uint8_t priority = 0;
    std::string name;
    // Set instead of freeing the voice, so its chain and name can still be checked afterwards.
    bool destroyed = false;
    // One connector word per plug-in: what event 0 hands out.
    std::vector<uint32_t> connectors;
};

class RecordingCore : public MixCore
{
public:
    struct Event
    {
        CoreVoice* voice;
        uint32_t plugIn;
        uint32_t event;
        // The whole list as the caller sent it, before any reply is written into it.
        AttributeValue values[kMaxGroupValues];
    };
    struct Attribute
    {
        CoreVoice* voice;
        uint32_t plugIn;
        uint32_t index;
        float value;
    };
    struct Command
    {
        CoreVoice* voice;
        uint32_t plugIn;
        CoreCommand command;
        std::vector<float> values;
    };

    ~RecordingCore() override
    {
        // Covers voices already passed to DestroyVoice too, since that call frees nothing.
        for (CoreVoice* v : voices)
            delete v;
    }

    void Lock() override { ++locks; log.push_back("lock"); }
    void Unlock() override { ++unlocks; log.push_back("unlock"); }
    void SetLoadBudget(float percent) override { loadBudget = percent; }
    void SetPlatformWindow(const void* w) override { window = w; }
    void RegisterDescriptor(uint32_t tag) override { registered.push_back(tag); }
    bool HasDescriptor(uint32_t tag) const override
    {
        for (uint32_t t : registered)
            if (t == tag)
                return true;
        return false;
    }
    // Keeps how many descriptors were registered before this call, which lets a test check the
    // order of the two steps.
    void RegisterSampleReaderFactories() override { factoriesAfter = uint32_t(registered.size()); }
    uint32_t GetInitialDefaults(uint32_t tag, AttributeValue* out) override
    {
        // The two counts differ so that a caller has to use the returned count: RIR1 gets 100, 101
        // and 102, other tags get 100 and 101.
        const uint32_t n = tag == PlugInId("RIR1") ? 3 : 2;
        for (uint32_t i = 0; i < n; ++i)
            out[i] = AttributeValue::FromFloat(100.0f + float(i));
        return n;
    }
    CoreVoice* CreateVoice(const CorePlugInEntry* list, uint32_t count, uint8_t priority) override
    {
        // A positive count is the number of voices still allowed: 2 lets two through, then every
        // later call returns null because the count stays at 0. A negative count never runs out.
        if (failCreateAfter == 0)
            return nullptr;
        if (failCreateAfter > 0)
            --failCreateAfter;
        CoreVoice* v = new CoreVoice;
        v->priority = priority;
        for (uint32_t i = 0; i < count; ++i)
        {
            v->chain.push_back(list[i]);
            // Copies the range from the pointer, so an entry with null initial values must carry a
            // count of 0, which gives an empty list.
            v->initial.emplace_back(list[i].initialValues, list[i].initialValues + list[i].initialCount);
            // The caller's array may not outlive this call, so the stored entry drops its pointer;
            // initial holds the values.
            v->chain.back().initialValues = nullptr;
            // The counter runs on across voices, so no two plug-ins of one core share a connector
            // word.
            v->connectors.push_back(nextConnector++);
        }
        voices.push_back(v);
        return v;
    }
    void SetVoiceName(CoreVoice* v, const char* name) override { v->name = name; }
    void DestroyVoice(CoreVoice* v) override
    {
        v->destroyed = true;
        ++destroyed;
        // Equal counts mean that each Lock so far has had its Unlock, so the lock is not held now.
        if (locks == unlocks)
            ++destroyedUnlocked;
    }
    uint32_t GetDefaults(CoreVoice*, uint32_t, uint32_t group, AttributeValue* out) override
    {
        // Recognisable defaults: group g gives 10g + i.
        for (uint32_t i = 0; i < 3; ++i)
            out[i] = AttributeValue::FromFloat(float(group * 10 + i));
        // Slots past the third are left as the caller set them. A SetSendDestination call is thus
        // recorded as the target pointer, 21, 22 and the caller's initial values.
        return 3;
    }
    void OnEvent(CoreVoice* v, uint32_t plugIn, uint32_t event, AttributeValue* values) override
    {
        Event e{v, plugIn, event, {}};
        // Reads all kMaxGroupValues slots, so callers must pass a full-size list even for an event
        // with few values.
        std::memcpy(e.values, values, sizeof e.values);
        events.push_back(e);
        // A set answer replaces the built-in connector reply altogether, so it must also handle
        // event 0 if the test needs connectors.
        if (answer)
            answer(v, plugIn, event, values);
        else if (event == 0 && v != nullptr && plugIn < v->connectors.size())
            values[0] = AttributeValue::FromPointer(ConnectorOf(v, plugIn));
    }
    void SetAttribute(CoreVoice* v, uint32_t plugIn, uint32_t index, float value) override
    {
        attributes.push_back({v, plugIn, index, value});
    }
    float GetAttribute(CoreVoice* v, uint32_t plugIn, uint32_t index) override
    {
        // The tag's list is tried first and settles the result, with 0 for an index past its end.
        // Without one, a nonzero index on plug-in 0 reads playerReadBack, and everything else
        // reads dacMode.
        if (v != nullptr && plugIn < v->chain.size())
            if (auto it = readBackByTag.find(v->chain[plugIn].tag); it != readBackByTag.end())
                return index < it->second.size() ? it->second[index] : 0.0f;
        return plugIn == 0 && index != 0 ? playerReadBack[index - 1] : dacMode;
    }
    void PostCommand(CoreVoice* v, uint32_t plugIn, CoreCommand command, const float* values, uint32_t n) override
    {
        // Copies the values, since the caller's array may be a temporary.
        commands.push_back({v, plugIn, command, std::vector<float>(values, values + n)});
    }
    void SetPan2DSpeakerAngles(float front, float rear, float farRear) override
    {
        angles[0] = front;
        angles[1] = rear;
        angles[2] = farRear;
    }
    void SetMasterSubmix(CoreVoice* v, uint32_t plugIn) override
    {
        masterVoice = v;
        masterPlugIn = plugIn;
    }
    CoreVoice* GetMasterSubmixVoice() const override { return masterVoice; }
    uint32_t GetMasterSubmixPlugIn() const override { return masterPlugIn; }
    uint32_t ExecutedBatchCount() const override { return batches; }
    uint32_t CommandWriteOffset() const override { return writeOffset; }

    // A low address that stands for a plug-in's connector (never dereferenced).
    static void* ConnectorOf(const CoreVoice* v, uint32_t plugIn)
    {
        // The factor 16 keeps the made-up addresses distinct and 16-byte aligned: the first word,
        // 0x100, becomes 0x1000 and the next 0x1010.
        return reinterpret_cast<void*>(uintptr_t(v->connectors[plugIn]) * 16);
    }
    // The events sent to one plug-in, in order.
    std::vector<Event> EventsTo(const CoreVoice* v, uint32_t plugIn) const
    {
        std::vector<Event> out;
        for (const Event& e : events)
            if (e.voice == v && e.plugIn == plugIn)
                out.push_back(e);
        return out;
    }
    std::vector<Command> CommandsTo(const CoreVoice* v, uint32_t plugIn) const
    {
        std::vector<Command> out;
        for (const Command& c : commands)
            if (c.voice == v && c.plugIn == plugIn)
                out.push_back(c);
        return out;
    }
    std::vector<Attribute> AttributesTo(const CoreVoice* v, uint32_t plugIn) const
    {
        std::vector<Attribute> out;
        for (const Attribute& a : attributes)
            if (a.voice == v && a.plugIn == plugIn)
                out.push_back(a);
        return out;
    }
    // Where a Send was last pointed; null when never or when disconnected.
    void* DestinationOf(const CoreVoice* v, uint32_t plugIn, bool* found = nullptr) const
    {
        void* out = nullptr;
        bool any = false;
        // Runs through to the end without stopping, so the latest event 2 wins.
        for (const Event& e : events)
            if (e.voice == v && e.plugIn == plugIn && e.event == 2)
            {
                out = e.values[0].AsPointer();
                any = true;
            }
        // Tells the two null results apart: true after a disconnect, false when no destination was
        // ever recorded.
        if (found != nullptr)
            *found = any;
        return out;
    }
    void ClearRecords()
    {
        // Voices, log and counters stay, so voice pointers remain valid, but DestinationOf forgets
        // destinations set before the clear.
        events.clear();
        attributes.clear();
        commands.clear();
    }

    std::vector<CoreVoice*> voices;
    std::vector<uint32_t> registered;
    std::vector<Event> events;
    std::vector<Attribute> attributes;
    std::vector<Command> commands;
    // Receives entries from Lock and Unlock alone; the other calls have their own records.
    std::vector<std::string> log;
    uint32_t factoriesAfter = 0;
    uint32_t locks = 0;
    uint32_t unlocks = 0;
    uint32_t destroyed = 0;
    uint32_t destroyedUnlocked = 0; // voices destroyed while the lock was not held
    // Nothing in this class advances it; a test raises it to make HasRunBatchAfter true for an
    // earlier stamp.
    uint32_t batches = 0;
    uint32_t writeOffset = 0;
    uint32_t nextConnector = 0x100;
    int32_t failCreateAfter = -1;
    float loadBudget = 0.0f;
    float dacMode = 2.0f;
    // Attributes 1 and 2 of a chain's first plug-in.
    float playerReadBack[2] = {0.0f, 0.0f};
    // The attributes a plug-in type reads back, by its tag (before the two above).
    std::map<uint32_t, std::vector<float>> readBackByTag;
    // Answers events as the plug-in would (out values written into the list).
    std::function<void(CoreVoice*, uint32_t, uint32_t, AttributeValue*)> answer;
    float angles[3] = {};
    const void* window = nullptr;
    CoreVoice* masterVoice = nullptr;
    uint32_t masterPlugIn = 0;
};
