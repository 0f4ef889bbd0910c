// Camera-take lists and take blocks as loaded data gives them: every block is checked before it
// is linked, and whatever is accepted is played, evaluated and turned into a camera without a
// read outside the bytes.
#include "camera/cinematic/tak_camera_mover.h"
#include "camera/cinematic/tak_system.h"
#include "core/memory/memory_heap.h"
#include "fuzz/fuzz_harness.h"
#include "platform/virtual_memory.h"

#include <cstring>

namespace
{
using namespace TAK;

constexpr uint32_t kHeapBytes = 4u << 20;
MemoryHeap* g_heap = nullptr;
// Counts allocations not yet freed: HookAllocate adds one only when it returns memory, HookFree
// takes one away, and Run requires zero once Shutdown is done.
int32_t g_live = 0;

void* HookAllocate(uint32_t size, const char*, uint32_t alignment)
{
    void* p = g_heap->Allocate(size, alignment);
    g_live += p != nullptr ? 1 : 0;
    return p;
}

void HookFree(void* p, uint32_t, const char*)
{
    --g_live;
    g_heap->Free(p);
}

// Steps the playing take through hand-set times and reads each element at each of them. The last
// step falls from 1.0 back to 0.1, so evaluation also sees time run backwards.
void Play(TAKCameraMover& mover)
{
    TAKSystem& system = *System();
    TAKTake* take = system.GetPlayingTake();
    if (take == nullptr)
        return;
    for (float t : {0.0f, 0.3f, 0.5f, 0.77f, 1.0f, 0.1f})
    {
        take->SetTime(t, false);
        mover.Update(1.0f / 30.0f);
        for (uint32_t e = 0; e < kElementCount; ++e)
        {
            DOV_FUZZ_CHECK(take->tracks[Descriptor(e)->category].keyCount <= 0xFFFF);
            (void)take->ValueAt(e, 0);
            (void)take->ValueAt(e, 1);
        }
        for (uint32_t g = 0; g < kCategoryCount; ++g)
            if (take->KeyCount(g) > 0)
                (void)take->IsCut(g, take->CurrentKey(g), true);
    }
    system.Update(0.5f);
}

// Both lists are circular with the list head as sentinel, so a walk ends when it is back at the
// head, and an empty list gives no steps. A link's owner is the context or group it stands for.
void PlayEverything(TAKCameraMover& mover)
{
    for (TAKLink* c = Contexts()->contexts.next; c != &Contexts()->contexts; c = c->next)
    {
        const TAKContext* context = static_cast<TAKContext*>(c->owner);
        for (TAKLink* l = context->groups.next; l != &context->groups; l = l->next)
        {
            TAKGroup* group = static_cast<TAKGroup*>(l->owner);
            for (uint32_t i = 0; i < 3; ++i)
                if (System()->PlayFromGroup(group, i))
                    Play(mover);
            (void)System()->GetTakeDuration(context->id, group->id, 0);
        }
    }
}

void Run(const uint8_t* data, size_t size)
{
    static void* heapBlock = platform::AllocateLow(kHeapBytes);
    static dovfuzz::LowBlock input(1u << 20);
    MemoryHeap heap;
    DOV_FUZZ_CHECK(heap.Init(heapBlock, kHeapBytes));
    g_heap = &heap;
    g_live = 0;
    // The hooks go in before Startup so that its allocations are counted and come from this run's
    // heap.
    SetMemoryHooks(HookAllocate, HookFree);
    DOV_FUZZ_CHECK(Startup());
    TAKTargetInterface target;
    TAKCameraOutput output;
    TAKCameraMover* mover = Create<TAKCameraMover>("TAKCameraMover", &target, nullptr, &output);
    DOV_FUZZ_CHECK(mover != nullptr);
    System()->SetMover(mover);

    dovfuzz::Input in(data, size);
    const bool single = (in.U8() & 1) != 0;
    size_t taken = 0;
    const uint8_t* bytes = in.Take(in.Remaining(), &taken);
    uint8_t* placed = input.Place(bytes, taken);
    if (placed != nullptr && single)
    {
        auto* block = reinterpret_cast<TAKTakeData*>(placed);
        // The length is tested first, so ValidateTake is never handed less than a full header.
        if (taken >= TAKTakeData::kHeaderSize && ValidateTake(block, uint32_t(taken)))
        {
            DOV_FUZZ_CHECK(block->Size() <= taken);
            if (System()->PlayTakeData(block))
                Play(*mover);
            // A block that passed validation must also be accepted for linking. Nothing here takes
            // it out again, so it stays linked until Shutdown.
            DOV_FUZZ_CHECK(AddTake(block, kGenericContext, 1));
            PlayEverything(*mover);
        }
    }
    else if (placed != nullptr)
    {
        AddTakeList(placed, uint32_t(taken));
        PlayEverything(*mover);
        RemoveTakeList(placed, uint32_t(taken));
    }
    // Teardown goes in the reverse order of the set-up: playing stops before the mover goes, the
    // mover goes before the system, and the count is read while the hooks are still in place.
    System()->Stop();
    Destroy(mover);
    Shutdown();
    DOV_FUZZ_CHECK(g_live == 0);
    SetMemoryHooks(nullptr, nullptr);
    heap.Shutdown();
}

void PutU32(std::string& out, uint32_t v)
{
    dovfuzz::PutU32(out, v);
}

// A take with MAIN keyed over a few points and an assembly that cuts to it; widths as stored.
std::string TakeBlock(uint32_t id, bool assembly)
{
    // The header is 116 bytes, zero where nothing is set. The count table starts at byte 52 with
    // two 16-bit values per category, so category 10 has its pair at 92 and 94.
    std::string b(116, '\0');
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    put32(8, id);
    std::memcpy(&b[12], "Seed", 4);
    const float duration = 2.0f;
    std::memcpy(&b[44], &duration, 4);
    auto counts = [&](uint32_t g, uint16_t n, uint16_t m)
    {
        std::memcpy(&b[52 + 4 * g], &n, 2);
        std::memcpy(&b[54 + 4 * g], &m, 2);
    };
    if (assembly)
    {
        counts(10, 2, 0);
        b += std::string("\x00\x80", 2); // key time of key 1
        b += std::string(2, '\0');       // align4
        // TAKE_START 16 bits x 2, TAKE_NUMBER 6 bits x 2, CONTAINS_SUBTAKE 1 bit x 2.
        b += std::string("\x00\x00\x40\x00", 4);
        b += std::string("\x00\x00\x00\x00", 4);
        b += std::string("\xC0\x00\x00\x00", 4);
        return b;
    }
    counts(0, 3, 4);
    b += std::string("\x01\x00", 2);         // control index of key 1
    b += std::string("\x00\x50\x00\xA0", 4); // key times of keys 1 and 2
    // 116 + 2 + 4 gives 122 bytes, so two zeros bring the values to 124, a multiple of four.
    b += std::string(2, '\0');
    // MAIN's values: six raw reals of 4 points, then the quantised and per-key ones.
    for (int e = 0; e < 6; ++e)
        for (int p = 0; p < 4; ++p)
        {
            const float v = float(e * 3 + p) - 4.0f;
            b.append(reinterpret_cast<const char*>(&v), 4);
        }
    // Lengths are rounded up to whole words: 40 bits need five bytes and take eight, as do the 36
    // bits of LENS_LENGTH.
    b += std::string(8, '\x55'); // DUTCH 10 bits x 4 = 40 bits
    b += std::string(4, '\x21'); // TANGENT_EYE
    b += std::string(4, '\x21'); // TANGENT_LOOK
    b += std::string(8, '\x0F'); // LENS_LENGTH 9 bits x 4
    // Per-key MAIN elements 45..60: three keys each, one word apiece.
    for (int e = 45; e <= 60; ++e)
        b += std::string(4, e == 47 || e == 48 ? '\0' : '\x92');
    return b;
}

// Built from the inside out, because each header stores the size of what follows it. For one
// 308-byte take the group's size field is 8 + 308 = 316, the 8 being the two words after that
// field; the context then records 324 and the list 332.
std::string List(const std::vector<std::string>& blocks, uint32_t type)
{
    std::string blockBytes;
    for (const std::string& b : blocks)
        blockBytes += b;
    std::string group;
    PutU32(group, 0);
    PutU32(group, uint32_t(8 + blockBytes.size()));
    PutU32(group, 0xABCD);
    PutU32(group, uint32_t(blocks.size()));
    group += blockBytes;
    std::string context;
    PutU32(context, type);
    PutU32(context, uint32_t(group.size()));
    context += group;
    std::string list;
    PutU32(list, 0);
    PutU32(list, uint32_t(context.size()));
    return list + context;
}

// The leading byte is the one Run reads to choose between a block and a list: odd for a block,
// even for a list. The second seed holds the same take twice, so one id comes up twice in a group.
std::vector<std::string> Seeds()
{
    const std::string take = TakeBlock(1, false);
    const std::string assembly = TakeBlock(2, true);
    return {std::string(1, '\1') + take, std::string(1, '\0') + List({take, assembly, take}, 0x80000004u),
            std::string(1, '\0') + List({take}, 0x80000002u), std::string(1, '\1') + assembly};
}
} // namespace

DOV_FUZZ_HARNESS(camera_take_list, Run, Seeds)
