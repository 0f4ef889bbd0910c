#pragma once
// The save-game block: game logic's owner of the player's profile. It holds the profile database
// in an arena of its own, the SaveGameInterface on it, the profile file storage with its two
// request records and the payload buffer that carries the profile, the profile picture block and
// the remembered sign-in account to and from the file. Its per-frame save cycle loads the profile
// once a local player is there, and afterwards saves it whenever something asks and something
// changed. Main thread only; the storage's threads touch only the request records and the buffer.
#include <cstdint>
#include <functional>

#include "player/save/profile_picture_store.h"
#include "player/save/profile_database.h"
#include "player/save/profile_storage.h"
#include "core/memory/linear_arena.h"

namespace DovBinding
{
class ILocalisedTextSource;
}

// What the block needs of the sign-in screen's view model: the remembered account (the login's
// token and the account's identifiers), its changed flag and the remember-me option.
class RememberedAccountHolder
{
public:
    static constexpr uint32_t kBlockBytes = 1040;
    // The remembered account into out (all zeros when none).
    virtual void CopyRememberedAccount(uint8_t out[kBlockBytes]) const = 0;
    virtual bool HasChangedAccount() const = 0;
    virtual void ClearChangedAccount() = 0;
    // Keeps the block only while remember-me is on; with deferSave set no save is asked for and
    // the changed flag is cleared.
    virtual void SetRememberedAccount(const uint8_t block[kBlockBytes], bool deferSave) = 0;

protected:
    ~RememberedAccountHolder() = default;
};

class SaveGameBlock;

// The page runner of the UI's pages, as the block drives it: built with the block, started as
// game logic prepares, updated first in every frame, stopped as game logic shuts down and reset
// at its release. The UI, a library above this one, installs it before Init; without one the
// block runs no pages.
class SaveGamePageRunner
{
public:
    // False when the runner's session memory cannot be had.
    virtual bool Init() = 0;
    virtual void Start() = 0;
    virtual void Update(float frameSeconds) = 0;
    virtual void Stop() = 0;
    virtual void Reset() = 0;

protected:
    ~SaveGamePageRunner() = default;
};

// The remembered account's region of the payload: the account sealed under the user's key (the
// token without its zero fill, then the 16 bytes of identifiers), zero fill after it. A region of
// zeros, or one that does not open gives an empty account (false). A region without the seal's
// header is the readable block of an earlier version: taken (legacy set) when its token ends
// within its 1024 bytes, else refused.
void SealSignInRegion(const uint8_t block[1040], uint8_t region[1040]);
bool OpenSignInRegion(const uint8_t region[1040], uint8_t block[1040], bool* legacy = nullptr);

class SaveGameBlock
{
public:
    static constexpr uint32_t kPayloadBytes = 554016;
    static constexpr uint32_t kImageRegionBytes = 524288;
    static constexpr uint32_t kPictureOffset = 524288;
    static constexpr uint32_t kSignInOffset = 552976;
    static constexpr uint32_t kSignInBytes = RememberedAccountHolder::kBlockBytes;
    static constexpr uint32_t kRequestIdle = 5;
    static constexpr uint32_t kCorruptText = 679038;
    static constexpr uint32_t kCorruptCaption = 679039;
    // The box's words when the language has no texts for it.
    static constexpr const char* kCorruptFallbackText =
        "Your saved profile is damaged and cannot be loaded. Delete it and start a new profile? Choose No to quit "
        "and keep the file.";
    static constexpr const char* kCorruptFallbackCaption = "Damaged profile";
    // A profile file the game cannot use is kept beside it under its name with this added (and
    // "-2", "-3", ... when that name is taken), never deleted and never written over.
    static constexpr const char* kSetAsideSuffix = ".damaged";
    static constexpr const char* kProfileBase = "ZIR";
    static constexpr int32_t kProfileNumber = 7;
    // The memory table's "SaveLoadAllocator", which holds the payload buffer.
    static constexpr uint32_t kBufferAllocatorId = 71;
    static_assert(kPictureOffset + ProfilePictureStore::kBlockBytes == kSignInOffset);
    static_assert(kSignInOffset + kSignInBytes == kPayloadBytes);

