#pragma once
// The photo requests: when the player asks for a photo (a Lumivista photo from the photo mode, or
// a plain snapshot) the graphics module captures the game view into memory the photo-memory
// arbitration lends; the cars in the picture and their drivers are found with scene probes; the
// picture is encoded as a full JPEG, a preview and a thumbnail, saved to the user's pictures
// folder, uploaded to three storage slots the online service reserves, committed, and reported
// with its subjects to the web service. The player hears how it went through the feedback queue.
// One member of the game-logic module; main thread only.
#include <cstdint>

#include "core/memory/linear_arena.h"
#include "core/text/fixed_string.h"
#include "graphics/graphics_module.h"
#include "network/network_request.h"
#include "network/network_request_pool.h"

struct GameLogicModuleData;

class PhotoRequestManager
{
public:
    enum State : uint32_t
    {
        kConstructed = 0,
        kIdle = 1,
        kWaitingForMemory = 2,
        kMemoryReady = 3,
        kCapture = 4,
        kCapturePending = 5,
        kReserving = 7,
        kEncoding = 8,
        kCommitting = 9,
        kReporting = 10,
        kReportPending = 11,
        kAbandoning = 12,
    };
    // Request kinds of the online requests.
    static constexpr uint32_t kUploadRequest = 30;
    static constexpr uint32_t kReportRequest = 31;
    static constexpr uint32_t kReserveRequest = 60;
    static constexpr uint32_t kCommitRequest = 61;
    // Request results.
    static constexpr uint32_t kResultRetry = 7;
    static constexpr uint32_t kResultStorageFull = 50;

    static constexpr uint32_t kUrlCapacity = 257;
    static constexpr uint32_t kContentIdCapacity = 65;
    static constexpr uint32_t kNameCapacity = 20;
    static constexpr uint32_t kMaxSubjects = 8;
    static constexpr uint32_t kCars = 8;

    static constexpr uint32_t kFullJpegBytes = 524288;
    static constexpr uint32_t kPreviewWidth = 240, kPreviewHeight = 135;
    static constexpr uint32_t kPreviewPixelBytes = 129600;
    static constexpr uint32_t kPreviewJpegBytes = 71680;
    static constexpr uint32_t kThumbnailWidth = 72, kThumbnailHeight = 40;
    static constexpr uint32_t kThumbnailPixelBytes = 11520;
    static constexpr uint32_t kThumbnailJpegBytes = 40960;
    static constexpr uint32_t kPhotoWidth = 1280, kPhotoHeight = 720;
    static constexpr uint32_t kSnapshotWidth = 640, kSnapshotHeight = 360;
    static constexpr int32_t kJpegQuality = 90;

    // The line probes' requester byte (bits 16 to 23 of the tag) and the scene query kind.
    static constexpr uint32_t kProbeRequester = 0x20000;
    static constexpr uint32_t kProbeKind = 2;
    static constexpr float kProbeLift = 1.0f;
    // Control group 0 (the photo controls) is locked for this reason.
    static constexpr uint32_t kControlReason = 4;

    struct Subject
    {
        uint32_t vehicleId = 0;
        FixedStringN<kNameCapacity> driverName;
        int32_t competitor = -1;
    };

    // The form of the report: the web-service report's fields, posted from here.
    static constexpr uint32_t kReportFormCapacity = 2048;

    PhotoRequestManager() = default;
    PhotoRequestManager(const PhotoRequestManager&) = delete;
    PhotoRequestManager& operator=(const PhotoRequestManager&) = delete;

    // Everything empty, state 0; the module it belongs to (null in tests that need none).
    void Construct(GameLogicModuleData* module = nullptr);
    bool IsReady() const;
    // The staged load: state 1, memory and types cleared, both next file numbers found.
    bool Start();
    // The type the next photo takes (1 and 2 a Lumivista photo, else a snapshot); the idle state
    // takes it over.
    void SetRequestedType(uint32_t type) { requestedType = type; }
    // The UI action. False when a photo is still being taken.
    bool RequestPhoto();
    // From the photo-memory arbitration: with the flag set the arbitration's block is lent.
    void SetImageMemory(bool lent);
    void LockControls();
    void UnlockControls();
    void ResetPhotoEffects();
    void Update();
    // The runner's pass after the update loop, before and after the scene synchronisation.
    void PostVisibilityProbes();
    void CollectSubjects();
    bool Shutdown();
    void Release();

    // Whether the runner's after-loop pass is wanted: while a capture is out.
    bool WantsAfterLoopPass() const { return capturePending != 0; }

