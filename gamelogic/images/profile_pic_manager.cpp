/*
 * Fills twelve picture textures from two sources: the image manager's decoded local pictures, and
 * downloads for the other players and the rival. Update is the frame step: it takes over changed
 * local pictures, then, while logged in, UpdateRemote walks the names and RequestPicture may start
 * a download, and last PollDownload decodes and copies a finished one. The manager's state doubles
 * as the download lock, kReady when free and kDownloading when taken. A slot's pictureId, the CRC
 * of the narrowed name, tells whether its picture still belongs to the name now in that place.
 */
#include "gamelogic/images/profile_pic_manager.h"

#include <cstring>

#include "app/modules/manager_call_log.h"
#include "core/text/crc.h"
#include "gamelogic/competitors.h"
#include "gamelogic/images/image_manager.h"
#include "gamelogic/modes/game_modes.h"
#include "gamelogic/modes/mode_manager.h"
#include "network/network_request_pool.h"
#include "resource/binding/binding_manager.h"
#include "network/network_module.h"

namespace
{
// Indexed by slot number, so the order has to match the slot constants: 0 to 7 competitors, 8
// rival, 9 to 11 local full, preview and thumbnail. These are starting sizes; Copy replaces a
// texture when a picture has another size.
constexpr uint32_t kSlotSizes[ProfilePicManager::kSlots][2] = {
    {128, 96}, {128, 96}, {128, 96}, {128, 96}, {128, 96}, {128, 96},
    {128, 96}, {128, 96}, {128, 96}, {128, 96}, {48, 48},  {22, 22},
};
constexpr uint32_t kLockWrite = 2;

// Stands in when Construct was given no host. A missing source makes the answers logged out, -1 or
// null, so Update can run before the rest of the game is there.
class GameProfilePicHost final : public ProfilePicHost
{
public:
    bool IsLoggedIn() override
    {
        const NetworkModuleState* network = NetworkModuleState::Published();
        return network != nullptr && network->IsLoggedInToServer();
    }
    int32_t GetLocalCompetitor() override { return competitors != nullptr ? competitors->localIndex : -1; }
    // The result points into the competitor table, so it is for immediate use; UpdateRemote
    // narrows it into its own buffer at once. A negative player index means nobody to look up.
    const char16_t* GetPlayerName(int32_t competitor) override
    {
        const Competitor* c = competitors != nullptr ? competitors->GetActive(competitor) : nullptr;
        if (c == nullptr || c->player < 0)
            return nullptr;
        ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Player);
        const auto* players = handle != nullptr ? handle->Module<VX::Player::PlayerModule>() : nullptr;
        return players != nullptr && players->HasPlayer(uint32_t(c->player)) ? c->name : nullptr;
    }
    const char16_t* GetRivalName() override
    {
        ChallengeGameMode* mode = modes != nullptr ? modes->challengeMode : nullptr;
        ChallengeLaunchSettings* settings = mode != nullptr ? mode->GetLaunchSettings() : nullptr;
        // Launch settings may exist without a challenge; an id of 0 counts as none.
        if (settings == nullptr || settings->challengeId == 0)
            return nullptr;
        return settings->rivalName.GetText();
    }

    const CompetitorsManager* competitors = nullptr;
    ModeManager* modes = nullptr;
};
// The binding value is the texture's address as a 64-bit integer. On false, out is left as it was,
// so the result has to be checked before the value is used.
bool WriteTexture(void* out, KoRaster* texture)
{
    if (texture == nullptr)
        return false;
    *static_cast<uint64_t*>(out) = reinterpret_cast<uintptr_t>(texture);
    return true;
}

// The slot is fixed at compile time, which gives every bound name its own function; the index
// argument goes unused.
template <int32_t Slot> bool SlotGetter(void* object, void* out, uint32_t)
{
    return WriteTexture(out, static_cast<ProfilePicManager*>(object)->GetSlotTexture(Slot));
}

bool CompetitorPictureGetter(void* object, void* out, uint32_t competitor)
{
    return WriteTexture(out, static_cast<ProfilePicManager*>(object)->GetPictureForCompetitor(int32_t(competitor)));
}
} // namespace

