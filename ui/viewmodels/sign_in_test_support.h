/*
 * Plays the game's part around the sign-in records, so that a test can drive them and look at what
 * they did. World fills a SignInServices with lambdas over its own members: the test sets texts,
 * settings, clock, today and signedIn beforehand, and reads the counters and menuMoves afterwards.
 * Its Read functions go through the binding layer instead, parsing a path against the same manager
 * and fetching the value with a reader. Items supplies list entries, and Day makes fixed dates.
 */
#pragma once
// The sign-in records' tests: a binding manager and a text heap over their own blocks, the
// services with a game clock, a date and a text table the test sets, and list items in memory.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/time/date_time.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/binding_test_fixture.h"
#include "resource/binding/typed_binding_readers.h"
#include "ui/viewmodels/sign_in_controls.h"

namespace sign_in_test
{
using namespace DovViewModels;

// Noon UTC of the given day.
inline DateTime Day(uint32_t year, uint32_t month, uint32_t day)
{
    // Days from 1970-01-01 by the civil calendar.
    const int32_t y = int32_t(year) - (month <= 2 ? 1 : 0);
    const int32_t era = y / 400;
    const int32_t yoe = y - era * 400;
    // March is month 0, and January and February close the year before, which puts the leap day
    // last. For 2024-03-15: y 2024, era 5, yoe 24, mp 0, doy 14, doe 8780, days 19797.
    const int32_t mp = int32_t(month) + (month > 2 ? -3 : 9);
    const int32_t doy = (153 * mp + 2) / 5 + int32_t(day) - 1;
    const int32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = int64_t(era) * 146097 + doe - 719468;
    DateTime d;
    // The seconds are cut to 32 unsigned bits, so only days from 1970 into early 2106 come out
    // right.
    d.SetUnixTime(uint32_t(days * 86400 + 12 * 3600));
    return d;
}

class Items final : public SignInListItems
{
public:
    Items() = default;
    Items(std::initializer_list<std::pair<const char*, uint32_t>> list)
    {
        for (const auto& item : list)
            items.push_back({item.first, item.second});
    }
    uint32_t Count() const override { return uint32_t(items.size()); }
    // Points into the stored string, so it holds only while items is unchanged. The index is not
    // checked.
    const char* Value(uint32_t i) const override { return items[i].first.c_str(); }
    uint32_t DisplayId(uint32_t i) const override { return items[i].second; }

    std::vector<std::pair<std::string, uint32_t>> items;
};

// Months "1" .. "12" with display ids 9001 .. 9012.
inline Items Months()
{
    Items m;
    for (uint32_t i = 1; i <= 12; ++i)
        m.items.push_back({std::to_string(i), 9000 + i});
    return m;
}

// Cuts each unit to one char, so it suits ASCII texts only; null gives an empty string.
inline std::string SignInNarrow(const char16_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += char(*text);
    return out;
}

struct World : BindingTest::Registry
{
    World()
    {
        // The lambdas below capture this, so the World must stay at its address for as long as
        // services is used.
        services.bindings = &manager;
        services.lookUpText = [this](uint32_t id) -> const char16_t* {
            auto it = texts.find(id);
            return it != texts.end() ? it->second.c_str() : nullptr;
        };
        // "<id>:" then name=value for each value, "#" marking the integer mark.
        services.format = [this](FixedWideString& out, uint32_t id, const SignInFormatValue* v, uint32_t n) {
            // A text id gets a "t" before it, which tells it from a number: id 12 with text ids
            // 9001 and 9002 named A and B gives "12:A=t9001,B=t9002".
            std::string text = std::to_string(id) + ":";
            for (uint32_t i = 0; i < n; ++i)
                text += std::string(i ? "," : "") + v[i].name + "=" +
                        (v[i].isText ? "t" + std::to_string(v[i].textId) : std::to_string(v[i].number)) +
                        (v[i].integerMark ? "#" : "");
            out.AssignNarrow(text.c_str());
            // Counted per call, so a test can see whether a text was formatted again.
            ++formats;
        };
        services.gameClockMicroseconds = [this] { return clock; };
        services.requestSave = [this] { ++saves; };
        services.serverSetting = [this](const char* name, int32_t* value) {
            // A name missing from settings answers false and leaves *value as the caller had it.
            auto it = settings.find(name);
            if (it == settings.end())
                return false;
            *value = it->second;
            return true;
        };
        services.isUserSignedIn = [this] { return signedIn; };
        services.selectMenuItem = [this](const char* menu, int32_t index) {
            menuMoves.push_back({menu, index});
            return true;
        };
        services.showWaitScreen = [this] { ++waitShown; };
        services.withdrawWaitScreen = [this] { ++waitWithdrawn; };
        // Reads today at each call; moving clock does not move the date.
        services.now = [this](DateTime& out) { out.SetFileTime(today.GetFileTime()); };
    }

    bool ReadBool(const char* text, bool* failed = nullptr)
    {
        DovBinding::BindingPath path;
        path.Parse(text, &manager);
        DovBinding::BoolBindingReader reader(&path, &manager);
        // Neither 0 nor 1: if the reader writes nothing, the result is true, so a test of a
        // failing path should look at failed.
        uint8_t out = 7;
        reader.Read(&out);
        if (failed != nullptr)
            *failed = reader.HasFailed();
        return out != 0;
    }
    int32_t ReadInt(const char* text)
    {
        DovBinding::BindingPath path;
        path.Parse(text, &manager);
        DovBinding::IntBindingReader reader(&path, &manager);
        // Marks a read that wrote nothing, as long as the test itself does not use -100.
        int32_t out = -100;
        reader.Read(&out);
        return out;
    }
    const FixedWideString* ReadWide(const char* text)
    {
        DovBinding::BindingPath path;
        path.Parse(text, &manager);
        DovBinding::WideTextBindingReader reader(&path, &manager);
        const FixedWideString* out = nullptr;
        reader.Read(&out);
        return out;
    }

    SignInServices services;
    std::map<uint32_t, std::u16string> texts;
    std::map<std::string, int32_t> settings;
    std::vector<std::pair<std::string, int32_t>> menuMoves;
    DateTime today = Day(2024, 3, 15);
    int64_t clock = 0;
    int32_t saves = 0;
    int32_t formats = 0;
    int32_t waitShown = 0;
    int32_t waitWithdrawn = 0;
    bool signedIn = false;
};
} // namespace sign_in_test
