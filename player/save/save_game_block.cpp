#include "player/save/save_game_block.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <thread>
#include <cstring>
#include <unistd.h>

#include "app/platform/platform_window.h"
#include "app/platform/user_paths.h"
#include "core/text/fixed_string.h"
#include "core/text/utf8.h"
#include "platform/data_protection.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "platform/virtual_memory.h"
#include "platform/window_system.h"
#include "resource/binding/ui_binding_readers.h"

using namespace VX::GameLogic;

namespace
{
constexpr uint32_t kTokenBytes = 1024;
constexpr uint32_t kIdentifierBytes = SaveGameBlock::kSignInBytes - kTokenBytes;
} // namespace

// Only the account's meaningful bytes are sealed: the token without its zero fill, then the
// identifiers. An account with nothing in it, or one whose sealed form would not fit, leaves
// the region all zeros (not remembered).
void SealSignInRegion(const uint8_t block[SaveGameBlock::kSignInBytes], uint8_t region[SaveGameBlock::kSignInBytes])
{
    std::memset(region, 0, SaveGameBlock::kSignInBytes);
    bool empty = true;
    for (uint32_t i = 0; i < SaveGameBlock::kSignInBytes && empty; ++i)
        empty = block[i] == 0;
    if (empty)
        return;
    uint8_t compact[SaveGameBlock::kSignInBytes];
    const uint32_t tokenLength = uint32_t(strnlen(reinterpret_cast<const char*>(block), kTokenBytes));
    std::memcpy(compact, block, tokenLength);
    std::memcpy(compact + tokenLength, block + kTokenBytes, kIdentifierBytes);
    platform::ProtectRememberedToken(compact, tokenLength + kIdentifierBytes, region, SaveGameBlock::kSignInBytes,
                                     nullptr);
    std::memset(compact, 0, sizeof compact);
}

bool OpenSignInRegion(const uint8_t region[SaveGameBlock::kSignInBytes], uint8_t block[SaveGameBlock::kSignInBytes],
                      bool* legacy)
{
    std::memset(block, 0, SaveGameBlock::kSignInBytes);
    if (legacy != nullptr)
        *legacy = false;
    if (!platform::IsProtectedBlob(region, SaveGameBlock::kSignInBytes))
    {
        // An earlier version kept the block readable: taken when its token ends inside its
        // field, and then stored sealed at once.
        bool empty = true;
        for (uint32_t i = 0; i < SaveGameBlock::kSignInBytes && empty; ++i)
            empty = region[i] == 0;
        if (empty || std::memchr(region, 0, kTokenBytes) == nullptr)
            return false;
        // The token up to its end, nothing of what followed it in the field, and the identifiers.
        const size_t tokenLength = strnlen(reinterpret_cast<const char*>(region), kTokenBytes);
        std::memcpy(block, region, tokenLength);
        std::memcpy(block + kTokenBytes, region + kTokenBytes, kIdentifierBytes);
        if (legacy != nullptr)
            *legacy = true;
        return true;
    }
    uint8_t compact[SaveGameBlock::kSignInBytes];
    uint32_t length = 0;
    if (!platform::UnprotectRememberedToken(region, SaveGameBlock::kSignInBytes, compact, sizeof compact, &length))
        return false;
    const bool sound = length >= kIdentifierBytes && length - kIdentifierBytes <= kTokenBytes &&
                       std::memchr(compact, 0, length - kIdentifierBytes) == nullptr;
    if (sound)
    {
        std::memcpy(block, compact, length - kIdentifierBytes);
        std::memcpy(block + kTokenBytes, compact + length - kIdentifierBytes, kIdentifierBytes);
    }
    std::memset(compact, 0, sizeof compact);
    return sound;
}

void SaveGameInterface::RequestSave()
{
    if (owner != nullptr)
        owner->RequestSave();
}

