#pragma once
// The local player's profile picture: the live webcam stream shown to the UI, the still taken
// from it in three JPEG sizes, the block the player profile stores them in, their upload to the
// online content locker and the rivalry service, the fetch of the player's own picture back
// from the locker, the decode of the stored JPEGs for display, and the one download of another
// player's picture the profile picture manager asks for at a time. Main thread only.
//
// Held by value in the game-logic module: everything here is built and destroyed inline.
#include <cstddef>
#include <cstdint>

#include "app/modules/module_command_header.h"
#include "core/memory/memory_heap.h"
#include "core/text/fixed_string.h"
#include "network/network_request.h"
#include "player/save/profile_picture_store.h"
#include "render/device/raster.h"

struct WebcamFrame;
class SaveGameBlock;
class NetworkRequestPool;
namespace DovBinding
{
class BindingManager;
}

#pragma pack(push, 1)
struct ProfilePicBlock
{
    static constexpr uint32_t kFullBytes = 14336;
    static constexpr uint32_t kPreviewBytes = 8192;
    static constexpr uint32_t kThumbnailBytes = 6144;

    uint8_t marker;        // always written 0; a stored block with another marker is ignored
    uint8_t uploadPending; // 1: the local picture has not been uploaded
    uint8_t reserved[2];
    uint32_t fullSize;
    uint32_t previewSize;
    uint32_t thumbnailSize;
    uint8_t full[kFullBytes];
    uint8_t preview[kPreviewBytes];
    uint8_t thumbnail[kThumbnailBytes];
};
#pragma pack(pop)
static_assert(offsetof(ProfilePicBlock, full) == 16 && offsetof(ProfilePicBlock, preview) == 14352);
static_assert(offsetof(ProfilePicBlock, thumbnail) == 22544 && sizeof(ProfilePicBlock) == 28688);

// What the image manager needs of the modules around it. The game's own goes through the
// peripherals module and the peripherals and graphics inboxes; tests give their own.
class ImageManagerHost
{
public:
    virtual bool IsWebcamAvailable() = 0;
    // Capturing without an error.
    virtual bool IsWebcamCapturing() = 0;
    // The latest frame; null while none has arrived.
    virtual const WebcamFrame* GetWebcamFrame() = 0;
    // Peripherals command kind 0 (start) or 1 (stop).
    virtual void SendWebcamCommand(uint32_t kind) = 0;
    // Graphics command 1: copy the pixels into the raster; pending is answered when done.
    virtual void PostImageUpload(RequestStatus* pending, KoRaster* raster, const void* pixels, uint32_t width,
                                 uint32_t height, uint32_t pitch) = 0;
    virtual void RequestSave() = 0;

protected:
    ~ImageManagerHost() = default;
};

class ImageManager
{
public:
    static constexpr uint32_t kFullWidth = 128, kFullHeight = 96;
    static constexpr uint32_t kPreviewSide = 48;
    static constexpr uint32_t kThumbnailSide = 22;
    static constexpr uint32_t kDownloadBytes = 51200;
    static constexpr uint32_t kReplyBytes = 1024;
    static constexpr uint32_t kGamertagCapacity = 20;
    static constexpr int32_t kJpegQuality = 90;
    static constexpr uint32_t kStreamWidth = 320, kStreamHeight = 240;
    static constexpr const char* kContentType = "PROFILEPIC";

    // Idle states at construction.
    static constexpr uint32_t kCaptureIdle = 6, kUploadIdle = 12, kDecodeIdle = 6, kSyncIdle = 10;
    enum DownloadState : uint32_t
    {
        kDownloadReady = 1,
        kDownloadRequested = 2,
        kDownloadSent = 3,
        kDownloadReceived = 4,
        kDownloadDecoding = 5,
        kDownloadDecoded = 6,
        kDownloadFailed = 7,
        kDownloadNotLoaded = 8,
    };

    ImageManager() = default;
    ImageManager(const ImageManager&) = delete;
    ImageManager& operator=(const ImageManager&) = delete;

    // The module heap the buffers come from, the host (the game's own when null) and the request
    // pool (the program's when null).
    void Construct(MemoryHeap* heap, ImageManagerHost* host, NetworkRequestPool* pool = nullptr);

    // The module's load step: true once the buffers and the stream raster are there.
    // The "ImageManager" type, its "WebcamStream" getter and the "Images" object.
    bool RegisterBindings(DovBinding::BindingManager& bindings);

    bool Load();
    bool IsReady();
    void Update();
    // Gives the buffers back; true when done.
    bool Reset();
    // Clears both requests and releases the stream raster (after giving the buffers back);
    // always done.
    bool Shutdown();
    void Release();

    // UI actions.
    bool IsWebcamAvailable() { return Host().IsWebcamAvailable(); }
    bool TryStartWebcamStream();
    bool TryPauseWebcamStream();
    void CancelWebcamStream();
    bool SaveProfilePicToVantix();
    uint32_t GetProfilePicUploadStatus() const;

    // Game flow.
    void StartSync() { syncState = 0; }