    uint32_t GetState() const { return state; }
    uint32_t GetUploadStage() const { return uploadStage; }
    uint32_t GetPhotoType() const { return photoType; }
    uint32_t GetSubjectCount() const { return subjectCount; }
    const Subject& GetSubject(uint32_t i) const { return subjects[i < kMaxSubjects ? i : 0]; }
    uint32_t GetFileIndex(uint32_t kind) const { return fileIndex[kind < 2 ? kind : 1]; }
    bool IsLumivista() const { return photoType == 1 || photoType == 2; }
    const NetworkRequest& GetRequest() const { return request; }

    // The next free local file number of the folder from `after` + 1: the first n with no
    // "image<n>.jpg" there; `after` itself when the folder cannot be read.
    static uint32_t FindFreeFileNumber(const char* folder, uint32_t after);
    // Writes the bytes to "image<n>.jpg" in the folder, n the first free number from after + 1,
    // never over an existing file or through a link. The number used, or -1 when nothing was written.
    static int32_t SaveNumberedFile(const char* folder, uint32_t after, const void* data, uint32_t size);

private:
    void ToIdle();
    void FailToIdle();
    void OnCaptured();
    bool TakeBuffers();
    // The pixels (R, G, B, A) as a JPEG into out; the pixels are left as they were.
    bool Encode(uint8_t* pixels, uint32_t width, uint32_t height, uint8_t* out, uint32_t capacity, uint32_t& bytes);
    bool EncodeScaled(uint32_t width, uint32_t height, uint8_t* pixels, uint8_t* out, uint32_t capacity,
                      uint32_t& bytes);
    void SaveLocalFile(uint32_t bytes);
    bool StartReserve();
    bool StartUpload(uint32_t slot, const void* data, uint32_t size);
    bool StartCommit();
    bool StartReport();
    void UpdateUploads();
    void EndUploads();
    // Starts the message under a new request id, keeping a copy for a retry.
    bool StartRequest(const void* message, uint32_t size);
    bool RestartRequest();
    bool RequestDone() const { return request.state == NetworkRequest::kDone; }
    // True once the request has its final answer; a retry answer starts it again first.
    bool TakeFinalResult();
    // After a lost login: the failure message, and the request in flight waited for.
    bool AbandonWhenLoggedOut();
    void ShowMessage(uint32_t id);
    // The not-logged-in message of the photo's kind.
    void NotifyNotLoggedIn();
    // The uploaded message of the photo's kind.
    void NotifyUploadDone();
    // Whether the online service lets the taken photo be posted; when it does not, its notice is
    // shown (the second one while the rivalry service is active).
    bool CheckUploadAllowed();
    // The storage-slot request's final answer: true for a slot; false otherwise, a full store
    // told.
    bool PollStorageRequest();
    void EmptyFeedbackQueue();
    bool IsLoggedIn() const;

    uint32_t state = kConstructed;
    uint32_t uploadStage = 0;
    NetworkRequest request;
    uint32_t requestId = NetworkRequest::kNoRequestId;
    FixedStringN<kUrlCapacity> uploadUrl[3];
    FixedStringN<kContentIdCapacity> contentId[3];
    uint32_t cid = 0;
    uint8_t uploadsSucceeded = 0;
    GraphicsRequestStatus captureStatus{};
    uint8_t* imageMemoryBase = nullptr;
    uint32_t imageMemorySize = 0;
    LinearArena arena;
    uint8_t* fullJpeg = nullptr;
    uint8_t* previewPixels = nullptr;
    uint8_t* previewJpeg = nullptr;
    uint8_t* thumbnailPixels = nullptr;
    uint8_t* thumbnailJpeg = nullptr;
        GameLogicModuleData* owner = nullptr;
    uint32_t photoType = 0;
    uint32_t requestedType = 0;
    uint8_t capturePending = 0;
    uint8_t requestBusy = 0;
    Subject subjects[kMaxSubjects];
    uint32_t subjectCount = 0;
    uint8_t copPerspective = 0;
    uint32_t road = 0;
    uint32_t mode = 0;
    // The last number saved in each photo folder: the next save tries the numbers after it.
    uint32_t fileIndex[2] = {};
    // The request last started, for a retry.
    static constexpr size_t kLargestMessage =
        sizeof(HttpUploadRequest) > sizeof(OnlineHttpFormRequest) ? sizeof(HttpUploadRequest) : sizeof(OnlineHttpFormRequest);
    alignas(8) uint8_t lastMessage[kLargestMessage] = {};
    char reportForm[kReportFormCapacity] = {};
    uint32_t lastMessageSize = 0;
};
