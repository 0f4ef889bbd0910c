/*
 * A test describes a take in a TakeSpec, BuildBlock turns it into bytes, and Place copies those
 * bytes into low memory, where they are used as TAKTakeData. The library's allocations meanwhile
 * run through HookAllocate and HookFree. These are free functions, so they reach the running
 * fixture's heap and records through global pointers, which SetUp must fill before it installs the
 * hooks. TearDown detaches the fakes, shuts the library down and expects no allocation to be left.
 * The fakes answer from public fields the test sets, and most of them count or store the calls
 * they receive.
 */
#pragma once
// What the cinematic camera tests share: the library started over a module heap in low memory
// through its two hooks (every allocation and free checked against its size and tag), a writer
// of take blocks and take lists that follows the stored layout on its own, and small fakes of the
// host interfaces.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "camera/cinematic/tak_camera_mover.h"
#include "camera/cinematic/tak_system.h"
#include "core/memory/memory_heap.h"
#include "platform/virtual_memory.h"

namespace tak_test
{
using namespace TAK;

// Stored widths and categories of the 77 elements, as the element table gives them (raw reals
// are 32 bits wide).
inline constexpr uint32_t kBits[77] = {
    32, 32, 32, 32, 32, 32, 10, 6,  6,  9,  7,  7,  7,  6,  8, 6,  6,  16, 16, 7, 7, 6, 7, 7, 7, 7,
    7,  16, 16, 16, 16, 16, 16, 32, 32, 32, 32, 32, 32, 32, 6, 16, 12, 12, 6,  1, 1, 3, 3, 5, 5, 1,
    1,  1,  1,  1,  1,  3,  3,  5,  5,  1,  1,  1,  1,  1,  5, 32, 4,  3,  16, 6, 1, 1, 1, 1, 1};
// Categories rise from 0 to 15 over elements 0 to 44, then start again at 0 from element 45. That
// second run is where ValueCount changes from control counts to key counts.
inline constexpr uint32_t kCategoryOf[77] = {
    0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  1,  1,  1,  1,  2,  2,  2,  3,  3,  3,  3,  3,  4,  4,  5, 8,
    9, 11, 11, 11, 11, 11, 11, 12, 12, 12, 13, 13, 14, 14, 14, 15, 15, 15, 15, 0,  0,  0,  0,  0,  0, 0,
    0, 0,  0,  0,  0,  0,  0,  0,  0,  1,  1,  2,  3,  3,  4,  6,  7,  9,  10, 10, 10, 12, 14, 15, 15};

// Copying the bytes gives the stored pattern without a numeric conversion: 1.0f becomes
// 0x3F800000, not 1.
inline uint32_t RealBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// One block as authored: counts, tables and raw stored values (codes, or the bits of a single).
struct TakeSpec
{
    uint32_t id = 1;
    std::string name = "Take";
    float duration = 1.0f;
    uint16_t keys[16] = {};
    uint16_t controls[16] = {};
    // Both tables may be shorter than the block needs, because BuildBlock fills the rest with
    // defaults. A category with n keys stores n - 2 control indexes and n - 1 key times; entries
    // past that are ignored.
    std::vector<uint16_t> controlIndexes[16];
    std::vector<uint16_t> keyTimes[16];
    // Keyed by element number. Elements without an entry, and values missing at the end of a list,
    // are stored as zero bits; values beyond the element's count are dropped.
    std::map<uint32_t, std::vector<uint32_t>> values;

