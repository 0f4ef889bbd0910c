/*
 * Stands in for the host with in-memory tables, so a view model can be driven without the real
 * managers. A test fills the public fields, passes the object as an OptionsHost, then reads back
 * the lists, counters and last values that the calls left behind. Some calls feed later queries: a
 * written setting, a rebuilt play order or a started sequence shows up in the next matching read.
 * The inherited plain links stay null until the test assigns them. Two helpers widen text into the
 * UTF-16 buffers, and Narrow turns results back into a form that is easy to compare.
 */
#pragma once
// A host for the options view models' tests: every query answers from fields the test sets and
// every change is recorded.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ui/viewmodels/options_host.h"

namespace options_test
{
// Index lookups outside a list answer 0 for the display string, so give items non-zero ids where a
// test must tell the two apart.
struct ListItem
{
    std::string value;
    uint32_t displayString;
};

class FakeHost final : public DovViewModels::OptionsHost
{
public:
    // Texts are "#<id>" so that a test sees which id was looked up.
    const char16_t* GetText(uint32_t id) override
    {
        // Set missingTexts to take the caller's path for an id without text; it affects GetText
        // alone, and FormatTwo still succeeds.
        if (missingTexts)
            return nullptr;
        std::string t = "#" + std::to_string(id);
        // The string lives in the map because the caller receives a bare pointer. Map nodes do not
        // move, so looking up other ids leaves earlier pointers valid.
        std::u16string& held = texts[id];
        held.assign(t.begin(), t.end());
        return held.c_str();
    }
    bool FormatTwo(uint32_t id, const char* first, int32_t a, const char* second, int32_t b, char16_t* out,
                   uint32_t capacity) override
    {
        char text[96];
        // The result spells out the arguments instead of a real sentence: id 7 with "a", 1, "b", 2
        // gives "7:a=1,b=2". Anything past 95 characters is cut here, before the caller's capacity
        // applies.
        std::snprintf(text, sizeof text, "%u:%s=%d,%s=%d", id, first, a, second, b);
        Widen(text, out, capacity);
        return true;
    }
    bool FormatNumber(int32_t value, char16_t* out, uint32_t capacity) override
    {
        Widen(std::to_string(value).c_str(), out, capacity);
        return true;
    }
    bool HasProfile() override { return profile; }
    // Reading an unset id yields 0 and also inserts it, so the presence of a key in settings does
    // not prove a write; check settingWrites for that.
    int8_t GetSetting(uint32_t id) override { return settings[id]; }
    void SetSetting(uint32_t id, int8_t value) override
    {
        settings[id] = value;
        // Appended even when the value is unchanged, so repeated writes and their order can be
        // checked.
        settingWrites.push_back({id, value});
    }
    void RequestSave() override { ++saveRequests; }
    // Presence of the key decides, not the mapped bool: an entry set to false still counts as
    // seen. The unlocked and unlockedFor tables work the same way.
    bool HasSeenTrainingSequence(uint32_t n) override { return seenTraining.count(n) != 0; }
    void SetLayoutScreenScale(float factor) override { screenScales.push_back(factor); }
    bool SongsShuffled() override { return shuffled; }
    void SetSongVolume(float volume, uint8_t enabled) override
    {
        songVolume = volume;
        musicEnabled = enabled;
    }
    void RebuildPlayOrder(bool shuffle) override
    {
        // Updates what SongsShuffled reports next, so a view model that reads it back sees the new
        // order.
        shuffled = shuffle;
        ++playOrderRebuilds;
    }
    // The mask keeps the index inside the two-element array; 2 would land on switch 0.
    bool GetInterfaceSwitch(uint32_t which) override { return interfaceSwitch[which & 1]; }
    void SetInterfaceSwitch(uint32_t which, bool on) override { interfaceSwitch[which & 1] = on; }
    bool AllowsFirstInterfaceSwitch() override { return allowFirstSwitch; }
    bool UiDataLoaded() override { return uiDataLoaded; }
    bool HasList(uint32_t key) override { return lists.count(key) != 0; }
    // HasList is tested first because indexing the map with an unknown key would insert an empty
    // list, and HasList would then be true.
    uint32_t ListItemCount(uint32_t key) override { return HasList(key) ? uint32_t(lists[key].size()) : 0; }
    const char* ListItemValue(uint32_t key, uint32_t i) override
    {
        // An item with an empty value gives an empty string, not null; null comes only from an
        // unknown key or an index past the end.
        return i < ListItemCount(key) ? lists[key][i].value.c_str() : nullptr;
    }
    uint32_t ListItemDisplayString(uint32_t key, uint32_t i) override
    {
        return i < ListItemCount(key) ? lists[key][i].displayString : 0;
    }
    uint32_t StartExtrasSequence(uint32_t id) override
    {
        startedSequences.push_back(id);
        // Handles count up from 101 and are not reused. One slot is modelled: a second start gives
        // 102 and makes 101 read as no longer running.
        runningHandle = nextHandle++;
        return runningHandle;
    }
    bool IsExtrasSequenceRunning(uint32_t handle) override { return handle != 0 && handle == runningHandle; }
    void StopExtrasSequence(uint32_t handle) override
    {
        // A stale handle is ignored, so stopping 101 after 102 has started leaves 102 running.
        if (handle == runningHandle)
            runningHandle = 0;
    }
    void SetWeaponPresentation(uint32_t asset) override { weaponPresentation.push_back(asset); }
    const void* FindIcon(const char* name) override
    {
        auto found = icons.find(name);
        return found != icons.end() ? found->second : nullptr;
    }
    bool EvaluateBool(const char* path, bool* value) override
    {
        auto found = boolPaths.find(path);
        if (found == boolPaths.end())
            return false;
        *value = found->second;
        return true;
    }
    bool EvaluateInt(const char* path, int32_t* value) override
    {
        auto found = intPaths.find(path);
        if (found == intPaths.end())
            return false;
        *value = found->second;
        return true;
    }
    bool IsRumbleSuppressed(uint32_t reason) override { return reason < 6 && suppressed[reason]; }
    void SetRumbleSuppressed(uint8_t flag, uint32_t reason) override
    {
        if (reason < 6)
            suppressed[reason] = flag != 0;
    }
    bool GetForceFeedback() override { return forceFeedback; }
    void SetForceFeedback(uint8_t flag) override { forceFeedback = flag != 0; }
    uint32_t EnumerateWebcams(DovViewModels::WebcamRecord* records, uint32_t capacity) override
    {
        ++webcamEnumerations;
        uint32_t n = 0;
        for (; n < webcams.size() && n < capacity; ++n)
        {
            WidenU(webcams[n].first, records[n].shownName);
            WidenU(webcams[n].second, records[n].deviceName);
        }
        return n;
    }
    uint32_t GetUnlockValue(uint32_t asset) override { return unlockValues[asset]; }
    uint32_t GetUnlockBounty(uint32_t asset) override { return unlockBounties[asset]; }
    bool IsUnlocked(uint32_t n) override { return unlocked.count(n) != 0; }
    bool MatchesCareer(uint32_t asset, DovViewModels::Career career) override
    {
        // Uses find because indexing would create a zero entry, which is Career::Cop, and an
        // unlisted asset would then match that career.
        auto found = careers.find(asset);
        return found != careers.end() && found->second == career;
    }
    bool IsUnlockedFor(uint32_t asset, DovViewModels::Career career) override
    {
        return unlockedFor.count({asset, uint32_t(career)}) != 0;
    }
    uint32_t SkuRegion() override { return region; }
    bool HasServerSettings() override { return serverSettingsArrived; }
    const char* ServerSetting(const char* name) override
    {
        auto found = serverSettings.find(name);
        // Entries are hidden while serverSettingsArrived is false, so a test can fill the table
        // first and let the settings arrive later.
        return serverSettingsArrived && found != serverSettings.end() ? found->second.c_str() : nullptr;
    }
    void ClearRememberedAccount() override { ++accountsCleared; }

