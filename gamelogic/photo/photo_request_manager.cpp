/*
 * Turns a player's photo request into a captured, encoded, saved, uploaded and reported picture.
 * RequestPhoto starts the sequence, SetImageMemory lets it go on, and Update then walks the state
 * from capture through reserve, upload, commit and report back to idle. While capturePending is
 * set, PostVisibilityProbes and then CollectSubjects fill the subjects that StartReport later
 * sends. The online steps share one NetworkRequest and one message copy, so each waits for the
 * last answer. Working buffers lie behind the captured pixels in the lent block, which must stay
 * valid until the manager is idle again.
 */
#include "gamelogic/photo/photo_request_manager.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/modules/manager_call_log.h"
#include "app/modules/module_command_header.h"
#include "app/platform/user_paths.h"
#include "collision/volumes/scene_queries.h"
#include "core/math/frustum.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/images/image_manager.h"
#include "gamelogic/modes/game_logic_ids.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/photo/photo_world.h"
#include "network/network_request_pool.h"
#include "network/web_form.h"
#include "render/image/jpeg_encoder.h"
#include "ui/managers/ui_message_manager.h"

namespace
{
using KoMathVPU::Vector4;
using namespace GameLogicMessageIds;

constexpr const char* kLogName = "PhotoRequests";
constexpr const char* kFeedbackQueue = "Notifications";
constexpr const char* kPlatformName = "PC";
// The encoder's row buffers come from what is left of the lent memory.
constexpr const char* kEncoderTag = "PhotoJpegRow";
// How many numbers a save or a scan tries past its start before it gives up.
constexpr uint32_t kMaxFileTries = 100000;
constexpr uint32_t kUIHide = 0;
constexpr uint32_t kUIShow = 1;

// The encoder's working rows, taken from the arena over the lent memory; nothing is given back
// before the arena itself goes.
class ArenaAllocator final : public IAllocator
{
public:
    // Holds the arena by reference, so the arena must outlive the allocator and the encoder built
    // on it.
    explicit ArenaAllocator(LinearArena& arena) : m_arena(arena) {}
    void* Allocate(uint32_t size, const char*, uint32_t, uint32_t, uint32_t) override { return m_arena.Allocate(size); }
    void* Allocate(uint32_t size, const char*, uint32_t) override { return m_arena.Allocate(size); }
    void Free(void*, uint32_t) override {}

private:
    LinearArena& m_arena;
};

// The capture comes as R, G, B, A bytes; the encoder reads A, R, G, B.
void RgbaToArgb(uint8_t* pixels, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i, pixels += 4)
    {
        // Alpha is kept aside first, then the colours move up starting from the last byte, so none
        // is overwritten before it is read. Bytes 10, 20, 30, 255 become 255, 10, 20, 30.
        const uint8_t a = pixels[3];
        pixels[3] = pixels[2];
        pixels[2] = pixels[1];
        pixels[1] = pixels[0];
        pixels[0] = a;
    }
}

// Exact inverse of RgbaToArgb: the colours move down starting from the first byte, so 255, 10, 20,
// 30 becomes 10, 20, 30, 255 again.
void ArgbToRgba(uint8_t* pixels, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i, pixels += 4)
    {
        const uint8_t a = pixels[0];
        pixels[0] = pixels[1];
        pixels[1] = pixels[2];
        pixels[2] = pixels[3];
        pixels[3] = a;
    }
}

bool IsSecureUrl(const char* url) { return url != nullptr && std::strncmp(url, "https://", 8) == 0; }

void FileName(char* out, size_t capacity, const char* folder, uint32_t number)
{
    // No separator is added, so the folder must already end in one: "pics/" and 7 give
    // "pics/image7.jpg". The name needs at most 20 bytes with its terminator (5 letters, 10
    // digits, 4 for the extension), which the callers' 32 spare bytes cover.
    std::snprintf(out, capacity, "%simage%u.jpg", folder, number);
}

bool Exists(const char* path)
{
    struct stat s;
    // lstat looks at the link itself, so a link whose target is gone still counts as a taken name.
    // Any failure of the call counts as "not there".
    return lstat(path, &s) == 0;
}

// The requester byte of a probe tag, and the tag's car.
uint32_t Requester(uint32_t tag) { return tag >> 16 & 0xFFu; }

void SetName(FixedString& out, const char16_t* name)
{
    out.Truncate(0);
    char text[PhotoRequestManager::kNameCapacity] = {};
    uint32_t n = 0;
    for (; name != nullptr && name[n] != 0 && n + 1 < PhotoRequestManager::kNameCapacity; ++n)
        text[n] = name[n] > 127 ? '?' : char(name[n]);
    text[n] = 0;
    out.Append(text);
}
} // namespace

