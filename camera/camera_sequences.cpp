// Camera sequences: shots tried in order until one passes its checks.
#include <cstring>

#include "camera/player_camera.h"

namespace
{
uint32_t SequenceWord(const uint8_t* at)
{
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// The resource block a handle's data lies in.
struct SequenceBlock
{
    // Both stay 0 for a handle without data, and then Holds refuses any range of one byte or more
    // and Fitting returns 0.
    uintptr_t begin = 0;
    uintptr_t end = 0;

    explicit SequenceBlock(const DovResource::THandle& h)
    {
        if (h.GetData() == nullptr)
            return;
        begin = uintptr_t(h.entry->Main());
        end = begin + h.entry->size[MAIN];
    }
    // Whether bytes at a loaded address lie inside the block.
    bool Holds(uintptr_t at, uint64_t bytes) const { return at >= begin && at <= end && bytes <= end - at; }
    // How many records of a size starting at the address fit, at most count.
    uint32_t Fitting(uintptr_t at, uint32_t count, uint32_t size) const
    {
        if (at < begin || at > end)
            return 0;
        // Divides the room left instead of multiplying count by size, so a huge count cannot
        // overflow: with 40 bytes left, nine records of 8 become 5.
        const uint64_t fits = (end - at) / size;
        return count < fits ? count : uint32_t(fits);
    }
    // The text a self-relative word at `field` names, when it lies in the block with its end;
    // null otherwise, or for an empty text.
    const char* Text(const uint8_t* field) const
    {
        if (!Holds(uintptr_t(field), 4))
            return nullptr;
        int32_t relative;
        std::memcpy(&relative, field, sizeof relative);
        // Signed 64-bit arithmetic lets the offset point backwards, and the range test comes
        // before any pointer is formed.
        const int64_t at = int64_t(uintptr_t(field)) + relative;
        if (at < int64_t(begin) || at >= int64_t(end))
            return nullptr;
        const char* text = reinterpret_cast<const char*>(uintptr_t(at));
        // memchr stops at the block's end, so a text that lacks its zero byte is refused rather
        // than read past the block.
        if (std::memchr(text, 0, size_t(end - uintptr_t(at))) == nullptr || text[0] == '\0')
            return nullptr;
        return text;
    }
};

// Item fields.
constexpr uint32_t kCameraDataBlock = 32;
// The two text fields hold self-relative offsets, whereas kFlagBytes and kEntries hold loaded
// 32-bit addresses, each with its count in the next word.
constexpr uint32_t kShakeScaleText = 40;
constexpr uint32_t kAnchorText = 48;
constexpr uint32_t kFlagBytes = 56;
constexpr uint32_t kFlagCount = 60;
constexpr uint32_t kTakeNumber = 68;
constexpr uint32_t kBlockedTolerance = 72;
constexpr uint32_t kEntries = 76;
constexpr uint32_t kEntryCount = 80;
constexpr uint32_t kGroundAllowed = 88;
constexpr uint32_t kFailOnPaint = 89;
constexpr uint32_t kAvoidance = 90;
constexpr uint32_t kFailOutOfView = 91;
constexpr uint32_t kEntryBytes = 8;
// Sequence fields.
constexpr uint32_t kSequenceId = 16;
constexpr uint32_t kItemArray = 152;
constexpr uint32_t kItemCount = 156;
constexpr uint32_t kSequenceBytes = 160;
} // namespace

// Counts only the pointers that fit in the block, so a slot below this count can be read. A stored
// count that is zero, or negative as a signed number, gives 0.
int32_t CameraSequenceManager::ItemCount() const
{
    const uint8_t* data = sequence.GetData();
    if (data == nullptr || sequence.GetBytes() < kSequenceBytes)
        return 0;
    const SequenceBlock block(sequence);
    const int32_t count = int32_t(SequenceWord(data + kItemCount));
    if (count <= 0)
        return 0;
    return int32_t(block.Fitting(SequenceWord(data + kItemArray), uint32_t(count), 4));
}

const uint8_t* CameraSequenceManager::Item(int32_t index) const
{
    if (index < 0 || index >= ItemCount())
        return nullptr;
    const SequenceBlock block(sequence);
    const uint8_t* array = reinterpret_cast<const uint8_t*>(uintptr_t(SequenceWord(sequence.GetData() + kItemArray)));
    // ItemCount vouches for this slot only; the address it holds still needs its own check for a
    // whole item.
    const uintptr_t item = SequenceWord(array + 4 * uint32_t(index));
    return block.Holds(item, kItemBytes) ? reinterpret_cast<const uint8_t*>(item) : nullptr;
}

uint32_t CameraSequenceManager::SequenceId() const
{
    const uint8_t* data = sequence.GetData();
    return data != nullptr && sequence.GetBytes() >= kSequenceBytes ? SequenceWord(data + kSequenceId) : 0;
}

// An earlier item's failure leads to the next item, so only the last one's counts as the
// sequence's. The id must also match, and some camera must be shown.
bool CameraSequenceManager::HasFailed(uint32_t n) const
{
    return !sequence.IsNull() && SequenceId() == n && shownCamera != nullptr && failed != 0 &&
           IsLastCamera(shownItem);
}

bool CameraSequenceManager::GetSequenceID(void* object, void* out, uint32_t)
{
    *static_cast<uint32_t*>(out) = static_cast<const CameraSequenceManager*>(object)->SequenceId();
    return true;
}

// The argument is one below the id in question: 4 asks about sequence 5.
bool CameraSequenceManager::GetHasSequenceFailed(void* object, void* out, uint32_t n)
{
    *static_cast<bool*>(out) = static_cast<const CameraSequenceManager*>(object)->HasFailed(n + 1);
    return true;
}

void CameraSequenceManager::Start(const DovResource::THandle& data, CameraBehaviour* showMeanwhile)
{
    sequence = data;
    // This camera stays up until Update promotes a prepared one, unless StartItem needs that same
    // behaviour.
    shownCamera = showMeanwhile;
    preparedCamera = nullptr;
    shownItem = previousItem = -1;
    preparingItem = 0;
    failed = 0;
    shownUnprepared = 0;
    shownSince = kNoTime;
    state = kPreparing;
    StartItem(0);
}

void CameraSequenceManager::End()
{
    sequence = DovResource::THandle{};
    state = kIdle;
    if (shownCamera != nullptr)
        ReleaseCamera(shownCamera);
    // The comparison keeps a behaviour named by both pointers from getting a second Exit.
    if (preparedCamera != nullptr && preparedCamera != shownCamera)
        ReleaseCamera(preparedCamera);
    shownCamera = preparedCamera = nullptr;
    preparingItem = shownItem = -1;
    failed = 0;
    shownUnprepared = 0;
}

void CameraSequenceManager::ReleaseCamera(CameraBehaviour* camera)
{
    if (camera == nullptr)
        return;
    camera->Exit();
    // The take behaviour is reused from item to item, so its takes, anchor, number and shake are
    // cleared here or they would carry over.
    if (camera == takeBehaviour)
    {
        takeBehaviour->ClearTakes();
        takeBehaviour->anchorEnabled = 0;
        takeBehaviour->SetTakeNumber(0);
        takeBehaviour->StopTakePlayer();
        takeBehaviour->shakeEnabled = 0;
    }
}

// Sets up the item's camera and leaves it in preparedCamera for a later Update to check. An early
// return leaves preparedCamera as it was, so callers have it null beforehand; Update reads null as
// a failed item.
void CameraSequenceManager::StartItem(int32_t index)
{
    const uint8_t* item = Item(index);
    if (item == nullptr)
        return;
    const SequenceBlock block(sequence);
    const DovBinding::BindingManager* manager = bindingManager != nullptr ? bindingManager() : nullptr;
    const int32_t flagCountWord = int32_t(SequenceWord(item + kFlagCount));
    const uintptr_t flagsAt = SequenceWord(item + kFlagBytes);
    const uint32_t flagCount = flagCountWord > 0 ? block.Fitting(flagsAt, uint32_t(flagCountWord), 1) : 0;
    const uint8_t* flags = reinterpret_cast<const uint8_t*>(flagsAt);
    const int32_t entryCountWord = int32_t(SequenceWord(item + kEntryCount));
    const uintptr_t entriesAt = SequenceWord(item + kEntries);
    const uint32_t entryCount = entryCountWord > 0 ? block.Fitting(entriesAt, uint32_t(entryCountWord), kEntryBytes) : 0;
    const uint8_t* entries = reinterpret_cast<const uint8_t*>(entriesAt);
    CameraBehaviour* camera = nullptr;
    const uint32_t take = SequenceWord(item + kTakeNumber);
    if (take != 0)
    {
        if (takeBehaviour == nullptr)
            return;
        ReleaseCamera(takeBehaviour);
        takeBehaviour->Enter();
        for (uint32_t k = 0; k < entryCount; ++k)
        {
            const uint8_t* entry = entries + k * kEntryBytes;
            // A skipped entry still uses up its index, so flags stay paired: if entry 1 has no
            // text, entry 2 still gets flags[2].
            if (block.Text(entry) == nullptr)
                continue;
            uint8_t record[TakCameraBehaviour::kTakeBytes] = {};
            std::memcpy(record, entry, kEntryBytes);
            takeBehaviour->AddTake(record, k < flagCount ? flags[k] : 0);
        }
        if (const char* anchor = block.Text(item + kAnchorText))
            takeBehaviour->SetAnchorPath(manager, anchor);
        if (const char* shake = block.Text(item + kShakeScaleText))
            takeBehaviour->SetShakeScalePath(manager, shake);
        takeBehaviour->avoidance = item[kAvoidance];
        takeBehaviour->SetTakeNumber(take);
        takeBehaviour->PlayTake();
        camera = takeBehaviour;
    }
    else
    {
        DovResource::THandle data;
        std::memcpy(&data, item + kCameraDataBlock, sizeof data);
        if (data.IsNull() || boundBehaviour == nullptr)
            return;
        ReleaseCamera(boundBehaviour);
        const char* position = entryCount >= 2 ? block.Text(entries) : nullptr;
        const char* target = entryCount >= 2 ? block.Text(entries + kEntryBytes) : nullptr;
        // Missing flag bytes default to 1 for the first and 0 for the second.
        const uint8_t first = flagCount >= 1 ? flags[0] : 1;
        const uint8_t second = flagCount >= 2 ? flags[1] : 0;
        boundBehaviour->Configure(manager, data.GetData(), data.GetBytes(), data, first, second, position, target,
                                  block.Text(item + kAnchorText));
        boundBehaviour->Enter();
        camera = boundBehaviour;
    }
    // The same behaviour reconfigured: the hold camera keeps the last picture meanwhile.
    if (shownCamera == camera)
        shownCamera = spareBehaviour;
    preparedCamera = camera;
}

// Returns a mask of failed checks, 0 meaning the item passes or there is nothing to check. Without
// timeSlot, as during preparation, a blocked view fails at once; with it, the view must stay
// blocked for the item's tolerance. A negative tolerance switches the blocked check off in both
// cases.
uint32_t CameraSequenceManager::CheckItem(CameraBehaviour* camera, const uint8_t* item, uint64_t* timeSlot) const
{
    if (camera == nullptr || item == nullptr)
        return 0;
    const uint64_t flags = camera->pose.flags;
    float tolerance;
    std::memcpy(&tolerance, item + kBlockedTolerance, sizeof tolerance);
    const bool blocked = (flags & 0x40) != 0;
    uint32_t mask = 0;
    if (timeSlot == nullptr)
    {
        if (blocked && tolerance >= 0.0f)
            mask |= 0x1;
    }
    else if (!blocked || tolerance < 0.0f)
    {
        *timeSlot = kNoTime;
    }
    else
    {
        uint64_t now = 0;
        if (gameClockTime != nullptr && gameClockTime(&now))
        {
            // The slot keeps the first blocked time, in microseconds against a tolerance in
            // seconds. With 0.5 and a start at 2000000, 2400000 still passes and 2500000 fails.
            if (*timeSlot == kNoTime)
                *timeSlot = now;
            // The first comparison keeps the unsigned subtraction from wrapping if the clock steps
            // back.
            if (now >= *timeSlot && double(now - *timeSlot) / 1000000.0 >= double(tolerance))
                mask |= 0x1;
        }
    }
    // This item byte permits its condition, whereas the next two forbid theirs when set; 0x400
    // fails whatever the item says.
    if ((flags & 0x80) != 0 && item[kGroundAllowed] == 0)
        mask |= 0x2;
    if ((flags & 0x100) != 0 && item[kFailOutOfView] != 0)
        mask |= 0x4;
    if ((flags & 0x200) != 0 && item[kFailOnPaint] != 0)
        mask |= 0x8;
    if ((flags & 0x400) != 0)
        mask |= 0x10;
    return mask;
}

void CameraSequenceManager::Update()
{
    if (state == kPreparing)
    {
        // An empty sequence counts as last too, since 0 >= -1, so it ends in the failed state
        // below instead of advancing.
        const bool last = preparingItem >= ItemCount() - 1;
        // An item that configured no camera counts as failed: move on, or keep what is shown.
        if (preparedCamera == nullptr)
        {
            if (!last)
            {
                ++preparingItem;
                StartItem(preparingItem);
                return;
            }
            // The last item could not be set up: it is recorded as shown though the old camera
            // stays up, and shownUnprepared makes later updates repeat the failure.
            shownItem = previousItem = preparingItem;
            preparingItem = -1;
            shownUnprepared = 1;
            failed = 1;
            state = kShowing;
            return;
        }
        // A failing last item is still shown, as nothing comes after it.
        if (CheckItem(preparedCamera, Item(preparingItem), nullptr) != 0 && !last)
        {
            ++preparingItem;
            preparedCamera = nullptr;
            StartItem(preparingItem);
            return;
        }
        if (shownCamera != preparedCamera)
            ReleaseCamera(shownCamera);
        shownCamera = preparedCamera;
        preparedCamera = nullptr;
        shownItem = previousItem = preparingItem;
        preparingItem = -1;
        shownUnprepared = 0;
        state = kShowing;
        return;
    }
    if (state == kShowing)
    {
        if (shownUnprepared != 0)
        {
            failed = 1;
            return;
        }
        // The mask is worked out afresh on each showing update, so a last item that passes again
        // clears failed.
        failed = CheckItem(shownCamera, Item(shownItem), &shownSince);
        if (failed != 0 && shownItem < ItemCount() - 1)
        {
            // Preparation starts now but is judged on the next Update; until then shownCamera, or
            // the spare StartItem swapped in, stays.
            preparingItem = shownItem + 1;
            preparedCamera = nullptr;
            StartItem(preparingItem);
            state = kPreparing;
        }
    }
}