bool ProfilePicManager::RegisterBindings(DovBinding::BindingManager& bindings)
{
    using DovBinding::EBindingValueType;
    constexpr const char* kType = "ProfilePicManager";
    bool ok = bindings.RegisterType(kType, sizeof(ProfilePicManager), "ProfilePic");
    const struct
    {
        const char* name;
        DovBinding::BindingGetter getter;
        const char* description;
    } getters[] = {
        {"LocalPlayerPicFull", SlotGetter<kLocalFull>, "Get Local competitor's fullsize profile pic"},
        {"LocalPlayerPicPreview", SlotGetter<kLocalPreview>, "Get Local competitor's profile pic preview"},
        {"LocalPlayerPicThumbnail", SlotGetter<kLocalThumbnail>, "Get Local competitor's profile pic thumbnail"},
        {"GetProfilePicForOnlineUser", SlotGetter<kRivalSlot>, "Get Online users profile pic"},
    };
    // The call stands to the left of "&& ok" so that it runs even after an earlier registration
    // failed, while one failure still makes the final result false.
    for (const auto& g : getters)
        ok = bindings.RegisterMethod(kType, g.name, nullptr, g.getter, 1, EBindingValueType::Texture, 1,
                                     g.description) &&
             ok;
    ok = bindings.RegisterMethod(kType, "GetProfilePicForCompetitor", nullptr, CompetitorPictureGetter,
                                 kCompetitorSlots, EBindingValueType::Texture, 2, "Get competitor's profile pic") &&
         ok;
    ok = bindings.RegisterObject("ProfilePic", kType, this, "Profile Picture Manager") && ok;
    return ok;
}

void ProfilePicManager::Construct(MemoryHeap* moduleHeap, ImageManager* imageManager, ProfilePicHost* picHost,
                                  const CompetitorsManager* competitorTable, ModeManager* modeManager)
{
    ManagerCallLog::Record("ProfilePictures", "Construct");
    for (ProfilePicSlot& s : slots)
        s = ProfilePicSlot{};
    // Local slots keep pictureId 0 while showing a picture. Without the persistent mark Countdown
    // would take that for a picture to let go.
    for (int32_t i = kLocalFull; i <= kLocalThumbnail; ++i)
        slots[i].persistent = 1;
    heap = moduleHeap;
    images = imageManager;
    host = picHost;
    competitors = competitorTable;
    modes = modeManager;
}

ProfilePicHost& ProfilePicManager::Host()
{
    static GameProfilePicHost s_gameHost;
    if (host != nullptr)
        return *host;
    // The static host is shared by all managers, so its pointers are written again on every call.
    s_gameHost.competitors = competitors;
    s_gameHost.modes = modes;
    return s_gameHost;
}

// Replaces the slot's texture with an empty one of the given size. The old raster is released
// first, and the slot's state is left to the caller.
void ProfilePicManager::CreateTexture(ProfilePicSlot& slot, uint32_t width, uint32_t height)
{
    if (slot.hasRaster)
        slot.raster.Release();
    const RasterDescription desc{0, width, height, 0, 1, 0, kFormatArgb};
    KoRaster::InitializeFromDescription(&slot.raster, desc);
    slot.hasRaster = true;
}

bool ProfilePicManager::Load()
{
    if (state == kReady || state == kDownloading)
        return true;
    // If no decode buffer can be had, state stays kCreating: Update does nothing, and the next
    // Load or IsReady tries again.
    state = kCreating;
    if (decodeBuffer == nullptr && heap != nullptr)
        decodeBuffer = static_cast<uint8_t*>(heap->Allocate(kDecodeBytes, 128));
    if (decodeBuffer == nullptr)
        return false;
    for (int32_t i = 0; i < kSlots; ++i)
        CreateTexture(slots[i], kSlotSizes[i][0], kSlotSizes[i][1]);
    state = kReady;
    return true;
}

bool ProfilePicManager::IsReady()
{
    ManagerCallLog::Record("ProfilePictures", "IsReady");
    return Load();
}

// out needs room for limit + 1 characters, since the zero goes after the last one kept. With a
// limit of 20, a 26-letter name gives 20 letters and the zero at index 20. A null text gives an
// empty string.
void ProfilePicManager::Narrow(const char16_t* text, uint32_t limit, char* out)
{
    uint32_t n = 0;
    for (; text != nullptr && text[n] != 0 && n < limit; ++n)
        out[n] = text[n] > 127 ? '?' : char(text[n]);
    out[n] = 0;
}

