/*
 * Writes a JSON tree as one line of text, and answers the game's queries from public fields that a
 * test fills in beforehand. Two fields are written by the calls themselves, so a test can check
 * afterwards which location was asked for last and how often a race time was formatted.
 */
#pragma once
// What the rivalry data tests share: a compact text of a JSON tree (text ids as #id) to compare
// whole answers with, and a stand-in for the game the local answers read.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/text/fixed_wide_string.h"
#include "player/players/language_manager.h"
#include "player/save/json_document.h"
#include "ui/pages/vantix_local_components.h"

namespace vantix_test
{
// Calls itself for members and elements and keeps their stored order, so the same members in
// another order give a different text. An object with a = 1 and b = an array of text id 7 and true
// gives {"a":1,"b":[#7,true]}. Strings are written without escaping.
inline std::string Dump(const JsonValue* value)
{
    // A missing node gets its own marker, so it can't be mistaken for a JSON null node.
    if (value == nullptr)
        return "<none>";
    switch (value->kind)
    {
    case kJsonObject:
    {
        const auto* object = static_cast<const JsonObject*>(value);
        std::string out = "{";
        for (uint32_t i = 0; i < object->count; ++i)
            out += (i != 0 ? "," : "") + std::string("\"") + object->members[i].name + "\":" +
                   Dump(object->members[i].value);
        return out + "}";
    }
    case kJsonArray:
    {
        const auto* array = static_cast<const JsonArray*>(value);
        std::string out = "[";
        for (uint32_t i = 0; i < array->count; ++i)
            out += (i != 0 ? "," : "") + Dump(array->elements[i]);
        return out + "]";
    }
    case kJsonString: return "\"" + std::string(static_cast<const JsonString*>(value)->text) + "\"";
    case kJsonInteger: return std::to_string(static_cast<const JsonInteger*>(value)->value);
    case kJsonBool: return static_cast<const JsonBool*>(value)->value != 0 ? "true" : "false";
    case kJsonTextId: return "#" + std::to_string(static_cast<const JsonTextId*>(value)->textId);
    case kJsonNull: return "null";
    default: return "<kind " + std::to_string(value->kind) + ">";
    }
}

// Texts from a small table; race times as minutes, seconds and hundredths, cut by the output.
class Texts : public LanguageManager
{
public:
    void FormatRaceTime(FixedWideString& out, int64_t microseconds, bool) override
    {
        ++raceTimes;
        // Works in whole hundredths, so the rest is dropped, not rounded: 83456789 gives h = 8345,
        // which prints as 1:23.45 with the padding behind it.
        const int64_t h = microseconds / 10000;
        const std::string text = std::to_string(h / 6000) + ":" + (h / 100 % 60 < 10 ? "0" : "") +
                                 std::to_string(h / 100 % 60) + "." + (h % 100 < 10 ? "0" : "") + std::to_string(h % 100) +
                                 padding;
        out.AssignNarrow(text.c_str());
    }
    std::string padding;
    uint32_t raceTimes = 0;
    const char16_t* LookUpString(uint32_t id) override
    {
        // The returned pointer refers to the string in the table, so it is valid only until that
        // entry is changed or removed.
        auto it = table.find(id);
        return it != table.end() ? it->second.c_str() : nullptr;
    }
    std::map<uint32_t, std::u16string> table;
};

class Game : public VantixGameServices
{
public:
    const char16_t* GetLocalPlayerName() override { return hasPlayer ? playerName.c_str() : nullptr; }
    const char* GetLanguageName() override { return language.c_str(); }
    int32_t GetCareerRank(bool cop) override { return cop ? copRank : racerRank; }
    bool IsLocalCompetitorActiveCop() override { return activeCop; }
    const char16_t* GetLocalCompetitorName() override { return competitorName.c_str(); }
    uint32_t GetSpeedwallEvents(int32_t locationId, int32_t* events, uint32_t capacity) override
    {
        lastLocation = locationId;
        auto it = locations.find(locationId);
        // A location listed with an empty vector yields no events; only an unlisted one falls back
        // to defaultEvents.
        const std::vector<int32_t>& list = it != locations.end() ? it->second : defaultEvents;
        for (uint32_t i = 0; i < list.size() && i < capacity; ++i)
            events[i] = list[i];
        // Gives the full list size even when fewer were written: with 5 events and a capacity of
        // 3, three are stored and 5 is returned.
        return uint32_t(list.size());
    }
    // Only the key counts; the mapped number is not read, so an entry with 0 still marks a cop
    // event.
    bool IsCopEvent(int32_t eventId) override { return copEvents.count(eventId) != 0; }
    bool ReadEventResult(int32_t eventId, int64_t* time, int32_t* attempts) override
    {
        auto it = results.find(eventId);
        // Without a stored result both outputs keep the values the caller gave them.
        if (it == results.end())
            return false;
        *time = it->second.first;
        *attempts = it->second.second;
        return true;
    }
    DovBinding::ILocalisedTextSource* GetTexts() override { return &texts; }

    bool hasPlayer = true;
    std::u16string playerName = u"Dee";
    std::string language = "English";
    int32_t copRank = 0;
    int32_t racerRank = 0;
    bool activeCop = false;
    std::u16string competitorName = u"Dee";
    std::map<int32_t, std::vector<int32_t>> locations;
    std::vector<int32_t> defaultEvents;
    std::map<int32_t, int> copEvents;
    std::map<int32_t, std::pair<int64_t, int32_t>> results;
    int32_t lastLocation = -99;
    Texts texts;
};
} // namespace vantix_test