// --- File names. ---

uint32_t PhotoRequestManager::FindFreeFileNumber(const char* folder, uint32_t after)
{
    char path[UserPaths::kPathCapacity + 32];
    // The test for zero ends the search when the number wraps past the largest 32-bit value. With
    // image1 and image2 present and after = 0, the result is 3; when every number tried is taken,
    // after comes back unchanged.
    for (uint32_t n = after + 1, tries = 0; tries < kMaxFileTries && n != 0; ++n, ++tries)
    {
        FileName(path, sizeof path, folder, n);
        if (!Exists(path))
            return n;
    }
    return after;
}

int32_t PhotoRequestManager::SaveNumberedFile(const char* folder, uint32_t after, const void* data, uint32_t size)
{
    char path[UserPaths::kPathCapacity + 32];
    // Numbers stop at 0x7FFFFFFF because the result is signed and -1 means failure. There is no
    // separate existence check: the exclusive open both tests and claims the name, so another
    // process cannot take it in between.
    for (uint32_t n = after + 1, tries = 0; tries < kMaxFileTries && n != 0 && n <= 0x7FFFFFFFu; ++n, ++tries)
    {
        FileName(path, sizeof path, folder, n);
        // Never over a file that is there, nor through a link someone left in its place.
        const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
        {
            // Only a taken name or a link in its place moves on to the next number. Other errors,
            // such as a missing folder or no permission, would meet every number alike, so they
            // end the save at once.
            if (errno == EEXIST || errno == ELOOP)
                continue;
            return -1;
        }
        const uint8_t* at = static_cast<const uint8_t*>(data);
        uint32_t left = size;
        bool ok = true;
        while (left > 0)
        {
            // write may take fewer bytes than asked, so the loop goes on from where it stopped. An
            // interrupted call is repeated; a zero or any other negative result counts as failure.
            const ssize_t written = write(fd, at, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                ok = false;
                break;
            }
            at += written;
            left -= uint32_t(written);
        }
        // close comes first in the expression so that the descriptor is closed even after a failed
        // write. Its own result counts too, since some file systems report a write error only
        // here.
        ok = close(fd) == 0 && ok;
        if (!ok)
        {
            // A partial file is removed, or it would stay as a broken picture and keep its number
            // taken.
            unlink(path);
            return -1;
        }
        return int32_t(n);
    }
    return -1;
}

// --- Life cycle. ---

void PhotoRequestManager::Construct(GameLogicModuleData* module)
{
    ManagerCallLog::Record(kLogName, "Construct");
    // The module is borrowed, not owned, and may be null; the methods that reach into it test for
    // that first.
    owner = module;
    state = kConstructed;
    uploadStage = 0;
    request.Reset();
    requestId = NetworkRequest::kNoRequestId;
    for (uint32_t i = 0; i < 3; ++i)
    {
        uploadUrl[i].Truncate(0);
        contentId[i].Truncate(0);
    }
    cid = 0;
    uploadsSucceeded = 0;
    captureStatus = GraphicsRequestStatus{};
    imageMemoryBase = nullptr;
    imageMemorySize = 0;
    arena.Release();
    fullJpeg = previewPixels = previewJpeg = thumbnailPixels = thumbnailJpeg = nullptr;
    photoType = requestedType = 0;
    capturePending = requestBusy = 0;
    for (Subject& s : subjects)
        s = Subject{};
    subjectCount = 0;
    copPerspective = 0;
    road = mode = 0;
    fileIndex[0] = fileIndex[1] = 0;
    lastMessageSize = 0;
}

bool PhotoRequestManager::IsReady() const
{
    ManagerCallLog::Record(kLogName, "IsReady");
    return true;
}

bool PhotoRequestManager::Start()
{
    ManagerCallLog::Record(kLogName, "Start");
    state = kIdle;
    imageMemoryBase = nullptr;
    imageMemorySize = 0;
    photoType = requestedType = 0;
    // The folders are scanned, nothing written: the next photo takes the first free number.
    const PhotoWorld::Links& links = PhotoWorld::GetLinks();
    for (uint32_t kind = 0; kind < 2; ++kind)
    {
        FixedStringN<UserPaths::kPathCapacity> folder;
        fileIndex[kind] = 0;
        // fileIndex holds the last number used, not the next, because SaveNumberedFile begins one
        // past it. With image1 and image2 present the search gives 3, 2 is stored, and the next
        // save tries 3 first.
        if (links.photoFolder != nullptr && links.photoFolder(kind, folder))
            fileIndex[kind] = FindFreeFileNumber(folder.GetText(), 0) - 1;
    }
    return true;
}