// Makes the slot free for a new request, as RequestPicture starts one only at state 0 with failed
// 0. The texture stays allocated but hidden, because GetSlotTexture hands out state 2 only.
void ProfilePicManager::Empty(ProfilePicSlot& slot)
{
    slot.pictureId = 0;
    slot.failed = 0;
    slot.state = 0;
}

// One step per call. A shown slot with id 0 that is not persistent goes from 2 to 3, 4 and 0, and
// takes no new picture until it is back at 0.
void ProfilePicManager::Countdown(ProfilePicSlot& slot)
{
    if ((slot.state == 1 || slot.state == 2) && slot.pictureId == 0 && slot.persistent == 0)
        slot.state = 3;
    else if (slot.state == 3)
        slot.state = 4;
    else if (slot.state == 4)
        slot.state = 0;
}

void ProfilePicManager::Update()
{
    ManagerCallLog::Record("ProfilePictures", "Update");
    if (state != kReady && state != kDownloading)
        return;
    for (int32_t i = kLocalFull; i <= kLocalThumbnail; ++i)
        Countdown(slots[i]);
    if (images != nullptr && images->localPictureUpdated)
    {
        // The local competitor is shown from kLocalFull, so whatever its competitor slot holds is
        // dropped.
        RefreshLocalProfilePicture();
        for (int32_t i = 0; i < 3; ++i)
            if (images->pixels[i] != nullptr)
            {
                Copy(slots[kLocalFull + i], images->pixels[i], kSlotSizes[kLocalFull + i][0],
                     kSlotSizes[kLocalFull + i][1]);
                slots[kLocalFull + i].state = 2;
            }
        // Clearing the flag here keeps the three copies from being made again on the next frame.
        images->localPictureUpdated = false;
    }
    if (Host().IsLoggedIn())
        UpdateRemote();
    // Kept outside the login check, so a download under way when the login ends is still completed
    // and the lock freed.
    if (state == kDownloading)
        PollDownload();
}

void ProfilePicManager::UpdateRemote()
{
    char name[kNameLimit + 1];
    const int32_t local = Host().GetLocalCompetitor();
    for (int32_t i = 0; i < kCompetitorSlots; ++i)
    {
        ProfilePicSlot& slot = slots[i];
        Countdown(slot);
        // The local competitor is treated like one without a player: nothing is downloaded for it,
        // and a picture left in its slot is emptied below.
        const char16_t* player = i != local ? Host().GetPlayerName(i) : nullptr;
        if (player != nullptr)
        {
            Narrow(player, kNameLimit, name);
            // False means the download could not be reserved, so the walk ends and starts over
            // next frame. The rival after the loop is still tried.
            if (!RequestPicture(i, name, false))
                break;
        }
        else if (slot.state == 1 || slot.state == 2 || slot.failed != 0)
            Empty(slot);
    }
    ProfilePicSlot& rival = slots[kRivalSlot];
    Countdown(rival);
    const char16_t* rivalName = Host().GetRivalName();
    if (rivalName != nullptr)
    {
        Narrow(rivalName, kRivalNameLimit, name);
        (void)RequestPicture(kRivalSlot, name, true);
    }
    else if (rival.state == 1 || rival.state == 2 || rival.failed != 0)
        Empty(rival);
}

// Returns false only when a download could not be reserved. Waiting for a running download,
// holding the right picture and having just emptied the slot all count as true, so the caller's
// walk goes on.
bool ProfilePicManager::RequestPicture(int32_t index, const char* gamertag, bool big)
{
    ProfilePicSlot& slot = slots[index];
    const uint32_t id = StringCrc32(gamertag);
    if (slot.state == 0 && slot.failed == 0)
    {
        if (state != kReady)
            return true;
        if (images == nullptr || !images->RequestDownload(0, id))
            return false;
        images->SendDownload(gamertag, big);
        state = kDownloading;
        // The slot's state stays 0 until PollDownload has the picture; only the id is set now,
        // because the poll asks for the download by it.
        slot.pictureId = id;
        downloadingSlot = index;
        return true;
    }
    // This also covers a failed slot: it keeps its id, so the same name is not requested again.
    if (id == slot.pictureId)
        return true;
    // The place has a new name. The slot is only emptied here, and the new download can start at
    // the next frame's call.
    if (slot.state == 1 || slot.state == 2 || slot.failed != 0)
        Empty(slot);
    return true;
}