    SaveGameBlock();
    ~SaveGameBlock();
    SaveGameBlock(const SaveGameBlock&) = delete;
    SaveGameBlock& operator=(const SaveGameBlock&) = delete;

    // Takes the payload buffer (from bufferArena when it has room, else from the heap), zeroes it
    // and makes the profile arena below 4 GiB, then builds the page runner (once). False when
    // either cannot be had or the runner could not be built.
    bool Init(LinearArena* bufferArena = nullptr);
    // Clears the three flags and starts the page runner; done in one call.
    bool Prepare();
    bool IsReady() const { return ready != 0; }
    // One step; false while a transfer must still end or the storage's worker runs. A save asked
    // for or under way is finished first, so quitting never loses the last changes. The page
    // runner stops in the first step.
    bool Shutdown();
    // Resets the page runner too; a later Init builds it again.
    void Release();
    // The first step of the block's frame: the page runner's update with the frame time.
    void UpdatePageRunner(float frameSeconds)
    {
        if (pageRunner != nullptr && pageRunnerBuilt)
            pageRunner->Update(frameSeconds);
    }

    void Update() { UpdateSaveCycle(); }
    void UpdateSaveCycle();
    // Asks the storage for the profile file.
    void RequestLoad();
    // A save at the next update, when the profile, the profile picture or the remembered account
    // changed; otherwise nothing.
    void RequestSave();
    bool IsAccessingProfile() const { return loadPending || savePending; }

    // The payload's image into the profile arena, made absolute and attached; false (nothing
    // attached) when the image is not one this build can use.
    bool Restore(uint32_t readBytes);
    // A new, empty profile attached in the profile arena.
    bool StartFreshProfile();
    bool HasProfile() const { return profile.database != nullptr; }

    // Links the owner installs: the local player's controller index (-1 none), the texts of the
    // corrupt-file box, the sign-in view model, the image manager's picture block, the unlock
    // refresh after a load.
    std::function<int32_t()> controllerIndex;
    DovBinding::ILocalisedTextSource* texts = nullptr;
    RememberedAccountHolder* account = nullptr;
    ProfilePictureStore* pictures = nullptr;
    std::function<void()> refreshUnlocks;
    // The page runner the block holds for the UI (installed by game logic before Init).
    SaveGamePageRunner* pageRunner = nullptr;
    bool pageRunnerBuilt = false;

    SaveGameInterface profile;
    VX::GameLogic::Profile storage;
    VX::GameLogic::ProfileLoadRequest loadRequest;
    VX::GameLogic::ProfileSaveRequest saveRequest;
    char profileName[32] = {};
    uint8_t* payload = nullptr;
    uint32_t imageSize = 0;
    LinearArena profileArena;
    bool saveRequested = false;
    bool savePending = false;
    bool loadPending = false;
    bool profileLoaded = false;
    // The loaded profile is a fresh one (no file, a damaged one or an image this build cannot
    // use): the profile load writes its defaults into it.
    bool profileNew = false;
    // The profile file is one the game could not use and that stays where it is (the player
    // chose to keep it, or it could not be moved aside): nothing is saved over it in this run.
    bool profileFileKept = false;
    // Where an unusable profile file was moved (empty: none was).
    char setAsidePath[260] = {};
    uint8_t ready = 0;

private:
    void FinishLoad(uint32_t status, uint32_t result);
    void AskAboutCorruptFile();
    void SetAsideProfileFile(const char* problem);
    void QueueSave();
    void FillRequest(VX::GameLogic::ProfileRequest& request);

    LinearArena* m_bufferArena = nullptr;
    uint8_t* m_ownBuffer = nullptr;
    void* m_arenaBase = nullptr;
};