bool PhotoRequestManager::Shutdown()
{
    ManagerCallLog::Record(kLogName, "Shutdown");
    return true;
}

void PhotoRequestManager::Release()
{
    ManagerCallLog::Record(kLogName, "Release");
    arena.Release();
    // These pointers lead into the arena's memory, so they are dropped together with it.
    fullJpeg = previewPixels = previewJpeg = thumbnailPixels = thumbnailJpeg = nullptr;
    request.Reset();
}

// --- The UI's calls. ---

bool PhotoRequestManager::RequestPhoto()
{
    // Both flags are cleared at the end of CollectSubjects, so a new request is refused until the
    // subjects of the current photo have been gathered.
    if (requestBusy != 0 || capturePending != 0)
        return false;
    // The type chosen for this photo counts from here, so its messages name the right kind.
    photoType = requestedType;
    EmptyFeedbackQueue();
    if (!IsLoggedIn())
    {
        // The call still returns true here: the request was handled by telling the player, though
        // no photo follows.
        NotifyNotLoggedIn();
        state = kIdle;
        return true;
    }
    ShowMessage(kPhotoRequestStarted.id);
    // The UI is hidden before the capture is asked for, so that it stays out of the picture;
    // OnCaptured posts the matching show command.
    ModuleCommandHeader hide(kUIHide);
    GameLogicPost::Post(InboxSlot::UI, hide, true);
    state = kWaitingForMemory;
    requestBusy = 1;
    return true;
}

void PhotoRequestManager::SetImageMemory(bool lent)
{
    // Cleared before asking, so a withdrawn or refused loan leaves a null base. That null is what
    // holds Update in kWaitingForMemory; the first non-null base lets it go on to the capture.
    imageMemoryBase = nullptr;
    imageMemorySize = 0;
    const PhotoWorld::Links& links = PhotoWorld::GetLinks();
    uint8_t* base = nullptr;
    uint32_t size = 0;
    if (lent && links.lentImageMemory != nullptr && links.lentImageMemory(owner, base, size) && base != nullptr)
    {
        imageMemoryBase = base;
        imageMemorySize = size;
    }
}

void PhotoRequestManager::LockControls()
{
    if (owner != nullptr)
        owner->controlGroups.Disable(ControlGroups::kPhotoGroup, kControlReason);
}

void PhotoRequestManager::UnlockControls()
{
    // Names the same group and reason as LockControls; the two must be changed together.
    if (owner != nullptr)
        owner->controlGroups.Enable(ControlGroups::kPhotoGroup, kControlReason);
}

void PhotoRequestManager::ResetPhotoEffects()
{
    const PhotoWorld::Links& links = PhotoWorld::GetLinks();
    if (links.resetPhotoEffects != nullptr)
        links.resetPhotoEffects(owner);
}

// --- Messages. ---

namespace
{
UIMessageQueue* FeedbackQueue(GameLogicModuleData* owner)
{
    // Any missing link in the chain, be it module, message manager or queue, gives null, and the
    // callers then do nothing. Messages are thus optional and never hold up a photo.
    UIMessageManager* messages = owner != nullptr ? GetUIMessageManager(owner->uiManagers) : nullptr;
    return messages != nullptr ? messages->FindQueue(kFeedbackQueue) : nullptr;
}
} // namespace

void PhotoRequestManager::EmptyFeedbackQueue()
{
    if (UIMessageQueue* queue = FeedbackQueue(owner))
        queue->Clear();
}

void PhotoRequestManager::ShowMessage(uint32_t id)
{
    UIMessageQueue* queue = FeedbackQueue(owner);
    // A full queue drops the message without telling the caller, which is one reason RequestPhoto
    // empties the queue before its first message.
    if (queue == nullptr || queue->IsFull())
        return;
    int32_t handle = UIMessageQueue::kNoHandle;
    queue->PushMessage(handle, id, kPhotoRequestStarted.sender, nullptr, 0, nullptr);
}

void PhotoRequestManager::NotifyNotLoggedIn()
{
    ShowMessage(IsLumivista() ? kPhotoNotLoggedIn.id : kSnapshotNotLoggedIn.id);
}

void PhotoRequestManager::NotifyUploadDone()
{
    ShowMessage(IsLumivista() ? kPhotoUploaded.id : kSnapshotUploaded.id);
}

bool PhotoRequestManager::PollStorageRequest()
{
    // Expects a final answer, so TakeFinalResult must have returned true first. Only a full store
    // gets its own message; other errors return false silently.
    if (request.error == 0)
        return true;
    if (request.error == kResultStorageFull)
        ShowMessage(kPhotoStoreFull.id);
    return false;
}