void ProfilePicManager::PollDownload()
{
    if (downloadingSlot < 0 || images == nullptr)
        return;
    ProfilePicSlot& slot = slots[downloadingSlot];
    uint32_t width = 0, height = 0;
    if (images->GetDownloadState(0, slot.pictureId) == ImageManager::kDownloadReceived)
        images->DecodeDownload(decodeBuffer, &width, &height, 128, 96);
    // Read a second time because decoding moves the state on; a picture received this frame is
    // then shown in the same call.
    const uint32_t now = images->GetDownloadState(0, slot.pictureId);
    if (now == ImageManager::kDownloadDecoded)
    {
        Copy(slot, decodeBuffer, width, height);
        slot.state = 2;
    }
    else if (now == ImageManager::kDownloadFailed)
        slot.failed = 1;
    else
        return;
    // Decoded and failed downloads both end here and free the lock; in any other state the
    // function has already returned.
    images->ResetDownload();
    downloadingSlot = -1;
    state = kReady;
}

void ProfilePicManager::Copy(ProfilePicSlot& slot, const uint8_t* pixels, uint32_t width, uint32_t height)
{
    if (pixels == nullptr || width == 0 || height == 0)
        return;
    if (!slot.hasRaster || slot.raster.width != width || slot.raster.height != height)
        CreateTexture(slot, width, height);
    LockedLevel locked{};
    if (!slot.raster.Lock(kLockWrite, 0, 0, &locked))
        return;
    // Source rows are packed at width * 4 bytes, while the texture's rows lie rowPitch apart, so
    // one copy of the whole picture would not do.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(locked.data + size_t(y) * locked.rowPitch, pixels + size_t(y) * width * 4, size_t(width) * 4);
    slot.raster.Unlock(locked);
}

KoRaster* ProfilePicManager::GetSlotTexture(int32_t index)
{
    if (index < 0 || index >= kSlots || slots[index].state != 2 || !slots[index].hasRaster)
        return nullptr;
    return &slots[index].raster;
}

KoRaster* ProfilePicManager::GetPictureForCompetitor(int32_t competitor)
{
    if (competitor == Host().GetLocalCompetitor())
        return GetSlotTexture(kLocalFull);
    if (competitor < 0 || competitor >= kCompetitorSlots)
        return nullptr;
    return GetSlotTexture(competitor);
}

void ProfilePicManager::RefreshLocalProfilePicture()
{
    const int32_t local = Host().GetLocalCompetitor();
    if (local >= 0 && local < kCompetitorSlots)
        Empty(slots[local]);
}

// Each call moves a shown slot one step, from 2 to 3 to 4, and the call that finds it at 4
// releases the texture. Empty slots and those in state 1 are released at once. The decode buffer
// is freed only when no slot is left waiting.
bool ProfilePicManager::Shutdown()
{
    ManagerCallLog::Record("ProfilePictures", "Shutdown");
    if (state == kReleased || state == kCleared)
        return true;
    state = kReleasing;
    bool all = true;
    for (ProfilePicSlot& slot : slots)
    {
        switch (slot.state)
        {
        case 2:
            slot.state = 3;
            all = false;
            // Goes on with the next slot of the loop, past the release below, so a texture still
            // counting down is kept.
            continue;
        case 3:
            slot.state = 4;
            all = false;
            continue;
        default:
            slot.state = 0;
            break;
        }
        if (slot.hasRaster)
            slot.raster.Release();
        slot.hasRaster = false;
    }
    if (!all)
        return false;
    if (decodeBuffer != nullptr && heap != nullptr)
        heap->Free(decodeBuffer);
    decodeBuffer = nullptr;
    state = kReleased;
    return true;
}

// Resets the slots in one go, without Shutdown's steps, and a later Shutdown returns true
// immediately.
void ProfilePicManager::Clear()
{
    for (ProfilePicSlot& slot : slots)
    {
        slot.raster = KoRaster{};
        slot.hasRaster = false;
        slot.state = 0;
    }
    state = kCleared;
}

void ProfilePicManager::Release()
{
    ManagerCallLog::Record("ProfilePictures", "Release");
    Clear();
}
