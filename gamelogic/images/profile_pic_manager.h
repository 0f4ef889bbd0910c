#pragma once
// Profile pictures as textures for the UI: the local player's own in three sizes, the picture of
// every other competitor with a player behind it, and the rival's of the current challenge. The
// pictures of other players are downloaded through the image manager one at a time, decoded into
// a buffer and copied into textures of twelve slots. Main thread only.
//
// Held by value in the game-logic module: everything here is built and destroyed inline.
#include <cstdint>

#include "core/memory/memory_heap.h"
#include "render/device/raster.h"

class ImageManager;
class CompetitorsManager;
class ModeManager;
namespace DovBinding
{
class BindingManager;
}

// What the manager reads of the game around it; the game's own reads the competitors, the
// challenge mode's launch settings and the network login. Tests give their own.
class ProfilePicHost
{
public:
    virtual bool IsLoggedIn() = 0;
    virtual int32_t GetLocalCompetitor() = 0;
    // The name of the player behind an active competitor the players module knows; null for
    // anyone else.
    virtual const char16_t* GetPlayerName(int32_t competitor) = 0;
    // The rival of the current challenge; null without a challenge.
    virtual const char16_t* GetRivalName() = 0;

protected:
    ~ProfilePicHost() = default;
};

struct ProfilePicSlot
{
    KoRaster raster{};
    bool hasRaster = false;
    uint32_t state = 0; // 0 empty, 1 or 2 holding a picture (2 shown), 3 and 4 releasing
    uint32_t pictureId = 0;
    uint8_t persistent = 0;
    uint8_t failed = 0;
};

class ProfilePicManager
{
public:
    static constexpr int32_t kSlots = 12;
    static constexpr int32_t kCompetitorSlots = 8;
    static constexpr int32_t kRivalSlot = 8;
    static constexpr int32_t kLocalFull = 9, kLocalPreview = 10, kLocalThumbnail = 11;
    static constexpr uint32_t kNameLimit = 256;
    static constexpr uint32_t kRivalNameLimit = 20;
    static constexpr uint32_t kFormatArgb = 21;
    static constexpr uint32_t kDecodeBytes = 128 * 96 * 4;
    enum State : uint32_t
    {
        kConstructed = 0,
        kCreating = 1,
        kReady = 2,
        kDownloading = 3,
        kReleasing = 4,
        kReleased = 5,
        kCleared = 6,
    };

    ProfilePicManager() = default;
    ProfilePicManager(const ProfilePicManager&) = delete;
    ProfilePicManager& operator=(const ProfilePicManager&) = delete;

    // The host is the game's own (over the two) when null.
    void Construct(MemoryHeap* heap, ImageManager* images, ProfilePicHost* host,
                   const CompetitorsManager* competitors = nullptr, ModeManager* modes = nullptr);
    // The "ProfilePicManager" type, its five texture getters and the "ProfilePic" object.
    bool RegisterBindings(DovBinding::BindingManager& bindings);
    bool Load();
    bool IsReady();
    void Update();
    // Repeated until true: shown textures are released over three calls.
    bool Shutdown();
    void Clear();
    void Release();

    // The texture of the competitor's picture (the local full picture for the local one); null
    // unless it is ready.
    KoRaster* GetPictureForCompetitor(int32_t competitor);
    // The slot's texture when it is ready, else null.
    KoRaster* GetSlotTexture(int32_t slot);
    void RefreshLocalProfilePicture();

    // The first limit characters of the text as 8-bit text, '?' for every unit above 127.
    static void Narrow(const char16_t* text, uint32_t limit, char* out);

    ProfilePicSlot slots[kSlots];
    int32_t downloadingSlot = -1;
    uint32_t state = kConstructed;
    uint8_t* decodeBuffer = nullptr;
    MemoryHeap* heap = nullptr;
    ImageManager* images = nullptr;
    ProfilePicHost* host = nullptr;
    const CompetitorsManager* competitors = nullptr;
    ModeManager* modes = nullptr;

private:
    ProfilePicHost& Host();
    void Countdown(ProfilePicSlot& slot);
    static void Empty(ProfilePicSlot& slot);
    void UpdateRemote();
    bool RequestPicture(int32_t slot, const char* gamertag, bool big);
    void PollDownload();
    void Copy(ProfilePicSlot& slot, const uint8_t* pixels, uint32_t width, uint32_t height);
    void CreateTexture(ProfilePicSlot& slot, uint32_t width, uint32_t height);
};