bool PhotoRequestManager::CheckUploadAllowed()
{
    const PhotoWorld::Links& links = PhotoWorld::GetLinks();
    const PhotoWorld::FeatureSwitches switches =
        links.featureSwitches != nullptr ? links.featureSwitches(owner) : PhotoWorld::FeatureSwitches{};
    // Both conditions must hold: a fetchState of 2 refuses the upload even with postPhotos set,
    // and a fetchState of 4 with postPhotos clear refuses it too.
    if ((switches.fetchState == 0 || switches.fetchState == 4) && switches.postPhotos)
        return true;
    ShowMessage(switches.rivalryServiceActive ? kUploadNotAllowedRivalryActive.id : kUploadNotAllowed.id);
    return false;
}

bool PhotoRequestManager::IsLoggedIn() const
{
    const PhotoWorld::Links& links = PhotoWorld::GetLinks();
    return links.isLoggedIn != nullptr && links.isLoggedIn();
}

// --- Requests. ---

bool PhotoRequestManager::StartRequest(const void* message, uint32_t size)
{
    // The message is copied because callers build it on their stack, while the request goes on
    // reading it after they return. The copy is shallow: strings, pixels and forms it points to
    // must stay alive until the request is done, which is why those live in members or in the lent
    // memory.
    if (size > sizeof lastMessage)
        return false;
    request.Clear();
    request.NextId();
    requestId = request.requestId;
    std::memcpy(lastMessage, message, size);
    // The new id is written over bytes 8 to 11 of the copy, so the message types used here must
    // keep their request id at that offset. Whatever id the caller put there is replaced.
    std::memcpy(lastMessage + 8, &requestId, 4);
    lastMessageSize = size;
    request.Start(lastMessage, size, nullptr, nullptr);
    return true;
}

bool PhotoRequestManager::RestartRequest()
{
    if (lastMessageSize == 0)
        return false;
    // Sends the kept copy again under a fresh id. The pointers inside it are unchanged, so the
    // buffers of the first attempt must still be in place.
    request.Clear();
    request.NextId();
    requestId = request.requestId;
    std::memcpy(lastMessage + 8, &requestId, 4);
    request.Start(lastMessage, lastMessageSize, nullptr, nullptr);
    return true;
}

bool PhotoRequestManager::StartReserve()
{
    // The old addresses are emptied first, so a slot the service leaves unfilled cannot pass for
    // one from an earlier photo: StartUpload refuses an empty address.
    for (FixedString& url : uploadUrl)
        url.Truncate(0);
    LockerCreateRequest m{};
    m.head.kind = kReserveRequest;
    m.head.requestId = 0;
    for (uint32_t i = 0; i < 3; ++i)
        m.urls[i] = &uploadUrl[i];
    m.subjects = subjects;
    const Competitor* local = owner != nullptr ? owner->competitors.GetLocalCompetitor() : nullptr;
    m.competitorWord = local != nullptr ? uint32_t(local->player) : 0xFFFFFFFFu;
    m.typeName = IsLumivista() ? "LUMIVISTAS" : "SNAPSHOTS";
    return StartRequest(&m, sizeof m);
}

bool PhotoRequestManager::StartUpload(uint32_t slot, const void* data, uint32_t size)
{
    HttpUploadRequest m{};
    m.head.kind = kUploadRequest;
    // Only over a secure connection: the slot address comes from the service's reply.
    const char* url = uploadUrl[slot].GetText();
    // An address as long as the field is refused too, since the copy below needs one more byte for
    // the terminator.
    if (!IsSecureUrl(url) || std::strlen(url) >= sizeof m.url)
        return false;
    std::memcpy(m.url, url, std::strlen(url) + 1);
    m.data = data;
    m.byteCount = size;
    m.contentType = kUploadContentTypeJpeg;
    return StartRequest(&m, sizeof m);
}

bool PhotoRequestManager::StartCommit()
{
    for (FixedString& id : contentId)
        id.Truncate(0);
    LockerConfirmRequest m{};
    m.head.kind = kCommitRequest;
    // The commit is sent after a failed upload as well, with success at 0, so the service hears
    // about the reserved slots either way.
    m.success = uploadsSucceeded;
    for (uint32_t i = 0; i < 3; ++i)
        m.urls[i] = &contentId[i];
    return StartRequest(&m, sizeof m);
}