    // Save game.
    bool NeedsSave() const { return profileChanged; }
    // Copies the block into destination (sizeof(ProfilePicBlock) bytes).
    void SaveToProfile(void* destination);
    // Takes a stored block when its marker is 0; sizes beyond their areas empty the block.
    void LoadFromProfile(const void* source);

    // Profile picture manager.
    bool RequestDownload(uint32_t requesterTag, uint32_t pictureId);
    bool SendDownload(const char* gamertag, bool big);
    uint32_t GetDownloadState(uint32_t requesterTag, uint32_t pictureId) const;
    void DecodeDownload(uint8_t* destination, uint32_t* width, uint32_t* height, uint32_t maxWidth,
                        uint32_t maxHeight);
    void ResetDownload()
    {
        downloadState = kDownloadReady;
        requesterTag = 1;
        requestedId = 0;
    }

    // The stream raster while the webcam has a frame, else null.
    KoRaster* GetWebcamStream();

    // Scales a w x h source of 32-bit pixels (pitch bytes a row) to W x H: cropped about the
    // centre to the destination's aspect, then nearest samples.
    static void ScaleFrame(const uint8_t* source, uint32_t w, uint32_t h, uint32_t pitch, uint8_t* destination,
                           uint32_t W, uint32_t H);
    // Decodes a JPEG of at most maxWidth x maxHeight into 32-bit pixels with each pixel's bytes
    // reversed, through the networking SDK's decoder. False for fewer than 16 bytes, no FF D8, a bad header, a larger picture or a
    // failed decode.
    static bool DecodeJpeg(const uint8_t* data, uint32_t size, uint8_t* destination, uint32_t maxWidth,
                           uint32_t maxHeight, uint32_t* width, uint32_t* height);

    bool streamActive = false;
    bool streamWanted = false;
    bool captureJob = false;
    bool uploadJob = false;
    uint32_t captureState = kCaptureIdle;
    uint32_t uploadState = kUploadIdle;
    uint32_t decodeState = kDecodeIdle;
    uint32_t syncState = kSyncIdle;
    FixedStringN<257> urls[3];
    FixedStringN<65> imageIds[3];
    uint8_t* pixels[3] = {};
    bool createFailed = false;
    bool existsOnServer = false;
    bool uploadError = false;
    uint32_t contentId = 0;
    bool serverCopyNotSaved = false;
    ProfilePicBlock* block = nullptr;
    bool profileChanged = false;
    bool localPictureUpdated = false;
    uint32_t loadState = 0;
    uint32_t downloadState = kDownloadNotLoaded;
    uint32_t requestedId = 0;
    uint32_t requesterTag = 0;
    char gamertag[kGamertagCapacity] = {};
    bool bigPicture = false;
    NetworkRequest lockerRequest;
    NetworkRequest downloadRequest;
    uint8_t reply[kReplyBytes] = {};
    MemoryHeap* heap = nullptr;
    ImageManagerHost* host = nullptr;
    NetworkRequestPool* pool = nullptr;
    // The save game that stores the block; the game's host asks it for a save.
    SaveGameBlock* saveGame = nullptr;
    uint8_t* downloadBuffer = nullptr;
    uint32_t downloadedBytes = 0;
    KoRaster* streamRaster = nullptr;
    KoRaster streamRasterRecord{};
    RequestStatus streamUpdatePending{};

private:
    NetworkRequestPool& Pool();
    ImageManagerHost& Host();
    // The host's save request, or the save game's when the game's own host is used.
    void AskForSave();
    void CaptureStep();
    void CaptureSize(uint32_t which, uint32_t width, uint32_t height, uint8_t* area, uint32_t capacity,
                     uint32_t* size);
    void DecodeStep();
    void UploadStep();
    void SyncStep();
    void PollDownload();
    void StartUploadJob();
    void StopStream();
    bool HasFrame();

    // Each sends one record through the first slot (the locker's) or the second (downloads).
    void SendList();
    void SendCreate();
    void SendConfirm(bool success);
    void SendUpdate();
    void SendDelete();
    void SendUpload(const uint8_t* data, uint32_t bytes, const FixedString& url);
    void SendFileDownload(NetworkRequest& slot, const char* url, void* destination, uint32_t capacity);
    // False (download state 7) when the URL cannot be built.
    bool SendPictureDownload();
    // The service URL of the kind with the session key and platform; false unless it is HTTPS.
    bool BuildSessionUrl(uint32_t kind, char* url);
    bool SendRivalryPost();
    // A pending or finished request: true once it is done and not refused for a full pool; a
    // refused one is sent again at once.
    bool Finished(NetworkRequest& slot);

    // The last record sent through each slot (0 the locker's, 1 downloads), sent again when the
    // pool was full.
    alignas(8) uint8_t m_lastRecord[2][1600] = {};
    uint32_t m_lastRecordBytes[2] = {};
    void Send(NetworkRequest& slot, const void* record, uint32_t size);
};

// The image manager's picture block as the save game carries it in the profile file.
class ImageProfileStore final : public ProfilePictureStore
{
public:
    explicit ImageProfileStore(ImageManager* images) : m_images(images) {}
    bool NeedsSave() const override;
    void SaveToProfile(void* destination) override;
    void LoadFromProfile(const void* source) override;

private:
    ImageManager* m_images;
};
