#pragma once
// What the options area reads and changes outside itself. The game-logic module gives the view
// models one host: plain links to the records they post into, and the queries of the modules
// and managers above them, reached through the module that owns them.
#include <cstdint>

class ConfigFile;
class ModuleCommandBuffer;
class MemoryHeap;
struct GameClock;
struct NetworkModuleState;
struct NetworkModuleInput;

namespace DovViewModels
{
// A capture device as the peripherals list it: the name shown to the player and the name the
// settings file keeps.
struct WebcamRecord
{
    static constexpr uint32_t kTextChars = 260;
    char16_t shownName[kTextChars];
    char16_t deviceName[kTextChars];
};
static_assert(sizeof(WebcamRecord) == 1040);

// The career an equipment asset belongs to.
enum class Career : uint32_t
{
    Cop = 0,
    Racer = 1,
};

class OptionsHost
{
public:
    // --- the language manager ---
    // The localised text of an id, or null.
    virtual const char16_t* GetText(uint32_t textId) = 0;
    // The text of the id with its "{first}" and "{second}" parameters filled in, into out (cut to
    // capacity - 1 characters, terminated); false, with out empty, when the id has no text.
    virtual bool FormatTwo(uint32_t textId, const char* first, int32_t firstValue, const char* second,
                           int32_t secondValue, char16_t* out, uint32_t capacity) = 0;
    // A whole number as the language writes it.
    virtual bool FormatNumber(int32_t value, char16_t* out, uint32_t capacity) = 0;

    // --- the profile ---
    virtual bool HasProfile() = 0;
    virtual int8_t GetSetting(uint32_t id) = 0;
    virtual void SetSetting(uint32_t id, int8_t value) = 0;
    virtual void RequestSave() = 0;
    virtual bool HasSeenTrainingSequence(uint32_t number) = 0;

    // --- the UI managers ---
    virtual void SetLayoutScreenScale(float factor) = 0;
    virtual bool SongsShuffled() = 0;
    virtual void SetSongVolume(float volume, uint8_t musicEnabled) = 0;
    virtual void RebuildPlayOrder(bool shuffled) = 0;
    // The UI configuration's two interface switches (0 and 1) and whether the first is offered.
    virtual bool GetInterfaceSwitch(uint32_t which) = 0;
    virtual void SetInterfaceSwitch(uint32_t which, bool on) = 0;
    virtual bool AllowsFirstInterfaceSwitch() = 0;
    // The UI configuration data: whether it is loaded, and the list entries of a key.
    virtual bool UiDataLoaded() = 0;
    virtual bool HasList(uint32_t listKey) = 0;
    virtual uint32_t ListItemCount(uint32_t listKey) = 0;
    // The item's "Value" text (null when none) and its "DisplayString" text id.
    virtual const char* ListItemValue(uint32_t listKey, uint32_t index) = 0;
    virtual uint32_t ListItemDisplayString(uint32_t listKey, uint32_t index) = 0;
    // The extras sequence slot of the game-logic module.
    virtual uint32_t StartExtrasSequence(uint32_t sequenceId) = 0;
    virtual bool IsExtrasSequenceRunning(uint32_t handle) = 0;
    // When the slot runs that handle: the empty handle and state 0.
    virtual void StopExtrasSequence(uint32_t handle) = 0;
    virtual void SetWeaponPresentation(uint32_t asset) = 0;

    // The UI's named icon of that name (a texture), null when the icon list is not loaded or has
    // no such name.
    virtual const void* FindIcon(const char* name) = 0;

    // --- the binding manager: a path's value; false when the path gives none ---
    virtual bool EvaluateBool(const char* path, bool* value) = 0;
    virtual bool EvaluateInt(const char* path, int32_t* value) = 0;

    // --- the UI rumble requests: suppression by reason, and the force-feedback switch, which the
    // rumble manager also posts to the peripherals as their command 8 ---
    virtual bool IsRumbleSuppressed(uint32_t reason) = 0;
    virtual void SetRumbleSuppressed(uint8_t flag, uint32_t reason) = 0;
    virtual bool GetForceFeedback() = 0;
    virtual void SetForceFeedback(uint8_t flag) = 0;

    // --- the peripherals: the connected capture devices, at most capacity ---
    virtual uint32_t EnumerateWebcams(WebcamRecord* records, uint32_t capacity) = 0;

    // --- unlocks ---
    virtual uint32_t GetUnlockValue(uint32_t asset) = 0;
    virtual uint32_t GetUnlockBounty(uint32_t asset) = 0;
    virtual bool IsUnlocked(uint32_t number) = 0;
    virtual bool MatchesCareer(uint32_t asset, Career career) = 0;
    virtual bool IsUnlockedFor(uint32_t asset, Career career) = 0;

    // --- the system and network modules ---
    // 1 "NA", 2 "EU1", 3 "EU2", 4 "JP", 5 "TW".
    virtual uint32_t SkuRegion() = 0;
    // A server setting's text; null when the server settings have not arrived or lack the name.
    virtual bool HasServerSettings() = 0;
    virtual const char* ServerSetting(const char* name) = 0;

    // --- the sign-in screens ---
    virtual void ClearRememberedAccount() = 0;

    // Plain links, null when absent.
    ConfigFile* config = nullptr;
    ModuleCommandBuffer* audioInbox = nullptr; // group posts are made under its posting bit
    ModuleCommandBuffer* peripheralsInbox = nullptr;
    MemoryHeap* resourceHeap = nullptr;
    const GameClock* gameClock = nullptr;
    const NetworkModuleState* network = nullptr;
    NetworkModuleInput* networkInput = nullptr;

protected:
    ~OptionsHost() = default;
};
} // namespace DovViewModels