SaveGameBlock::SaveGameBlock()
{
    profile.owner = this;
    std::snprintf(profileName, sizeof profileName, "%s.%d", kProfileBase, kProfileNumber);
    loadRequest.status = saveRequest.status = kRequestIdle;
}

SaveGameBlock::~SaveGameBlock()
{
    // A worker still writing or reading the buffer and the arena must end before they go.
    while (storage.IsWorkerRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    profile.Detach();
    delete[] m_ownBuffer;
    if (m_arenaBase != nullptr)
        platform::Release(m_arenaBase, ProfileDatabase::kArenaBytes);
}

bool SaveGameBlock::Init(LinearArena* bufferArena)
{
    if (payload == nullptr)
    {
        payload = bufferArena != nullptr ? static_cast<uint8_t*>(bufferArena->Allocate(kPayloadBytes)) : nullptr;
        m_bufferArena = payload != nullptr ? bufferArena : nullptr;
        if (payload == nullptr)
            payload = m_ownBuffer = new (std::nothrow) uint8_t[kPayloadBytes];
        if (payload == nullptr)
            return false;
        std::memset(payload, 0, kPayloadBytes);
    }
    if (m_arenaBase == nullptr)
    {
        m_arenaBase = platform::AllocateLow(ProfileDatabase::kArenaBytes);
        if (m_arenaBase == nullptr)
            return false;
        profileArena.Init(m_arenaBase, ProfileDatabase::kArenaBytes);
    }
    if (pageRunner != nullptr && !pageRunnerBuilt)
        pageRunnerBuilt = pageRunner->Init();
    return pageRunner == nullptr || pageRunnerBuilt;
}

bool SaveGameBlock::Prepare()
{
    saveRequested = savePending = loadPending = false;
    if (pageRunner != nullptr && pageRunnerBuilt)
        pageRunner->Start();
    ready = 1;
    return true;
}

void SaveGameBlock::FillRequest(ProfileRequest& request)
{
    request.fileName = profileName;
    request.fileOffset = 0;
    request.buffer = payload;
    request.size = kPayloadBytes;
    request.result = 0;
    request.status = kRequestIdle;
}

void SaveGameBlock::RequestLoad()
{
    if (payload == nullptr || loadPending)
        return;
    FillRequest(loadRequest);
    // Starting the storage empties its queues: a load asked for before then is queued at the start.
    if (storage.ready)
        storage.Submit(&loadRequest);
    loadPending = true;
}

void SaveGameBlock::RequestSave()
{
    if (profileFileKept)
        return;
    if (profile.modified || (pictures != nullptr && pictures->NeedsSave()) ||
        (account != nullptr && account->HasChangedAccount()))
        saveRequested = true;
}

bool SaveGameBlock::StartFreshProfile()
{
    if (m_arenaBase == nullptr && !Init())
        return false;
    profile.Detach();
    ProfileDatabase* database = ProfileDatabase::Create(profileArena, &imageSize);
    return database != nullptr && profile.Attach(database);
}

bool SaveGameBlock::Restore(uint32_t readBytes)
{
    if (payload == nullptr || readBytes < 5 || payload[4] != ProfileDatabase::kVersion)
        return false;
    profile.Detach();
    // The image is checked whole before anything of it is used; an unusable one leaves the arena
    // reset and nothing attached.
    ProfileDatabase* database = ProfileDatabase::Restore(profileArena, payload, readBytes, &imageSize);
    return database != nullptr && profile.Attach(database);
}

// Moves the profile file aside under a name that says what it is, and tells the player where it
// went. A file that cannot be moved stays where it is, and this run saves nothing over it.
void SaveGameBlock::SetAsideProfileFile(const char* problem)
{
    setAsidePath[0] = 0;
    FixedStringN<UserPaths::kPathCapacity> from, to;
    int error = ENOENT;
    if (UserPaths::GetSaveFilePath(profileName, from))
    {
        for (int n = 1; n <= 99; ++n)
        {
            char base[64];
            if (n == 1)
                std::snprintf(base, sizeof base, "%s%s", profileName, kSetAsideSuffix);
            else
                std::snprintf(base, sizeof base, "%s%s-%d", profileName, kSetAsideSuffix, n);
            error = ENAMETOOLONG;
            if (!UserPaths::GetSaveFilePath(base, to))
                break;
            // A hard link never replaces a file of that name: an earlier kept file stays.
            if (::link(from.GetText(), to.GetText()) == 0)
            {
                ::unlink(from.GetText());
                error = 0;
                break;
            }
            error = errno;
            if (error != EEXIST)
                break;
        }
    }
    char text[1024];
    if (error == 0)
    {
        std::snprintf(setAsidePath, sizeof setAsidePath, "%s", to.GetText());
        std::snprintf(text, sizeof text, "%s It was kept as \"%s\" and a new profile was started.", problem,
                      setAsidePath);
    }
    else
    {
        profileFileKept = true;
        std::snprintf(text, sizeof text,
                      "%s It could not be moved aside (%s), so it stays at \"%s\" and this game saves nothing "
                      "over it; a new profile is used until the game ends.",
                      problem, std::strerror(error), from.GetText());
    }
    platform::ShowMessageBox(PlatformWindow::GetWindowHandle(), text, kCorruptFallbackCaption,
                             platform::MB_OK | platform::MB_ICONWARNING);
}

void SaveGameBlock::AskAboutCorruptFile()
{
    // Nobody can answer a box headless: the damaged file goes aside and the game goes on.
    if (!platform::MessageBoxCanAsk())
        return SetAsideProfileFile("Your saved profile is damaged and cannot be loaded.");
    platform::WindowHandle window = PlatformWindow::GetWindowHandle();
    if (window != nullptr)
        platform::ShowHeadlessWindow(window, platform::SW_SHOWMINIMIZED);
    char text[1024] = {};
    char caption[256] = {};
    if (texts != nullptr)
    {
        if (const char16_t* t = texts->LookUpString(kCorruptText))
            Utf16ToUtf8(t, text, sizeof text);
        if (const char16_t* c = texts->LookUpString(kCorruptCaption))
            Utf16ToUtf8(c, caption, sizeof caption);
    }
    // A language without these texts still tells the player what happened and what Yes does.
    if (text[0] == 0)
        std::snprintf(text, sizeof text, "%s", kCorruptFallbackText);
    if (caption[0] == 0)
        std::snprintf(caption, sizeof caption, "%s", kCorruptFallbackCaption);
    const int32_t answer =
        platform::ShowMessageBox(window, text, caption,
                                 platform::MB_YESNO | platform::MB_ICONERROR | platform::MB_DEFBUTTON2 |
                                     platform::MB_SYSTEMMODAL);
    if (answer != platform::IDNO)
    {
        FixedStringN<UserPaths::kPathCapacity> path;
        if (UserPaths::GetSaveFilePath(profileName, path))
            platform::FileDelete(path.GetText());
        if (window != nullptr)
            platform::ShowHeadlessWindow(window, platform::SW_SHOWMAXIMIZED);
    }
    else
    {
        // Kept as it is: a save asked for before the game ends must not write over it.
        profileFileKept = true;
        if (window != nullptr)
            platform::PostWindowMessage(window, platform::WM_CLOSE, 0, 0);
    }
}

void SaveGameBlock::FinishLoad(uint32_t status, uint32_t result)
{
    bool failed = status != kProfileDone;
    if (status == kProfileCorrupt)
        AskAboutCorruptFile();
    if (status == kProfileDone)
    {
        // A file whose digest holds but whose image this build cannot use is not written over.
        if (!Restore(result))
        {
            failed = true;
            SetAsideProfileFile("Your saved profile cannot be used by this version of the game.");
        }
        if (result >= kSignInOffset && pictures != nullptr)
            pictures->LoadFromProfile(payload + kPictureOffset);
        if (result >= kPayloadBytes && account != nullptr)
        {
            uint8_t block[kSignInBytes];
            bool legacy = false;
            OpenSignInRegion(payload + kSignInOffset, block, &legacy);
            // A readable block of an earlier version is marked changed, so it is sealed at once.
            account->SetRememberedAccount(block, !legacy);
            std::memset(block, 0, sizeof block);
        }
    }
    // The secret never stays in the buffer in the clear; the sealed form goes as well.
    std::memset(payload + kSignInOffset, 0, kSignInBytes);
    if (failed)
        StartFreshProfile();
    if (profileFileKept)
        saveRequested = false;
    profileNew = failed;
    loadPending = false;
    if (refreshUnlocks)
        refreshUnlocks();
    profileLoaded = true;
    profile.modified = false;
}

void SaveGameBlock::QueueSave()
{
    profile.Serialise(payload, kImageRegionBytes, imageSize);
    profile.modified = false;
    if (pictures != nullptr && pictures->NeedsSave())
        pictures->SaveToProfile(payload + kPictureOffset);
    uint8_t block[kSignInBytes] = {};
    if (account != nullptr)
    {
        account->CopyRememberedAccount(block);
        account->ClearChangedAccount();
    }
    SealSignInRegion(block, payload + kSignInOffset);
    std::memset(block, 0, sizeof block);
    FillRequest(saveRequest);
    storage.Submit(&saveRequest);
    savePending = true;
    saveRequested = false;
}

void SaveGameBlock::UpdateSaveCycle()
{
    if (!storage.ready)
    {
        if (!controllerIndex || controllerIndex() == -1)
            return;
        storage.Initialise(kPayloadBytes, 0);
        if (loadPending)
            storage.Submit(&loadRequest);
    }
    uint32_t status = 0, result = 0;
    if (loadPending)
    {
        if (loadRequest.TryRead(&status, &result) &&
            (status == kProfileFailed || status == kProfileDone || status == kProfileCorrupt))
            FinishLoad(status, result);
    }
    else if (savePending)
    {
        if (saveRequest.TryRead(&status, &result) && (status == kProfileFailed || status == kProfileDone))
        {
            savePending = false;
            // A failed save keeps the changes marked, so the next request saves them.
            if (status == kProfileFailed)
                profile.modified = true;
        }
    }
    else if (saveRequested && payload != nullptr && !profileFileKept)
        QueueSave();
    storage.Update();
}

bool SaveGameBlock::Shutdown()
{
    ready = 0;
    if (pageRunner != nullptr && pageRunnerBuilt)
        pageRunner->Stop();
    if (storage.ready && (loadPending || savePending || (saveRequested && !profileFileKept)))
    {
        UpdateSaveCycle();
        return false;
    }
    if (storage.IsWorkerRunning())
        return false;
    saveRequested = savePending = loadPending = false;
    profile.Detach();
    return true;
}

void SaveGameBlock::Release()
{
    if (pageRunner != nullptr && pageRunnerBuilt)
    {
        pageRunner->Stop();
        pageRunner->Reset();
    }
    pageRunnerBuilt = false;
    loadRequest.status = saveRequest.status = kRequestIdle;
    loadRequest.result = saveRequest.result = 0;
    // The buffer goes only when no worker can still be using it; else with the block.
    if (!storage.IsWorkerRunning())
    {
        if (m_bufferArena != nullptr)
            m_bufferArena->Reset();
        delete[] m_ownBuffer;
        m_ownBuffer = nullptr;
        payload = nullptr;
    }
    saveRequested = savePending = loadPending = false;
    profileLoaded = profileNew = profileFileKept = false;
    setAsidePath[0] = 0;
    ready = 0;
    storage.Shutdown();
    profile.Detach();
}
