#pragma once
// The UI managers block as the game-logic module drives it: built in the module's own bytes at
// the module's construction and initialised with the module's binding manager, prepared every
// frame of the load with the memory map's UI allocators, compacted and rebuilt early in every
// frame and updated at its end with what it reads of the other modules, stepped down and
// released with the module. The block's own header stays out of the module's sources: the
// module reaches it through these calls. Main thread only.
#include <cstdint>

#include "core/math/vector.h"

namespace DovBinding
{
class BindingManager;
}
class UIManagers;
class UIMessageManager;
class UIMessageSequenceManager;
class UISoundRequestManager;
class UISongServices;

// What the block is built with: the module's bytes for it (16-aligned) and their size, the
// module (the block's game logic), its binding manager and the UI options' metric byte.
struct UIBlockOwner
{
    void* bytes = nullptr;
    uint32_t size = 0;
    void* gameLogic = nullptr;
    DovBinding::BindingManager* bindings = nullptr;
    const uint8_t* metricUnits = nullptr;
    // What the music asks of the module: a profile setting stored, a played song reported.
    void (*setProfileSetting)(void* gameLogic, uint32_t slot, int32_t value) = nullptr;
    void (*reportPlayedSong)(void* gameLogic, const uint8_t* song, float seconds) = nullptr;
};

// Builds the block and what it keeps beside it (its language and memory) in the bytes and
// initialises it; returns the block. destroy is what takes it down again. Bytes too few for the
// block (UIBlockBytes) end the program: no build of the game runs without its UI.
UIManagers* ConstructUIBlock(const UIBlockOwner& owner, void (**destroy)(void* bytes));
// The block's prepare with its memory (taken once from the memory map's UI allocators, else
// memory of its own); false while it is not ready.
bool PrepareUIBlock(UIManagers* block, uint32_t gameLogicState);
void CompactUIBlock(UIManagers* block);
// The frame's update with what the block reads of the system, graphics, UI, audio and
// peripherals modules.
void UpdateUIBlock(UIManagers* block, uint32_t gameLogicState);
// The UI module's video words the block's video request follows (its movie state, its
// finished flag, its current requester; each may be null), set by the game that owns the module.
struct UIVideoWords
{
    const uint32_t* state = nullptr;
    const uint8_t* finished = nullptr;
    const void* const* requester = nullptr;
};
void SetUIVideoWords(const UIVideoWords& words);
bool ShutdownUIBlockStep(UIManagers* block);
void ReleaseUIBlock(UIManagers* block);
// The block's loading screens by reason (0 to 15; the block ignores any other). Each call does
// nothing, or answers false or 0, without a block.
void ShowUILoadingScreen(UIManagers* block, uint32_t reason);
// The reason's loading screen shows that layout.
void ShowUILoadingLayout(UIManagers* block, uint32_t reason, uint32_t layout);
void ClearUILoadingReason(UIManagers* block, uint32_t reason);
bool IsUILoadingReasonRaised(const UIManagers* block, uint32_t reason);
// The raised reasons as bits.
uint32_t GetUILoadingReasons(const UIManagers* block);
// The loading layout is shown (built).
bool IsUILoadingLayoutShown(const UIManagers* block);
// What a load waits for after raising the reason: the layout drawn for it is shown, or the
// configuration has none to draw for it (a world without UI layouts shows no loading screen).
bool IsUILoadingScreenUp(const UIManagers* block, uint32_t reason);

// Game audio is muted while any of the three reasons is on (counted per reason); controller
// rumble is suppressed while any of the six reasons' flags is set.
void SetUISoundMuted(UIManagers* block, bool on, uint32_t reason);
bool IsUISoundMuted(const UIManagers* block);
void SetUIRumbleSuppressed(UIManagers* block, bool on, uint32_t reason);
bool IsUIRumbleSuppressed(const UIManagers* block);
// That one reason's flag; false past the six.
bool IsUIRumbleSuppressedFor(const UIManagers* block, uint32_t reason);

// The UI configuration's colour number of the name; -1 without a block or for a name it lacks.
int32_t FindUIColourNumber(const UIManagers* block, const char* name);
// The current language's text of the id; null without a block, while no texts are loaded or for an
// id the language lacks.
const char16_t* FindUIText(UIManagers* block, uint32_t id);
// The block's UI sound requests (the ambience and speed sounds play through them): a request's
// handle, 0x7fffffff without a block or when it is refused. Without a block the others do
// nothing or answer false.
int32_t RequestUISound(UIManagers* block, const char* requester, uint64_t soundId, uint32_t category, uint32_t word6,
                       uint64_t owner, float volume, int32_t word11, uint8_t flag);
void StopUISound(UIManagers* block, int32_t handle);
void SetUISoundVolume(UIManagers* block, int32_t handle, float volume);
bool IsUISoundInQueue(const UIManagers* block, int32_t handle);
bool IsUISoundPlaying(const UIManagers* block, int32_t handle);
// The block's feedback message queues; null without a block.
UIMessageManager* GetUIMessageManager(UIManagers* block);
// The block's feedback message sequences (five slots); null without a block.
UIMessageSequenceManager* GetUIMessageSequenceManager(UIManagers* block);
// The block's UI sound requests (speech, the HUD, weapons and nitrous play through them); null
// without a block.
UISoundRequestManager* GetUISoundRequestManager(UIManagers* block);
// Moves a positional request's voice to the point (an unturned transform there).
void MoveUISound(UISoundRequestManager& sounds, int32_t handle, const KoMathVPU::Vector4& where);
// The "Notifications" message that the named player left the online game, unless that queue is
// full.
void NotifyPlayerLeft(UIManagers* block, const char16_t* name);

// The music's services the module gives the block.
UISongServices* GetUISongServices(UIManagers* block);

// The block's lifecycle word (1 built or shut down, 3 ready, 10 updated, 0 released).
uint32_t GetUIBlockState(const UIManagers* block);
// The bytes the block and its language and memory records take.
uint32_t UIBlockBytes();
