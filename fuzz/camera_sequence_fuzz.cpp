// Camera sequences as loaded data gives them: the item array, the items, their flag bytes,
// entries and texts are read only inside the sequence's resource, whatever the counts and offsets
// say, and a sequence of any shape runs, shows and ends.
#include "camera/player_camera.h"
#include "fuzz/fuzz_harness.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
struct Cameras
{
    CameraContext context;
    TakCameraBehaviour tak;
    BoundCameraBehaviour bound;
    HoldCameraBehaviour hold;
    HoldCameraBehaviour meanwhile;
    CameraSequenceManager manager;

    Cameras()
    {
        context.Construct();
        tak.Initialise(&context);
        bound.Initialise(&context);
        manager.SetBehaviours(&tak, &bound, &hold);
    }
};

uint64_t g_now = 0;
bool Now(uint64_t* us)
{
    *us = g_now;
    return true;
}

void Run(const uint8_t* bytes, size_t size)
{
    static dovfuzz::LowBlock data(1u << 16);
    static dovfuzz::LowBlock entries(2 * sizeof(ResourceEntry));
    static auto cameras = std::make_unique<Cameras>();
    dovfuzz::Input in(bytes, size);
    // Which 32-bit fields the loader resolved into addresses inside the data, then the data.
    const uint32_t resolved = in.Below(64);
    uint16_t offsets[64];
    for (uint32_t i = 0; i < resolved; ++i)
        offsets[i] = in.U16();
    const uint32_t resourceBytes = in.U32();
    const uint64_t pose[3] = {in.U64(), in.U64(), in.U64()};
    size_t taken = 0;
    const uint8_t* rest = in.Take(in.Remaining(), &taken);
    uint8_t* placed = data.Place(rest, taken);
    for (uint32_t i = 0; i < resolved; ++i)
        data.ResolveOffset(offsets[i] % (taken + 1));
    // The bound items' camera-data handles are the loader's too: each names the second entry, a
    // block of the same data, or nothing.
    auto* table = reinterpret_cast<ResourceEntry*>(entries.Zeros(2 * sizeof(ResourceEntry)));
    table[0].data[MAIN] = table[1].data[MAIN] = placed != nullptr ? uint32_t(uintptr_t(placed)) : 0;
    table[0].size[MAIN] = taken ? resourceBytes % uint32_t(taken + 1) : 0;
    table[1].size[MAIN] = uint32_t(taken);
    // Each item's camera-data handle (its bytes 32 to 39), when the item lies in the data: the
    // second entry when its first word is odd, else none, as a loader would have left it. A
    // loaded sequence never lays a handle over its item array or its header's words; an input
    // that does is no loaded sequence and is dropped.
    if (placed != nullptr && taken >= 160)
    {
        uint32_t array, count;
        std::memcpy(&array, placed + 152, 4);
        std::memcpy(&count, placed + 156, 4);
        const uint64_t base = data.Address();
        std::vector<uint64_t> fields;
        for (uint64_t i = 0; i < count; ++i)
        {
            const uint64_t slot = uint64_t(array) + 4 * i;
            if (slot < base || slot + 4 > base + taken)
                break;
            uint32_t item;
            std::memcpy(&item, placed + (slot - base), 4);
            if (item < base || uint64_t(item) + 92 > base + taken)
                continue;
            fields.push_back(item - base + 32);
        }
        const uint64_t arrayStart = uint64_t(array) - base;
        const uint64_t arrayEnd = arrayStart + 4 * std::min<uint64_t>(count, (taken + 3) / 4);
        std::vector<uint64_t> sorted = fields;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size(); ++i)
        {
            const uint64_t f = sorted[i];
            const bool overHeader = f < 160 && f + 8 > 152;
            const bool overArray = f < arrayEnd && f + 8 > arrayStart;
            const bool overAnother = i > 0 && f != sorted[i - 1] && f < sorted[i - 1] + 8;
            if (overHeader || overArray || overAnother)
                return;
        }
        for (uint64_t f : fields)
        {
            uint32_t first;
            std::memcpy(&first, placed + f, 4);
            const uint32_t entry = (first & 1) != 0 ? uint32_t(uintptr_t(&table[1])) : 0;
            std::memcpy(placed + f, &entry, 4);
            std::memset(placed + f + 4, 0, 4);
        }
    }

    Cameras& c = *cameras;
    c.manager.gameClockTime = Now;
    c.manager.Reset();
    DovResource::THandle handle;
    handle.entry = table;
    if (placed == nullptr)
        handle = DovResource::THandle{};
    c.manager.Start(handle, &c.meanwhile);
    for (uint64_t flags : pose)
    {
        c.tak.pose.flags = flags;
        c.bound.pose.flags = flags;
        g_now += 700000;
        c.manager.Update();
        DOV_FUZZ_CHECK(c.manager.shownCamera == nullptr || c.manager.shownCamera == &c.tak ||
                       c.manager.shownCamera == &c.bound || c.manager.shownCamera == &c.hold ||
                       c.manager.shownCamera == &c.meanwhile);
        uint32_t id = 0;
        bool failed = false;
        CameraSequenceManager::GetSequenceID(&c.manager, &id, 0);
        CameraSequenceManager::GetHasSequenceFailed(&c.manager, &failed, id - 1);
    }
    c.manager.End();
    DOV_FUZZ_CHECK(c.manager.state == CameraSequenceManager::kIdle);
}

std::vector<std::string> Seeds()
{
    // A sequence of one take item and one bound item without camera data, its array at 160 and
    // its items at 176 and 272, with texts after them.
    std::string d(400, '\0');
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&d[at], &v, 4); };
    put(16, 7);
    put(152, 160);
    put(156, 2);
    put(160, 176);
    put(164, 272);
    put(176 + 68, 12);
    put(176 + 76, 368);
    put(176 + 80, 1);
    put(368, 8);
    std::memcpy(&d[376], "take", 5);
    std::string s;
    dovfuzz::PutU32(s, 5);
    for (uint16_t at : {152, 160, 164, 176 + 76, 176 + 56})
        dovfuzz::PutU16(s, at);
    dovfuzz::PutU32(s, 400);
    dovfuzz::PutU64(s, 0);
    dovfuzz::PutU64(s, 0x40);
    dovfuzz::PutU64(s, 0x7C0);
    return {s + d, std::string(4, '\0')};
}
} // namespace

DOV_FUZZ_HARNESS(camera_sequence, Run, Seeds)