    // Replaces the whole category: leaving out the times or indexes also clears any set by an
    // earlier call, which brings the defaults back.
    void Track(uint32_t g, uint16_t n, uint16_t m, std::vector<uint16_t> times = {},
               std::vector<uint16_t> indexes = {})
    {
        keys[g] = n;
        controls[g] = m;
        keyTimes[g] = std::move(times);
        controlIndexes[g] = std::move(indexes);
    }
};

inline uint32_t ValueCount(const TakeSpec& plan, uint32_t e)
{
    const uint32_t g = kCategoryOf[e];
    // Elements from 45 on hold one value per key, the earlier ones one per control. With Track(0,
    // 4, 6), element 0 has 6 values and element 45 has 4.
    return e >= 45 ? plan.keys[g] : plan.controls[g];
}

// Values lie back to back with no padding between them, so one may straddle bytes. With width 6
// and index 1, the value 33 (100001) covers bits 6 to 11: its top bit sets 0x02 in the first byte
// and its lowest sets 0x10 in the second. Bits are only ever set, so the destination must already
// be sized and zeroed, and bits of the value above the width are ignored.
inline void PutBitsMsbFirst(std::vector<uint8_t>& out, size_t blockStart, uint32_t index, uint32_t width,
                            uint32_t value)
{
    for (uint32_t b = 0; b < width; ++b)
    {
        const size_t bit = size_t(index) * width + b;
        if ((value >> (width - 1 - b)) & 1u)
            out[blockStart + bit / 8] |= uint8_t(0x80u >> (bit % 8));
    }
}

inline std::vector<uint8_t> BuildBlock(const TakeSpec& plan)
{
    // The fixed part is 116 bytes: 52, then four for each of the 16 categories. It starts zeroed,
    // so whatever is not written below reads as 0.
    std::vector<uint8_t> out(116, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
    put32(8, plan.id);
    // At most 27 bytes are copied from offset 12, so byte 39 stays zero and ends even the longest
    // name.
    std::memcpy(&out[12], plan.name.c_str(), std::min<size_t>(plan.name.size(), 27));
    put32(44, RealBits(plan.duration));
    for (uint32_t g = 0; g < 16; ++g)
    {
        // Counts are written low byte first, the key count before the control count; category 1
        // therefore has its keys at 56 and its controls at 58.
        out[52 + 4 * g] = uint8_t(plan.keys[g]);
        out[53 + 4 * g] = uint8_t(plan.keys[g] >> 8);
        out[54 + 4 * g] = uint8_t(plan.controls[g]);
        out[55 + 4 * g] = uint8_t(plan.controls[g] >> 8);
    }
    auto put16 = [&](uint16_t v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    // All control index tables come before the first key time table, so the two loops cannot be
    // merged. Comparing i + 2 with the count, rather than i with the count less 2, keeps
    // categories of 0 or 1 keys from wrapping to a huge unsigned limit. The default for entry i is
    // i + 1, so 4 keys give 1 and 2.
    for (uint32_t g = 0; g < 16; ++g)
        for (uint32_t i = 0; i + 2 < plan.keys[g]; ++i)
            put16(i < plan.controlIndexes[g].size() ? plan.controlIndexes[g][i] : uint16_t(i + 1));
    // Default times divide the 16-bit range evenly and round down: 4 keys give 16383, 32767 and
    // 49151. The multiplication is unsigned 32-bit and stays in range for every 16-bit key count.
    for (uint32_t g = 0; g < 16; ++g)
        for (uint32_t i = 0; i + 1 < plan.keys[g]; ++i)
            put16(i < plan.keyTimes[g].size() ? plan.keyTimes[g][i]
                                              : uint16_t(65535 * (i + 1) / plan.keys[g]));
    // The 16-bit tables can end on a half word; the element data has to begin on a multiple of 4
    // bytes.
    while (out.size() % 4 != 0)
        out.push_back(0);
    for (uint32_t e = 0; e < 77; ++e)
    {
        const uint32_t count = ValueCount(plan, e);
        const size_t start = out.size();
        // Each element takes whole 32-bit words: 5 values of 7 bits are 35 bits and so 8 bytes,
        // while a count of 0 adds nothing. The space is added even when the test gave no values,
        // as the position of every later element depends on it.
        out.resize(start + 4 * ((size_t(count) * kBits[e] + 31) / 32), 0);
        auto it = plan.values.find(e);
        if (it == plan.values.end())
            continue;
        for (uint32_t i = 0; i < count && i < it->second.size(); ++i)
        {
            // Width alone does not decide the format. Element 67 is also 32 bits wide but lies
            // past 45, so it goes through the bit writer and its bytes come out most significant
            // first.
            if (kBits[e] == 32 && e < 45)
            {
                // Raw reals are little-endian singles; everything else is packed most significant bit first.
                std::memcpy(&out[start + 4 * i], &it->second[i], 4);
            }
            else
            {
                PutBitsMsbFirst(out, start, i, kBits[e], it->second[i]);
            }
        }
    }
    return out;
}

// Low memory the tests place loaded blocks and lists in.
class LowArena
{
public:
    explicit LowArena(size_t bytes = 1u << 20)
        : m_size(bytes), m_base(static_cast<uint8_t*>(platform::AllocateLow(bytes)))
    {
    }
    ~LowArena() { platform::Release(m_base, m_size); }
    template <typename T = TAKTakeData> T* Place(const std::vector<uint8_t>& bytes)
    {
        // Rounds the offset up to a multiple of 16, so 130 becomes 144 and 144 stays. Blocks are
        // never given back one by one; pointers from Place last until the arena is destroyed.
        m_used = (m_used + 15) & ~size_t(15);
        uint8_t* at = m_base + m_used;
        std::memcpy(at, bytes.data(), bytes.size());
        m_used += bytes.size();
        return reinterpret_cast<T*>(at);
    }

private:
    size_t m_size;
    uint8_t* m_base;
    size_t m_used = 0;
};

struct Allocation
{
    uint32_t size;
    std::string tag;
};

// The hooks of the test in progress.
inline MemoryHeap* g_heap = nullptr;
// Holds allocations not yet freed, keyed by address, whereas the tag list keeps one entry per
// successful allocation in order and does not shrink on a free.
inline std::map<void*, Allocation>* g_live = nullptr;
inline std::vector<std::string>* g_tags = nullptr;
// Number of allocations still let through before failures begin: at 2, two calls reach the heap
// and the third returns null, as do all later ones until the value is changed. The initial -1
// never fails.
inline int g_failAfter = -1;

inline void* HookAllocate(uint32_t size, const char* tag, uint32_t alignment)
{
    EXPECT_EQ(alignment, 16u);
    if (g_failAfter == 0)
        return nullptr;
    if (g_failAfter > 0)
        --g_failAfter;
    void* p = g_heap->Allocate(size, alignment);
    if (p != nullptr)
    {
        (*g_live)[p] = Allocation{size, tag};
        g_tags->push_back(tag);
    }
    return p;
}

inline void HookFree(void* p, uint32_t size, const char* tag)
{
    auto it = g_live->find(p);
    // A fatal assertion returns from the hook at once, so an unknown pointer never reaches the
    // heap. Null counts as unknown, since failed allocations are not recorded.
    ASSERT_NE(it, g_live->end()) << "free of an unknown pointer, tag " << tag;
    EXPECT_EQ(it->second.size, size) << tag;
    // The recorded tag is a std::string, so this compares the text and not the address of the
    // literal.
    EXPECT_EQ(it->second.tag, tag);
    g_live->erase(it);
    g_heap->Free(p);
}

class TakLibrary : public ::testing::Test
{
protected:
    static constexpr uint32_t kHeapBytes = 8u << 20;

    void SetUp() override
    {
        m_block = platform::AllocateLow(kHeapBytes);
        ASSERT_NE(m_block, nullptr);
        ASSERT_TRUE(m_heap.Init(m_block, kHeapBytes));
        g_heap = &m_heap;
        g_live = &m_live;
        g_tags = &m_tags;
        g_failAfter = -1;
        // From here the hooks may be called, and they dereference the three pointers set above
        // without a check.
        SetMemoryHooks(HookAllocate, HookFree);
        if (StartLibrary())
        {
            ASSERT_TRUE(Startup());
        }
    }

    void TearDown() override
    {
        // Fakes declared in a test body are already destroyed when TearDown runs, so the library
        // must let go of them before Shutdown can call into them.
        SetScene(nullptr);
        SetWorldHooks(nullptr);
        SetTickHook(nullptr);
        SetLogSink(nullptr);
        Shutdown();
        // Meaningful only after Shutdown, which still needs the free hook to take its entries out
        // of the map.
        EXPECT_TRUE(m_live.empty()) << m_live.size() << " allocations outlive the library, first "
                                    << (m_live.empty() ? "" : m_live.begin()->second.tag);
        SetMemoryHooks(nullptr, nullptr);
        // The heap lives inside the low block, so it is shut down before that memory is released.
        m_heap.Shutdown();
        platform::Release(m_block, kHeapBytes);
        g_heap = nullptr;
    }

    // A fixture that returns false gets the heap and hooks but no Startup call, so its tests can
    // make that call themselves, for instance after setting g_failAfter.
    virtual bool StartLibrary() { return true; }

    uint32_t LiveWithTag(const std::string& tag) const
    {
        uint32_t n = 0;
        for (const auto& [p, a] : m_live)
            n += a.tag == tag ? 1u : 0u;
        return n;
    }

    TAKTakeData* Place(const TakeSpec& plan) { return m_arena.Place(BuildBlock(plan)); }

    void* m_block = nullptr;
    MemoryHeap m_heap;
    std::map<void*, Allocation> m_live;
    std::vector<std::string> m_tags;
    // As a member it is destroyed after TearDown, so placed blocks stay readable while the library
    // shuts down.
    LowArena m_arena;
};

// ---- Fakes --------------------------------------------------------------------------------------

class FakeTarget : public TAKTargetInterface
{
public:
    Matrix44 world = Identity();
    Vector4 position = Vec(0, 0, 0);
    Vector4 velocity = Vec(0, 0, 0);
    Vector4 acceleration = Vec(0, 0, 0);
    Matrix44 GetWorldMatrix() override
    {
        Matrix44 m = world;
        // The translation row always comes from position, so a test moves the target by that field
        // alone; row 3 of world is never returned.
        m.rows[3] = Vec(position.x, position.y, position.z, 1);
        return m;
    }
    Vector4 GetPosition() override { return position; }
    Vector4 GetVelocity() override { return velocity; }
    Vector4 GetAcceleration() override { return acceleration; }
};

// A reset restores 16384 but adds nothing to fieldsOfView, which lists explicit sets only.
// ApplyCamera appends to cameras and elapsed together, so equal indexes belong to the same call.
class FakeOutput : public TAKCameraOutput
{
public:
    int resets = 0;
    std::vector<float> timeScales;
    std::vector<uint16_t> fieldsOfView;
    uint16_t fieldOfView = 16384;
    std::vector<Matrix44> cameras;
    std::vector<float> elapsed;
    std::vector<float> focus;
    void ResetFieldOfView() override
    {
        ++resets;
        fieldOfView = 16384;
    }
    void SetTimeScale(float s) override { timeScales.push_back(s); }
    void SetFieldOfView(uint16_t a) override
    {
        fieldsOfView.push_back(a);
        fieldOfView = a;
    }
    uint16_t GetFieldOfView() override { return fieldOfView; }
    void ApplyCamera(const Matrix44& m, float seconds) override
    {
        cameras.push_back(m);
        elapsed.push_back(seconds);
    }
    void SetFocusDistance(float d) override { focus.push_back(d); }
};

class FakeSource : public TAKTimelineSource
{
public:
    uint32_t groupId = 0;
    int32_t trackIndex = 0;
    int ends = 0;
    bool referenceHeight = false;
    bool orientation = false;
    float clock = 0.0f;
    std::vector<float> setTimes;
    bool paused = false;
    Matrix44 matrix = Identity();
    Vector4 position = Vec(0, 0, 0);
    uint32_t GetGroupId() override { return groupId; }
    int32_t GetTrackIndex() override { return trackIndex; }
    void OnEnd() override { ++ends; }
    bool HasReferenceHeight() override { return referenceHeight; }
    bool HasOrientation() override { return orientation; }
    float GetTime() override { return clock; }
    // Only records the request. GetTime keeps returning clock until the test changes it.
    void SetTime(float s) override { setTimes.push_back(s); }
    bool IsPaused() override { return paused; }
    Matrix44 GetMatrix() override { return matrix; }
    Vector4 GetPosition() override { return position; }
};

class FakeScene : public TAKSceneInterface
{
public:
    TAKTimelineSource* source = nullptr;
    std::map<uint32_t, Matrix44> avatarMatrices;
    std::map<uint32_t, Vector4> avatarPositions;
    std::vector<uint32_t> groups;
    uint32_t context = kGenericContext;
    const char* name = nullptr;
    Matrix44 sceneTransform = Identity();
    const Matrix44* GetAvatarMatrix(uint32_t avatar, uint8_t) override
    {
        auto it = avatarMatrices.find(avatar);
        // Points into the map, so a test can change the matrix in place; adding other avatars does
        // not move it. Null stands for an avatar the test has not set up.
        return it != avatarMatrices.end() ? &it->second : nullptr;
    }
    const Vector4* GetAvatarPosition(uint32_t avatar, uint8_t) override
    {
        auto it = avatarPositions.find(avatar);
        return it != avatarPositions.end() ? &it->second : nullptr;
    }
    uint32_t GetGroupCount() override { return uint32_t(groups.size()); }
    uint32_t GetGroupId(uint32_t i) override { return groups[i]; }
    const char* GetGroupName(uint32_t, char* buffer) override
    {
        // Without a name the caller's buffer is returned exactly as it was passed in.
        if (name != nullptr)
            std::strcpy(buffer, name);
        return buffer;
    }
    TAKTimelineSource* GetTimelineSource() override { return source; }
    uint32_t GetContextOfGroup(uint32_t) override { return context; }
    void GetSceneTransform(Matrix44& out, uint32_t, uint32_t) override { out = sceneTransform; }
    Matrix44& BlendMatrices(Matrix44& out, const Matrix44& a, const Matrix44& b, float w) override
    {
        // Each row is blended on its own and nothing is orthonormalised afterwards.
        for (int r = 0; r < 4; ++r)
            out.rows[r] = Lerp(a.rows[r], b.rows[r], w);
        return out;
    }
};

class FakeWorld : public TAKWorldHooks
{
public:
    int cuts = 0;
    std::vector<std::pair<Vector4, Vector4>> segments;
    bool blocked = false;
    int staticAvoids = 0, dynamicAvoids = 0;
    float ground = 0.0f;
    void OnCut() override { ++cuts; }
    bool TestSegment(const Vector4& a, const Vector4& b) override
    {
        segments.emplace_back(a, b);
        // One answer serves every segment; the end points are kept so that a test can check what
        // was asked.
        return blocked;
    }
    // Both avoid calls leave the camera matrix untouched and are merely counted.
    void AvoidStaticObjects(Matrix44&, const Vector4&) override { ++staticAvoids; }
    void AvoidDynamicObjects(Matrix44&, const Vector4&, const Vector4&) override { ++dynamicAvoids; }
    float GetGroundHeight(float, const Vector4&) override { return ground; }
};

// Handlers given the same log write into one sequence, so a test can check the order between them
// as well as within one, such as "a:pre" before "b:pre". The log belongs to the test and must
// outlive the handlers.
class RecordingHandler : public TAKChannelHandler
{
public:
    explicit RecordingHandler(std::vector<std::string>* log_, std::string name_)
        : log(log_), name(std::move(name_))
    {
    }
    std::vector<std::string>* log;
    std::string name;
    void OnMoverChanged() override { log->push_back(name + ":mover"); }
    void OnTakeStarted() override { log->push_back(name + ":started"); }
    void OnReset() override { log->push_back(name + ":reset"); }
    void OnStop() override { log->push_back(name + ":stop"); }
    void PreUpdate(TAKTake*, float) override { log->push_back(name + ":pre"); }
    void PostUpdate(TAKTake*, float) override { log->push_back(name + ":post"); }
};

// The w component is not compared.
inline void ExpectVec(const Vector4& v, float x, float y, float z, float tolerance, const char* what = "")
{
    EXPECT_NEAR(v.x, x, tolerance) << what;
    EXPECT_NEAR(v.y, y, tolerance) << what;
    EXPECT_NEAR(v.z, z, tolerance) << what;
}
} // namespace tak_test