bool PhotoRequestManager::StartReport()
{
    const PhotoWorld::Links& links = PhotoWorld::GetLinks();
    OnlineHttpFormRequest m{};
    m.head.kind = kReportRequest;
    // The session key travels in the address, so the address must be a secure one.
    if (links.photoServiceUrl == nullptr || !links.photoServiceUrl(m.url, sizeof m.url) || !IsSecureUrl(m.url))
        return false;
    const char* key = links.sessionKey != nullptr ? links.sessionKey() : "";
    if (!UrlAppendEncoded(m.url, sizeof m.url, "?session=", key != nullptr ? key : "") ||
        !UrlAppendEncoded(m.url, sizeof m.url, "&platform=", kPlatformName))
        return false;
    reportForm[0] = 0;
    WebForm form(reportForm, sizeof reportForm);
    // The chain stops at the first field that cannot be added, and the report is then not sent at
    // all rather than sent with parts missing.
    bool ok = form.AddUIntField("cid", cid) && form.AddField("xid-full", contentId[0].GetText()) &&
              form.AddField("xid-prev", contentId[1].GetText()) && form.AddField("xid-thum", contentId[2].GetText()) &&
              form.AddField("type", IsLumivista() ? "lumivista" : "snapshot");
    for (uint32_t i = 0; ok && i < subjectCount; ++i)
    {
        char name[24]; // "vehicle" and any 32-bit index
        std::snprintf(name, sizeof name, "driver%u", i);
        ok = form.AddField(name, subjects[i].driverName.GetText());
        std::snprintf(name, sizeof name, "vehicle%u", i);
        ok = ok && form.AddUIntField(name, subjects[i].vehicleId);
    }
    ok = ok && form.AddField("perspective", copPerspective != 0 ? "Cop" : "Racer");
    // A road of 0 means none is known, and the field is left out instead of being sent as 0.
    if (ok && road != 0)
        ok = form.AddUIntField("road", road);
    ok = ok && form.AddUIntField("mode", mode);
    if (!ok)
        return false;
    // The form stays here, and the answer goes into the lent memory, never past it.
    m.body = reportForm;
    m.bodyLength = uint32_t(strnlen(reportForm, sizeof reportForm));
    m.bodyCapacity = sizeof reportForm;
    m.contentType = kHttpFormUrlEncoded;
    // The answer may overwrite the captured picture and the encoded copies. That is harmless at
    // this point, because the report starts only after the uploads and the commit have finished.
    // With no lent memory the capacity is 0.
    m.response = reinterpret_cast<char*>(imageMemoryBase);
    m.responseCapacity = imageMemoryBase != nullptr ? imageMemorySize : 0;
    return StartRequest(&m, sizeof m);
}

// --- Encoding. ---

bool PhotoRequestManager::TakeBuffers()
{
    // All five buffers are taken at once in stage 1, 778048 bytes in all, before the encoder draws
    // its rows from the same arena. Stages 3 and 5 rely on the preview and thumbnail buffers taken
    // here. The pixel buffers hold four bytes a pixel: 240 x 135 x 4 = 129600.
    fullJpeg = static_cast<uint8_t*>(arena.Allocate(kFullJpegBytes));
    previewPixels = static_cast<uint8_t*>(arena.Allocate(kPreviewPixelBytes));
    previewJpeg = static_cast<uint8_t*>(arena.Allocate(kPreviewJpegBytes));
    thumbnailPixels = static_cast<uint8_t*>(arena.Allocate(kThumbnailPixelBytes));
    thumbnailJpeg = static_cast<uint8_t*>(arena.Allocate(kThumbnailJpegBytes));
    return fullJpeg != nullptr && previewPixels != nullptr && previewJpeg != nullptr && thumbnailPixels != nullptr &&
           thumbnailJpeg != nullptr;
}

bool PhotoRequestManager::Encode(uint8_t* pixels, uint32_t width, uint32_t height, uint8_t* out, uint32_t capacity,
                                 uint32_t& bytes)
{
    bytes = 0;
    ArenaAllocator rows(arena);
    JpegEncoder encoder(&rows);
    RgbaToArgb(pixels, width * height);
    const bool ok = encoder.Encode(&rows, width, height, width * 4, 32, pixels, kJpegQuality, out, capacity, &bytes);
    // The channel order is put back even when encoding failed. The full capture is read again by
    // EncodeScaled for the preview and the thumbnail, whose colours would otherwise be shifted by
    // one channel.
    ArgbToRgba(pixels, width * height);
    return ok && bytes > 0 && bytes <= capacity;
}

bool PhotoRequestManager::EncodeScaled(uint32_t width, uint32_t height, uint8_t* pixels, uint8_t* out,
                                       uint32_t capacity, uint32_t& bytes)
{
    // Both small pictures are scaled from the full capture, not one from the other, so the
    // captured pixels must stay intact until stage 5 has run.
    ImageManager::ScaleFrame(static_cast<const uint8_t*>(captureStatus.pixels), captureStatus.width,
                             captureStatus.height, captureStatus.width * 4, pixels, width, height);
    return Encode(pixels, width, height, out, capacity, bytes);
}