    // Capacity counts the terminator and must be at least 1: "12345" into 4 gives "123".
    static void Widen(const char* text, char16_t* out, uint32_t capacity)
    {
        uint32_t i = 0;
        for (; text[i] != 0 && i + 1 < capacity; ++i)
            out[i] = char16_t(uint8_t(text[i]));
        out[i] = 0;
    }
    // Copies the terminator too and takes no capacity, so the text must fit the destination: at
    // most 259 characters for a WebcamRecord field.
    static void WidenU(const std::u16string& text, char16_t* out)
    {
        std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    }

    bool missingTexts = false;
    std::map<uint32_t, std::u16string> texts;
    bool profile = true;
    std::map<uint32_t, int8_t> settings;
    std::vector<std::pair<uint32_t, int8_t>> settingWrites;
    int saveRequests = 0;
    std::map<uint32_t, bool> seenTraining;
    std::vector<float> screenScales;
    bool shuffled = false;
    float songVolume = -1.0f;
    // Wider than the uint8_t it receives, so -1 can mean that SetSongVolume has not been called.
    int musicEnabled = -1;
    int playOrderRebuilds = 0;
    bool interfaceSwitch[2] = {false, false};
    bool allowFirstSwitch = true;
    bool uiDataLoaded = true;
    std::map<uint32_t, std::vector<ListItem>> lists;
    std::vector<uint32_t> startedSequences;
    uint32_t nextHandle = 101;
    uint32_t runningHandle = 0;
    std::vector<uint32_t> weaponPresentation;
    std::map<std::string, const void*> icons;
    std::map<std::string, bool> boolPaths;
    std::map<std::string, int32_t> intPaths;
    bool suppressed[6] = {};
    bool forceFeedback = false;
    std::vector<std::pair<std::u16string, std::u16string>> webcams;
    int webcamEnumerations = 0;
    std::map<uint32_t, uint32_t> unlockValues;
    std::map<uint32_t, uint32_t> unlockBounties;
    std::map<uint32_t, bool> unlocked;
    std::map<uint32_t, DovViewModels::Career> careers;
    std::map<std::pair<uint32_t, uint32_t>, bool> unlockedFor;
    uint32_t region = 1;
    bool serverSettingsArrived = true;
    std::map<std::string, std::string> serverSettings;
    int accountsCleared = 0;
};

// Keeps the low byte of each character, so it suits ASCII results such as "#12". Null gives an
// empty string, the same as empty text.
inline std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(char(*text));
    return out;
}
} // namespace options_test