void PhotoRequestManager::SaveLocalFile(uint32_t bytes)
{
    const PhotoWorld::Links& links = PhotoWorld::GetLinks();
    // Index 0 is the Lumivista folder and 1 the snapshot folder, the same order Start scans them
    // in. A failure anywhere in this method only loses the local copy; the upload goes on.
    const uint32_t kind = IsLumivista() ? 0 : 1;
    FixedStringN<UserPaths::kPathCapacity> folder;
    if (links.photoFolder == nullptr || !links.photoFolder(kind, folder))
        return;
    if (UserPaths::CreateFolderPath(folder.GetText(), nullptr) != 0)
        return;
    const int32_t number = SaveNumberedFile(folder.GetText(), fileIndex[kind], fullJpeg, bytes);
    if (number >= 0)
        fileIndex[kind] = uint32_t(number);
}

// --- The frame step. ---

bool PhotoRequestManager::TakeFinalResult()
{
    if (!RequestDone())
        return false;
    // A retry answer is not final: the request is started again and false is returned, so the
    // caller keeps its state and asks again on a later frame.
    if (request.error != kResultRetry)
        return true;
    RestartRequest();
    return false;
}

bool PhotoRequestManager::AbandonWhenLoggedOut()
{
    if (IsLoggedIn())
        return false;
    // The request in flight is waited for before the manager is idle again.
    NotifyNotLoggedIn();
    state = kAbandoning;
    return true;
}

void PhotoRequestManager::ToIdle()
{
    // Releasing the arena makes every encode buffer invalid, so no request may still be using one
    // when this runs. The lent block itself is not given back here; SetImageMemory alone changes
    // it.
    state = kIdle;
    arena.Release();
    fullJpeg = previewPixels = previewJpeg = thumbnailPixels = thumbnailJpeg = nullptr;
}

void PhotoRequestManager::FailToIdle()
{
    NotifyNotLoggedIn();
    ToIdle();
}

void PhotoRequestManager::OnCaptured()
{
    // The UI is brought back before any check, so every way out of this method leaves it visible.
    ModuleCommandHeader show(kUIShow);
    GameLogicPost::Post(InboxSlot::UI, show, true);
    if (captureStatus.request.state != GraphicsRequestStatus::kCaptured)
    {
        ToIdle();
        return;
    }
    // The pixels must lie inside the lent memory; what follows them is the working area.
    const uint8_t* base = imageMemoryBase;
    const uint8_t* end = base + imageMemorySize;
    const auto* pixels = static_cast<uint8_t*>(captureStatus.pixels);
    // Widened before multiplying: 65536 by 65536 pixels at four bytes each would come to 0 in 32
    // bits and pass the size test. The test below compares against the room left after the pixels,
    // so no address beyond the block has to be formed.
    const uint64_t pixelBytes = uint64_t(captureStatus.width) * captureStatus.height * 4;
    if (base == nullptr || pixels == nullptr || captureStatus.width == 0 || captureStatus.height == 0 ||
        pixels < base || pixels > end || pixelBytes > uint64_t(end - pixels))
    {
        FailToIdle();
        return;
    }
    uint8_t* freeStart = const_cast<uint8_t*>(pixels) + pixelBytes;
    arena.Init(freeStart, uint32_t(end - freeStart));
    if (!IsLoggedIn())
    {
        FailToIdle();
        return;
    }
    if (!CheckUploadAllowed())
    {
        ToIdle();
        return;
    }
    StartReserve();
    state = kReserving;
}

void PhotoRequestManager::EndUploads()
{
    StartCommit();
    state = kCommitting;
}

void PhotoRequestManager::UpdateUploads()
{
    uint32_t bytes = 0;
    // Odd stages make a picture and start its upload, even stages wait for the answer: 1 and 2 for
    // the full picture, 3 and 4 for the preview, 5 and 6 for the thumbnail. The first failed
    // upload skips the rest and goes straight to the commit.
    switch (uploadStage)
    {
    case 1:
        // A photo whose buffers or picture cannot be made is not sent at all.
        if (!TakeBuffers() || !Encode(static_cast<uint8_t*>(captureStatus.pixels), captureStatus.width,
                                      captureStatus.height, fullJpeg, kFullJpegBytes, bytes))
        {
            FailToIdle();
            return;
        }
        SaveLocalFile(bytes);
        if (!StartUpload(0, fullJpeg, bytes))
        {
            uploadsSucceeded = 0;
            EndUploads();
            return;
        }
        uploadStage = 2;
        return;
    case 3:
    case 5:
    {
        const bool preview = uploadStage == 3;
        const bool made = preview ? EncodeScaled(kPreviewWidth, kPreviewHeight, previewPixels, previewJpeg,
                                                 kPreviewJpegBytes, bytes)
                                  : EncodeScaled(kThumbnailWidth, kThumbnailHeight, thumbnailPixels, thumbnailJpeg,
                                                 kThumbnailJpegBytes, bytes);
        if (!made || !StartUpload(preview ? 1 : 2, preview ? previewJpeg : thumbnailJpeg, bytes))
        {
            uploadsSucceeded = 0;
            EndUploads();
            return;
        }
        uploadStage = preview ? 4 : 6;
        return;
    }
    case 2:
    case 4:
    case 6:
        if (!TakeFinalResult())
            return;
        uploadsSucceeded = request.error == 0 ? 1 : 0;
        // Success at stage 2 or 4 moves on to the next picture. Success at stage 6, or an error at
        // any of the three, ends the uploads, with uploadsSucceeded telling the commit which it
        // was.
        if (uploadsSucceeded != 0 && uploadStage != 6)
            ++uploadStage;
        else
            EndUploads();
        return;
    default:
        EndUploads();
        return;
    }
}

void PhotoRequestManager::Update()
{
    ManagerCallLog::Record(kLogName, "Update");
    // Runs before the switch, so the states below judge the request as it stands after this
    // frame's step.
    request.Update();
    switch (state)
    {
    case kIdle:
        photoType = requestedType;
        return;
    case kWaitingForMemory:
        if (imageMemoryBase != nullptr)
            state = kCapture;
        return;
    case kMemoryReady:
        state = kCapture;
        return;
    case kCapture:
    {
        captureStatus = GraphicsRequestStatus{};
        // Set to pending before the command goes out, so a kCaptured left from the previous photo
        // cannot be taken for this one's answer. The graphics side answers through the address of
        // captureStatus, so this object must not move while a capture is out.
        captureStatus.request.state = GraphicsRequestStatus::kPending;
        PhotoRequest c{};
        c.header = ModuleCommandHeader(kPhotoRequest, &captureStatus.request);
        c.fourBytePixels = 1;
        c.smallCapture = IsLumivista() ? 0 : 1;
        c.destination = imageMemoryBase;
        c.destinationSize = imageMemorySize;
        c.zero = 0;
        c.result = &captureStatus;
        // A full inbox takes the command on a later frame.
        if (!GameLogicPost::Post(InboxSlot::Graphics, c, true))
            return;
        // Set only once the command is accepted; from here the after-loop pass is wanted, and its
        // probes belong to this capture.
        capturePending = 1;
        state = kCapturePending;
        return;
    }
    case kCapturePending:
        if (captureStatus.request.state == GraphicsRequestStatus::kCaptured ||
            captureStatus.request.state == GraphicsRequestStatus::kRefused)
            OnCaptured();
        return;
    case kReserving:
        if (!TakeFinalResult())
            return;
        if (PollStorageRequest())
        {
            uploadsSucceeded = 1;
            uploadStage = 1;
            state = kEncoding;
        }
        else
            ToIdle();
        return;
    case kEncoding:
        UpdateUploads();
        return;
    case kCommitting:
        if (AbandonWhenLoggedOut() || !TakeFinalResult())
            return;
        // A commit that reported failed uploads ends here even if the service accepted it, because
        // there is no finished photo to report.
        if (request.error == 0 && uploadsSucceeded != 0)
        {
            cid = RequestReply::Word(request, RequestReply::kConfirmedId);
            state = kReporting;
        }
        else
            ToIdle();
        return;
    case kReporting:
    {
        // Goes idle directly instead of through kAbandoning, because the commit has already
        // finished and no request is in flight.
        if (!IsLoggedIn())
        {
            FailToIdle();
            return;
        }
        const PhotoWorld::Links& links = PhotoWorld::GetLinks();
        if (photoType == 1 && links.checkRivalryPhoto != nullptr)
        {
            uint32_t vehicles[kMaxSubjects];
            int32_t competitors[kMaxSubjects];
            for (uint32_t i = 0; i < subjectCount; ++i)
            {
                vehicles[i] = subjects[i].vehicleId;
                competitors[i] = subjects[i].competitor;
            }
            links.checkRivalryPhoto(vehicles, competitors, subjectCount);
        }
        const bool started = StartReport();
        // The form already holds the subjects and the id as text, so they can be cleared whether
        // or not the report was started.
        subjectCount = 0;
        cid = 0;
        if (!started)
        {
            ToIdle();
            return;
        }
        state = kReportPending;
        return;
    }
    case kReportPending:
        if (AbandonWhenLoggedOut() || !TakeFinalResult())
            return;
        if (request.error == 0)
            NotifyUploadDone();
        ToIdle();
        return;
    case kAbandoning:
        // The old request may still use this manager's strings or the lent memory, so both are
        // kept until it is no longer pending. Its result is then thrown away.
        if (request.state == NetworkRequest::kPending)
            return;
        request.Clear();
        ToIdle();
        return;
    default:
        return;
    }
}

// --- The runner's pass after the update loop. ---

void PhotoRequestManager::PostVisibilityProbes()
{
    ManagerCallLog::Record(kLogName, "PostVisibilityProbes");
    if (capturePending == 0)
        return;
    const PhotoWorld::Links& links = PhotoWorld::GetLinks();
    Vector4 planes[Frustum::kVectors];
    Vector4 camera{};
    if (links.renderCamera == nullptr || !links.renderCamera(planes, camera) || links.car == nullptr ||
        links.sceneQueries == nullptr)
        return;
    VX::Scene::SceneQueryBuffer* queries = links.sceneQueries();
    if (queries == nullptr)
        return;
    for (uint32_t i = 0; i < kCars; ++i)
    {
        const PhotoWorld::Car car = links.car(int32_t(i));
        if (!car.activeWithModel)
            continue;
        const Vector4 sphere{car.position.x, car.position.y, car.position.z, car.radius};
        // Cars wholly outside the view are skipped, so a probe is spent only on those that could
        // be in the picture.
        if (!Frustum::TestSphere(planes, sphere))
            continue;
        // The probe ends 1.0 above the car's position, so a car at height 3 is probed at height 4.
        // The tag carries the car in its low 16 bits and the requester above them: car 5 gives
        // 0x20005.
        const Vector4 end{car.position.x, car.position.y + kProbeLift, car.position.z, car.position.w};
        VX::Scene::SetBusy(&queries->state);
        VX::Scene::SceneQueryList::AddSegment(queries->segmentBlocked, i | kProbeRequester, 0xFFFFFFFFu, 0, camera,
                                              end, 0xFFFF, 0);
        VX::Scene::ClearBusy(&queries->state);
    }
}

void PhotoRequestManager::CollectSubjects()
{
    ManagerCallLog::Record(kLogName, "CollectSubjects");
    if (capturePending == 0)
        return;
    const PhotoWorld::Links& links = PhotoWorld::GetLinks();
    const Competitor* local = owner != nullptr ? owner->competitors.GetLocalCompetitor() : nullptr;
    copPerspective = local != nullptr && local->isCop != 0 ? 1 : 0;
    // Photo type 2 reports road 1 without asking; the other types use the local road, or 0 when it
    // cannot be had.
    road = photoType == 2 ? 1 : (links.localRoad != nullptr ? links.localRoad(owner) : 0);
    mode = links.modeIdentifier != nullptr ? links.modeIdentifier(owner) : 0;
    subjectCount = 0;
    const VX::Scene::SceneOutput* output = links.sceneResults != nullptr ? links.sceneResults() : nullptr;
    if (output != nullptr)
    {
        const auto& stream = output->results;
        for (int32_t at = stream.First(); at >= 0 && subjectCount < kMaxSubjects; at = stream.Next(at))
        {
            const uint8_t* p = stream.Payload(at);
            uint32_t tag = 0;
            if (stream.Kind(at) != VX::Scene::kResultBlocked || stream.Size(at) < 8)
                continue;
            std::memcpy(&tag, p, 4);
            const uint32_t carIndex = tag & 0xFFFFu;
            // Other users' probes share this result stream, so the requester byte must be 2. A
            // zero in the fifth byte counts as a clear line to the car; 0x20005 with a zero there
            // adds car 5.
            if (Requester(tag) != 2 || p[4] != 0 || carIndex >= kCars)
                continue;
            Subject& s = subjects[subjectCount++];
            s = Subject{};
            s.vehicleId = links.car != nullptr ? links.car(int32_t(carIndex)).vehicleId : 0;
            for (int32_t c = 0; owner != nullptr && c < int32_t(CompetitorsManager::kCompetitors); ++c)
            {
                const Competitor* driver = owner->competitors.GetActive(c);
                // Cars driven by the AI stay in the list with their vehicle id, but keep an empty
                // name and competitor -1.
                if (driver == nullptr || driver->car != int32_t(carIndex) || driver->type == kCompetitorAI)
                    continue;
                s.competitor = c;
                SetName(s.driverName, driver->name);
                break;
            }
        }
    }
    // Clearing both flags ends the after-loop pass and lets RequestPhoto accept again, so this
    // must come after the subjects are stored.
    capturePending = 0;
    requestBusy = 0;
}
