/*
 * Implements the graphics interface in ordinary memory: objects are reference counted and
 * labelled, calls add lines to a shared log, and setters store what they are given so it can be
 * read back. A GraphicsSystem makes a GraphicsDevice, which makes textures, buffers, surfaces,
 * shaders, declarations and queries; their storage comes from one block pool. A shared
 * configuration supplies the adapter's answers and names the calls that must fail. While a
 * GraphicsBackend is attached, objects the device creates are handed to it, and buffer locks,
 * texture unlocks, draws, clears and presents are passed on as well.
 */
#include "platform/software_graphics.h"

#include "platform/graphics_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/shader_tokens.h"
#include "platform/virtual_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform
{
namespace
{
// Device objects and their stores are carved from large low blocks instead of one mapping
// each: every mapping grows the process's memory map, and a run that makes thousands of
// objects spends its time in the kernel walking it. Blocks are rounded to a power of two and
// come back zero-filled, as fresh mappings do; large stores keep a mapping of their own.
class LowBlockPool
{
public:
    // Picks a route by size: above 256 KiB a mapping of its own, otherwise a block from the free
    // list of its class, and failing that the next piece of the current chunk. Returns null when
    // the system gives no memory. Free must later get the same size, since the size alone tells it
    // which route and class the block came from.
    void* Allocate(size_t size)
    {
        if (size > kLargest)
            return AllocateLow(size);
        const uint32_t c = ClassOf(size);
        // The class size counts from here on, not the size asked for: 100 bytes fall in class 1
        // and occupy 64 << 1 = 128, so a later request of that class can take the block over.
        const size_t bytes = kSmallest << c;
        void* reused = nullptr;
        {
            // The lock covers just the list. Once popped, the block belongs to this call alone, so
            // clearing up to 256 KiB happens outside the lock and does not hold up other threads.
            const std::lock_guard<std::mutex> hold(m_mutex);
            if (!m_free[c].empty())
            {
                reused = m_free[c].back();
                m_free[c].pop_back();
            }
        }
        if (reused != nullptr)
        {
            // Zeroed as it is taken again, not as it is given back: a store that is freed and
            // never reused (every one at the shutdown) is not touched page by page to be cleared.
            std::memset(reused, 0, bytes);
            return reused;
        }
        const std::lock_guard<std::mutex> hold(m_mutex);
        // A request that does not fit starts a new 16 MiB chunk, and the tail of the old one is
        // left unused. Block sizes are multiples of 64, so the offsets handed out are too.
        if (m_chunk == nullptr || m_used + bytes > kChunkBytes)
        {
            void* chunk = AllocateLow(kChunkBytes);
            // m_chunk and m_used still describe the old chunk on this path, so a later, smaller
            // request may fit in what is left of it.
            if (chunk == nullptr)
                return nullptr;
#if defined(__SANITIZE_ADDRESS__)
            // The objects hold heap blocks the leak checker must see as referenced.
            __lsan_register_root_region(chunk, kChunkBytes);
#endif
            m_chunk = static_cast<uint8_t*>(chunk);
            m_used = 0;
        }
        void* p = m_chunk + m_used;
        m_used += bytes;
        return p;
    }
    // Blocks up to 256 KiB go onto their class's list and stay mapped for reuse; larger ones are
    // released to the system at once. Null is ignored, so callers need no test of their own.
    void Free(void* p, size_t size)
    {
        if (p == nullptr)
            return;
        if (size > kLargest)
        {
            Release(p, size);
            return;
        }
        const uint32_t c = ClassOf(size);
#if defined(__SANITIZE_ADDRESS__)
        // Stale heap pointers in a freed block must not keep leaked blocks alive for the leak
        // checker, which scans the chunks. Not zero, so a reuse that is not cleared shows.
        std::memset(p, 0xBE, kSmallest << c);
#endif
        const std::lock_guard<std::mutex> hold(m_mutex);
        m_free[c].push_back(p);
    }

private:
    static constexpr size_t kSmallest = 64;
    static constexpr uint32_t kClasses = 13; // 64 bytes to 256 KiB
    // 64 << 12 = 262144 bytes, the block size of the last class. Allocate and Free turn larger
    // sizes away before calling ClassOf, whose answer would otherwise be an index past the end of
    // m_free.
    static constexpr size_t kLargest = kSmallest << (kClasses - 1);
    static constexpr size_t kChunkBytes = 16u << 20;
    // Finds the smallest class whose block holds size: 64 gives 0, 65 gives 1 (128 bytes), 262144
    // gives 12. Zero falls in class 0 and so still gets a block of 64 bytes.
    static uint32_t ClassOf(size_t size)
    {
        uint32_t c = 0;
        while ((kSmallest << c) < size)
            ++c;
        return c;
    }
    std::mutex m_mutex;
    // Each block in list c is 64 << c bytes long, whatever size its last owner asked for.
    std::vector<void*> m_free[kClasses];
    uint8_t* m_chunk = nullptr;
    size_t m_used = 0;
};

LowBlockPool& DevicePool()
{
    // Never destroyed: objects may be given back during the process's own exit.
    static LowBlockPool* const pool = new LowBlockPool;
    return *pool;
}

SoftwareGraphicsConfig g_config;
// Lets the configuration fill itself in on first use, so code that runs before an explicit reset
// still finds the default adapter.
bool g_configReady = false;
std::vector<std::string> g_log;
// Buffer range locks may come from several threads at once; the log and the lock state are
// guarded for them.
std::mutex g_logMutex;
std::mutex g_bufferMutex;
// Also switched off for a moment around the device's internal releases. Those places put back the
// earlier value rather than true, so a caller who turned the log off keeps it off.
bool g_logOn = true;
// Moves in step with g_liveObjects: the constructor and destructor of GraphicsObject change both.
uint32_t g_live = 0;
std::set<const GraphicsObject*> g_liveObjects;
// One counter serves all kinds of object. In a fresh process the system is system#1, its device
// device#2 and the back buffer surface#3, so a number by itself already identifies an object in
// the log.
uint32_t g_nextSerial = 1;
// Null means the software device works alone. The pointer is borrowed: nothing here deletes the
// backend, so it has to live until it is detached.
GraphicsBackend* g_backend = nullptr;
// Enough for any test; a long run that never reads the log keeps its newest half.
constexpr size_t kLogLimit = 1u << 17;

constexpr uint32_t kFormatDxt1 = FourCC('D', 'X', 'T', '1');
constexpr uint32_t kFormatDxt5 = FourCC('D', 'X', 'T', '5');

template <class T> void DestroyAs(GraphicsObject* object)
{
    // Deleting through the concrete type runs that type's destructor and hands operator delete its
    // size, which the pool needs to find the block's class.
    delete static_cast<T*>(object);
}

// One argument of a log line, turned to text at once so that nothing it came from has to outlive
// the call. The constructors are implicit, which lets callers pass a braced list of mixed types. A
// pointer to a surface or texture picks the GraphicsObject overload over the void one, since a
// conversion to a base class ranks higher, and is logged by its label instead of its address.
struct LogArg
{
    std::string text;
    LogArg(int32_t v) : text(std::to_string(v)) {}
    LogArg(uint32_t v) : text(std::to_string(v)) {}
    LogArg(uint64_t v) : text(std::to_string(v)) {}
    LogArg(float v)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", double(v));
        text = buffer;
    }
    LogArg(const char* s) : text(s != nullptr ? s : "null") {}
    LogArg(const GraphicsObject* object) : text(GraphicsLabel(object)) {}
    LogArg(const void* p)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%p", p);
        text = p != nullptr ? buffer : "null";
    }
};

// Joins the name and the arguments with single spaces, as in "SetRenderState 7 1".
// GraphicsCallsSince depends on that form: it takes what precedes the first space as the name.
void Log(const std::string& name, std::initializer_list<LogArg> args = {})
{
    if (!g_logOn)
        return;
    std::string line = name;
    for (const LogArg& a : args)
    {
        line += ' ';
        line += a.text;
    }
    const std::lock_guard<std::mutex> hold(g_logMutex);
    // At 131072 lines the oldest 65536 go in one step, so the cost of moving the rest is paid
    // rarely and not on each call. Positions in the log that were taken earlier then point at
    // other lines.
    if (g_log.size() >= kLogLimit)
        g_log.erase(g_log.begin(), g_log.begin() + kLogLimit / 2);
    g_log.push_back(std::move(line));
}

// Tells whether the configuration scripts this call to fail. The names are keys of their own and
// can differ from the logged ones: the device logs DeviceGetDeviceCaps but looks up GetDeviceCaps,
// while the system looks up SystemGetDeviceCaps. Flat, cube and volume textures share the key
// CreateTexture.
bool Failing(const char* name)
{
    return GetSoftwareGraphicsConfig().failingCalls.count(name) != 0;
}

// Drops an object the backend refused, without a log line: to the caller it was never made.
void DropRefused(GraphicsObject* object)
{
    // Remembered because the log may already be off. The silence also covers what the object lets
    // go of in turn: a refused device drops its surfaces and its reference to the system without a
    // line.
    const bool log = g_logOn;
    g_logOn = false;
    object->Release();
    g_logOn = log;
}

// Hands a new object to the backend; one it refuses is dropped and its result returned.
template <class T> int32_t HandOn(T* object, int32_t (GraphicsBackend::*created)(T&), T** out)
{
    // Creators call this last, when the object is filled in, so the backend can read its fields.
    // The object's first reference passes to the caller through out. On refusal out is not
    // written, which is why the creators set it to null beforehand.
    if (g_backend != nullptr)
    {
        const int32_t result = (g_backend->*created)(*object);
        if (result != kGraphicsOk)
        {
            DropRefused(object);
            return result;
        }
    }
    *out = object;
    return kGraphicsOk;
}

// The three letters sit in the low 24 bits and the digit in the top byte. The range check limits
// the digit to 1 through 5, and the mask check demands the letters, since other codes can fall
// inside the same range.
bool IsDxt(uint32_t format)
{
    return format >= kFormatDxt1 && format <= kFormatDxt5 &&
           (format & 0x00FFFFFFu) == (kFormatDxt1 & 0x00FFFFFFu);
}

// Compressed formats do not get this far: SoftwareRowBytes handles them by block before asking. No
// answer is below 8, so a width of at least one texel comes to at least one byte.
uint32_t BitsPerTexel(uint32_t format)
{
    switch (format)
    {
    case 20: // R8G8B8
        return 24;
    case 28:
    case 50:
        return 8;
    case 36:
    case 113:
    case 115:
        return 64;
    case 116:
        return 128;
    case 23:
    case 24:
    case 25:
    case 26:
    case 30:
    case 51:
    case 60:
    case 61:
    case 80:
    case 81:
    case 101:
    case 111:
    case FourCC('D', 'F', '1', '6'):
        return 16;
    default:
        return 32; // anything the software device does not know is stored as 32 bits a texel
    }
}
} // namespace

// Gives the bytes of one packed row, without padding. For the DXT formats that is a row of 4 by 4
// blocks, 8 bytes each for DXT1 and 16 for the others: width 5 in DXT5 gives (5 + 3) / 4 = 2
// blocks, so 32 bytes.
uint32_t SoftwareRowBytes(uint32_t format, uint32_t width)
{
    if (IsDxt(format))
        return std::max(1u, (width + 3) / 4) * (format == kFormatDxt1 ? 8u : 16u);
    return std::max(1u, width * BitsPerTexel(format) / 8);
}

// Counts rows of blocks for DXT, so it has to be paired with SoftwareRowBytes and not with the
// height: a DXT1 level of 8 by 8 is 2 rows of 16 bytes, 32 in all.
uint32_t SoftwareRows(uint32_t format, uint32_t height)
{
    return IsDxt(format) ? std::max(1u, (height + 3) / 4) : std::max(1u, height);
}

// Hands out the live configuration and not a copy, so a test can edit it in place and the next
// call sees the change.
SoftwareGraphicsConfig& GetSoftwareGraphicsConfig()
{
    if (!g_configReady)
        ResetSoftwareGraphicsConfig();
    return g_config;
}

void ResetSoftwareGraphicsConfig()
{
    g_configReady = true;
    // Assigning a fresh object clears the scripted failures and empties the lists; without it the
    // loops below would add to the old modes and formats. It also discards whatever an attached
    // backend wrote into the configuration.
    g_config = SoftwareGraphicsConfig{};
    GraphicsCaps& caps = g_config.caps;
    caps.deviceType = 1;
    caps.caps2 = kCaps2FullScreenGamma;
    caps.devCaps = kDevCapsHardwareTransformAndLight | kDevCapsPureDevice;
    caps.sourceBlendCaps = 0x1FFF;
    caps.destinationBlendCaps = 0x1FFF;
    caps.textureFilterCaps = kFilterCapsMagAnisotropic | 0x03030300;
    caps.maxTextureWidth = 8192;
    caps.maxTextureHeight = 8192;
    caps.maxAnisotropy = 16;
    caps.maxSimultaneousTextures = 8;
    caps.pixelShaderVersion = 0xFFFF0300u;
    caps.words160to203[9] = 0xFFFE0300u; // vertex shader version
    caps.numSimultaneousRenderTargets = 4;
    GraphicsAdapterIdentifier& id = g_config.identifier;
    std::snprintf(id.driver, sizeof id.driver, "%s", "software.drv");
    std::snprintf(id.description, sizeof id.description, "%s", "Software graphics adapter");
    id.driverVersionLow = 0x00010000;
    id.driverVersionHigh = 0x00080000;
    id.vendorId = 0x1AF4;
    id.deviceId = 0x0001;
    // Four sizes for each of two formats make eight modes. EnumAdapterModes numbers them per
    // format, so indices 0 to 3 are valid for either one.
    for (uint32_t format : {22u, 21u})
        for (const GraphicsDisplayMode m :
             {GraphicsDisplayMode{800, 600, 60, 0}, GraphicsDisplayMode{1024, 768, 60, 0},
              GraphicsDisplayMode{1280, 720, 60, 0}, GraphicsDisplayMode{1920, 1080, 60, 0}})
            g_config.modes.push_back({m.width, m.height, m.refresh, format});
    // An entry is one exact combination of usage, resource type and format. CheckDeviceFormat
    // compares all three for equality, so a question that combines several usage flags finds
    // nothing unless that very combination is listed.
    for (uint32_t format :
         {21u,        22u, 23u,  25u,  26u,  28u,  32u,  34u,  36u,         50u,
          51u,        81u, 111u, 112u, 113u, 114u, 115u, 116u, kFormatDxt1, FourCC('D', 'X', 'T', '3'),
          kFormatDxt5})
        g_config.formats.push_back({0, kResourceTexture, format});
    // Listed once as a texture and once as a surface, because a question names the resource type
    // and would not match the other entry.
    for (uint32_t format : {21u, 22u, 34u, 36u, 112u, 113u, 114u, 115u})
    {
        g_config.formats.push_back({kUsageRenderTarget, kResourceTexture, format});
        g_config.formats.push_back({kUsageRenderTarget, kResourceSurface, format});
    }
    for (uint32_t format : {75u, 77u, 71u})
    {
        g_config.formats.push_back({kUsageDepthStencil, kResourceSurface, format});
        g_config.formats.push_back({kUsageDepthStencil, kResourceTexture, format});
    }
}

std::vector<std::string>& GraphicsCallLog()
{
    return g_log;
}

void ClearGraphicsCallLog()
{
    g_log.clear();
}

// Returns the lines from position first on whose name is in names; an empty list takes them all.
// Names of object methods include the label, so a lock is found as "texture#4.LockRect" and not as
// "LockRect". A position past the end gives an empty result.
std::vector<std::string> GraphicsCallsSince(size_t first, std::initializer_list<const char*> names)
{
    std::vector<std::string> out;
    for (size_t i = first; i < g_log.size(); ++i)
    {
        const std::string& line = g_log[i];
        const std::string name = line.substr(0, line.find(' '));
        bool wanted = names.size() == 0;
        for (const char* n : names)
            wanted = wanted || name == n;
        if (wanted)
            out.push_back(line);
    }
    return out;
}

void EnableGraphicsCallLog(bool on)
{
    g_logOn = on;
}

// Objects that already exist are not reported to the new backend, so attach it before making the
// device. The backend may change the configuration through AnswerAdapter, so settings that must
// win over it go in afterwards. Null detaches.
void AttachGraphicsBackend(GraphicsBackend* backend)
{
    g_backend = backend;
    if (backend != nullptr)
        backend->AnswerAdapter(GetSoftwareGraphicsConfig());
}

GraphicsBackend* AttachedGraphicsBackend()
{
    return g_backend;
}

uint32_t LiveGraphicsObjects()
{
    return g_live;
}

// The set is ordered by address, so the labels do not come in order of creation. An object is
// listed until its destructor runs.
std::vector<std::string> LiveGraphicsObjectLabels()
{
    std::vector<std::string> labels;
    for (const GraphicsObject* object : g_liveObjects)
        labels.push_back(object->Label());
    return labels;
}

// ---- objects

GraphicsObject::GraphicsObject(const char* kind, void (*destroy)(GraphicsObject*))
    : m_serial(g_nextSerial++), m_kind(kind), m_destroy(destroy)
{
    ++g_live;
    g_liveObjects.insert(this);
}

GraphicsObject::~GraphicsObject()
{
    --g_live;
    g_liveObjects.erase(this);
}

// Throwing on failure lets the creators use new without a null test. The size is that of the
// derived class, and operator delete receives the same one when DestroyAs deletes the object.
void* GraphicsObject::operator new(size_t size)
{
    void* p = DevicePool().Allocate(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void GraphicsObject::operator delete(void* p, size_t size)
{
    DevicePool().Free(p, size);
}

uint32_t GraphicsObject::AddRef()
{
    return ++m_refs;
}

// Logs first, while the object is certain to exist and can build its label. At zero the backend is
// told before anything is torn down, and only if m_backendWord is set; then m_destroy deletes the
// object. The count is returned from a local, as the member may be gone by then.
uint32_t GraphicsObject::Release()
{
    Log(Label() + ".Release");
    const uint32_t left = --m_refs;
    if (left == 0)
    {
        if (g_backend != nullptr && m_backendWord != 0)
            g_backend->ObjectReleased(*this);
        m_destroy(this);
    }
    return left;
}

uint32_t GraphicsObject::SetPriority(uint32_t priority)
{
    Log(Label() + ".SetPriority", {priority});
    const uint32_t previous = m_priority;
    m_priority = priority;
    return previous;
}

void GraphicsObject::PreLoad()
{
    Log(Label() + ".PreLoad");
    ++m_preloads;
}

std::string GraphicsObject::Label() const
{
    return std::string(m_kind) + "#" + std::to_string(m_serial);
}

std::string GraphicsLabel(const GraphicsObject* object)
{
    return object != nullptr ? object->Label() : "null";
}

GraphicsSurface::GraphicsSurface() : GraphicsObject("surface", &DestroyAs<GraphicsSurface>) {}

GraphicsSurface::~GraphicsSurface()
{
    // Gives back the reference taken by GetSurfaceLevel, which kept the texture's bytes alive for
    // the life of the surface. This can be the last one and destroy the texture. Stand-alone
    // surfaces have no texture.
    if (m_texture != nullptr)
        m_texture->Release();
}

int32_t GraphicsSurface::GetDesc(GraphicsSurfaceDesc* out) const
{
    *out = m_desc;
    return kGraphicsOk;
}

GraphicsTexture::GraphicsTexture() : GraphicsObject("texture", &DestroyAs<GraphicsTexture>) {}

GraphicsTexture::~GraphicsTexture()
{
    // All levels share one allocation that starts at the first level's bytes. Free needs the size
    // that was allocated, so it is summed again from the same level sizes that MakeTexture added
    // up.
    if (!m_store.empty())
    {
        size_t total = 0;
        for (const LevelStore& s : m_store)
            total += s.size;
        DevicePool().Free(m_store[0].bytes, total);
    }
}

// Shared by LockRect and LockBox; name is the key looked up among the scripted failures. The range
// check comes before m_store is indexed. A level holds one lock at a time, and a second attempt
// fails until the first is undone.
int32_t GraphicsTexture::Lock(uint32_t face, uint32_t level, uint32_t flags, const char* name, void** bits)
{
    (void)flags;
    *bits = nullptr;
    if (face >= m_faces || level >= m_levels || Failing(name))
        return kGraphicsInvalidCall;
    LevelStore& s = m_store[Index(face, level)];
    if (s.locked)
        return kGraphicsInvalidCall;
    s.locked = 1;
    *bits = s.bytes;
    return kGraphicsOk;
}

int32_t GraphicsTexture::LockRect(uint32_t face, uint32_t level, GraphicsLockedRect* out, uint32_t flags)
{
    Log(Label() + ".LockRect", {face, level, flags});
    void* bits = nullptr;
    // A volume is refused here and everything else is refused in LockBox, so a caller gets the
    // pitches that fit the kind of texture.
    const int32_t result =
        m_kind == kVolume ? kGraphicsInvalidCall : Lock(face, level, flags, "LockRect", &bits);
    out->bits = bits;
    // m_store is read only after success, since the failure may have come from a face or level
    // that does not exist.
    out->pitch = result == kGraphicsOk ? int32_t(m_store[Index(face, level)].rowPitch) : 0;
    return result;
}

int32_t GraphicsTexture::UnlockRect(uint32_t face, uint32_t level)
{
    Log(Label() + ".UnlockRect", {face, level});
    if (face >= m_faces || level >= m_levels || !m_store[Index(face, level)].locked)
        return kGraphicsInvalidCall;
    // The mark is cleared before the backend hears of the new contents, so IsLocked already
    // answers false for this level inside TextureUnlocked.
    m_store[Index(face, level)].locked = 0;
    if (g_backend != nullptr)
        g_backend->TextureUnlocked(*this, face, level);
    return kGraphicsOk;
}

int32_t GraphicsTexture::LockBox(uint32_t level, GraphicsLockedBox* out, uint32_t flags)
{
    Log(Label() + ".LockBox", {level, flags});
    void* bits = nullptr;
    const int32_t result = m_kind != kVolume ? kGraphicsInvalidCall : Lock(0, level, flags, "LockBox", &bits);
    out->bits = bits;
    out->rowPitch = result == kGraphicsOk ? int32_t(m_store[level].rowPitch) : 0;
    out->slicePitch = result == kGraphicsOk ? int32_t(m_store[level].slicePitch) : 0;
    return result;
}

int32_t GraphicsTexture::UnlockBox(uint32_t level)
{
    // A volume has one face, so the shared path with face 0 does the work. The log therefore shows
    // UnlockRect for a box as well.
    return UnlockRect(0, level);
}

int32_t GraphicsTexture::GetSurfaceLevel(uint32_t face, uint32_t level, GraphicsSurface** out)
{
    Log(Label() + ".GetSurfaceLevel", {face, level});
    *out = nullptr;
    if (face >= m_faces || level >= m_levels || m_kind == kVolume)
        return kGraphicsInvalidCall;
    // Each call makes a new object, so two calls for one level give two surfaces over the same
    // bytes. The description carries the size of the level: a 256 by 64 texture at level 7 gives 2
    // by 1, where the floor of 1 replaces 64 >> 7 = 0.
    auto* surface = new GraphicsSurface();
    surface->m_texture = this;
    AddRef();
    surface->m_level = level;
    surface->m_face = face;
    surface->m_desc = GraphicsSurfaceDesc{m_format,
                                          kResourceSurface,
                                          m_usage,
                                          m_pool,
                                          0,
                                          0,
                                          std::max(1u, m_width >> level),
                                          std::max(1u, m_height >> level)};
    *out = surface;
    return kGraphicsOk;
}

const uint8_t* GraphicsTexture::LevelData(uint32_t face, uint32_t level) const
{
    return face < m_faces && level < m_levels ? m_store[Index(face, level)].bytes : nullptr;
}

uint32_t GraphicsTexture::RowPitch(uint32_t level) const
{
    // Indexing by level alone reads face 0. That serves cubes too: levels are stored face by face,
    // and the pitch depends on the level and not on the face.
    return level < m_levels ? m_store[level].rowPitch : 0;
}

uint32_t GraphicsTexture::SlicePitch(uint32_t level) const
{
    return level < m_levels ? m_store[level].slicePitch : 0;
}

bool GraphicsTexture::IsLocked(uint32_t face, uint32_t level) const
{
    return face < m_faces && level < m_levels && m_store[Index(face, level)].locked != 0;
}

GraphicsBuffer::GraphicsBuffer(const char* kind) : GraphicsObject(kind, &DestroyAs<GraphicsBuffer>) {}

GraphicsBuffer::~GraphicsBuffer()
{
    if (m_bytes != nullptr)
        DevicePool().Free(m_bytes, m_length);
}

int32_t GraphicsBuffer::Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags)
{
    Log(Label() + ".Lock", {offset, size, flags});
    *out = nullptr;
    // Held through the backend call as well, and the mutex is not recursive, so a backend must not
    // lock or unlock a buffer from inside BufferLocked or BufferUnlocked.
    const std::lock_guard<std::mutex> hold(g_bufferMutex);
    // Recorded before the request can fail, so refused locks show up in RecentLock too. The array
    // is a ring: once it is full, the oldest record is overwritten.
    m_log[m_lockCount % kLockLogSize] = LockRecord{offset, size, flags};
    ++m_lockCount;
    if (m_failLocks > 0)
    {
        --m_failLocks;
        return kGraphicsInvalidCall;
    }
    // Size 0 means from offset to the end: with a length of 256 and offset 64, end is 256 and the
    // backend hears of 192 bytes. The 64-bit sum keeps a large offset plus size from wrapping to a
    // small end. The offset is tested separately below because with size 0 the end says nothing
    // about it.
    const uint64_t end = size == 0 ? uint64_t(m_length) : uint64_t(offset) + size;
    if (m_bytes == nullptr || offset > m_length || end > m_length || Failing("Lock"))
        return kGraphicsInvalidCall;
    // A count and not a flag, since several ranges may be locked at once. Unlock passes the
    // backend the number still open, so it can tell when the last one closes.
    ++m_locked;
    *out = m_bytes + offset;
    if (g_backend != nullptr)
        g_backend->BufferLocked(*this, offset, uint32_t(end - offset), flags);
    return kGraphicsOk;
}

int32_t GraphicsBuffer::Unlock()
{
    Log(Label() + ".Unlock");
    const std::lock_guard<std::mutex> hold(g_bufferMutex);
    ++m_unlockCount;
    if (m_locked == 0)
        return kGraphicsInvalidCall;
    --m_locked;
    if (g_backend != nullptr)
        g_backend->BufferUnlocked(*this, m_locked);
    return kGraphicsOk;
}

// n counts back from the newest: 0 is the last lock, 1 the one before. It has to be below both
// m_lockCount and kLockLogSize, or the slot does not hold the lock that was asked for.
const GraphicsBuffer::LockRecord& GraphicsBuffer::RecentLock(uint32_t n) const
{
    return m_log[(m_lockCount - 1 - n) % kLockLogSize];
}

GraphicsVertexDeclaration::GraphicsVertexDeclaration()
    : GraphicsObject("declaration", &DestroyAs<GraphicsVertexDeclaration>)
{
}

GraphicsShader::GraphicsShader(bool pixel)
    : GraphicsObject(pixel ? "pixelshader" : "vertexshader", &DestroyAs<GraphicsShader>),
      m_pixel(pixel ? 1 : 0)
{
}

// With null data this just reports the size. Otherwise *size is the room in data on entry and the
// full length on return: a 100-byte program with *size 64 copies 64 bytes and leaves 100 there.
// The result is kGraphicsOk even then, so the caller has to compare the sizes.
int32_t GraphicsShader::GetFunction(void* data, uint32_t* size) const
{
    Log(Label() + ".GetFunction", {data});
    if (data != nullptr)
        std::memcpy(data, m_tokens.data(), std::min<size_t>(*size, m_tokens.size()));
    *size = uint32_t(m_tokens.size());
    return kGraphicsOk;
}

GraphicsQuery::GraphicsQuery() : GraphicsObject("query", &DestroyAs<GraphicsQuery>) {}

int32_t GraphicsQuery::Issue(uint32_t flags)
{
    Log(Label() + ".Issue", {flags});
    m_issued = 1;
    m_pollsLeft = GetSoftwareGraphicsConfig().queryLatency;
    // Remembered separately because m_pollsLeft runs down to 0, and GetData must still know then
    // that the answer was scripted and leave the backend out of it.
    m_scripted = m_pollsLeft != 0;
    if (g_backend != nullptr && BackendWord() != 0)
        g_backend->QueryIssued(*this);
    return kGraphicsOk;
}

int32_t GraphicsQuery::GetData(void* data, uint32_t size, uint32_t flags)
{
    Log(Label() + ".GetData", {size, flags});
    (void)data;
    // A configured latency (a test's script) is the whole answer; without one a real device's
    // GPU answers.
    if (m_issued && m_pollsLeft > 0)
    {
        // With a latency of 2 the first two polls answer kGraphicsFalse and the third kGraphicsOk.
        // Each Issue starts the countdown again.
        --m_pollsLeft;
        return kGraphicsFalse;
    }
    // The backend is asked only about a query that was issued without a latency and has a backend
    // word. In the remaining cases the query counts as done, one that was not issued included.
    if (g_backend != nullptr && BackendWord() != 0 && m_issued && !m_scripted)
        return g_backend->QueryDone(*this, (flags & kGetDataFlush) != 0) ? kGraphicsOk : kGraphicsFalse;
    return kGraphicsOk;
}

// ---- adapter

GraphicsSystem::GraphicsSystem() : GraphicsObject("system", &DestroyAs<GraphicsSystem>) {}

GraphicsSystem* CreateGraphicsSystem(uint32_t sdkVersion)
{
    Log("CreateGraphicsSystem", {sdkVersion});
    if (!GetSoftwareGraphicsConfig().systemAvailable || sdkVersion != kSdkVersion)
        return nullptr;
    return new GraphicsSystem();
}

int32_t GraphicsSystem::GetAdapterIdentifier(uint32_t adapter, uint32_t flags, GraphicsAdapterIdentifier* out)
{
    Log("GetAdapterIdentifier", {adapter, flags});
    if (adapter != 0 || Failing("GetAdapterIdentifier"))
        return kGraphicsInvalidCall;
    *out = GetSoftwareGraphicsConfig().identifier;
    return kGraphicsOk;
}

uint32_t GraphicsSystem::GetAdapterModeCount(uint32_t adapter, uint32_t format)
{
    Log("GetAdapterModeCount", {adapter, format});
    uint32_t n = 0;
    for (const GraphicsDisplayMode& m : GetSoftwareGraphicsConfig().modes)
        n += adapter == 0 && m.format == format ? 1 : 0;
    return n;
}

int32_t GraphicsSystem::EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index,
                                         GraphicsDisplayMode* out)
{
    Log("EnumAdapterModes", {adapter, format, index});
    uint32_t n = 0;
    for (const GraphicsDisplayMode& m : GetSoftwareGraphicsConfig().modes)
    {
        if (adapter != 0 || m.format != format)
            continue;
        // n counts modes of the asked format, and its value before the increment is compared. In
        // the default list format 22 comes first, so for format 21 index 0 is the fifth entry, 800
        // by 600.
        if (n++ == index)
        {
            *out = m;
            return kGraphicsOk;
        }
    }
    return kGraphicsInvalidCall;
}

int32_t GraphicsSystem::CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                          uint32_t usage, uint32_t resourceType, uint32_t format)
{
    Log("CheckDeviceFormat", {adapter, deviceType, adapterFormat, usage, resourceType, format});
    // The adapter, device type and adapter format are logged but do not affect the answer.
    for (const GraphicsFormatSupport& f : GetSoftwareGraphicsConfig().formats)
        if (f.usage == usage && f.resourceType == resourceType && f.format == format)
            return kGraphicsOk;
    return kGraphicsNotAvailable;
}

int32_t GraphicsSystem::GetDeviceCaps(uint32_t adapter, uint32_t deviceType, GraphicsCaps* out)
{
    Log("GetDeviceCaps", {adapter, deviceType});
    if (adapter != 0 || Failing("SystemGetDeviceCaps"))
        return kGraphicsInvalidCall;
    *out = GetSoftwareGraphicsConfig().caps;
    // The configured caps serve as a template; the ordinal and the device type are overwritten
    // with what the caller asked about.
    out->adapterOrdinal = adapter;
    out->deviceType = deviceType;
    return kGraphicsOk;
}

uintptr_t GraphicsSystem::GetAdapterMonitor(uint32_t adapter)
{
    Log("GetAdapterMonitor", {adapter});
    return adapter == 0 ? GetSoftwareGraphicsConfig().monitor : 0;
}

int32_t GraphicsSystem::CreateDevice(uint32_t adapter, uint32_t deviceType, void* focusWindow,
                                     uint32_t behaviourFlags, GraphicsPresentParameters* parameters,
                                     GraphicsDevice** out)
{
    Log("CreateDevice", {adapter, deviceType, focusWindow, behaviourFlags, parameters->backBufferWidth,
                         parameters->backBufferHeight, parameters->backBufferFormat, parameters->windowed});
    *out = nullptr;
    if (adapter != 0 || Failing("CreateDevice"))
        return kGraphicsInvalidCall;
    // Full screen needs a listed width and height; the refresh rate and format of the modes are
    // not compared. A windowed device may have any size.
    if (parameters->windowed == 0 && GetSoftwareGraphicsConfig().fullScreenNeedsListedMode)
    {
        bool listed = false;
        for (const GraphicsDisplayMode& m : GetSoftwareGraphicsConfig().modes)
            listed |= m.width == parameters->backBufferWidth && m.height == parameters->backBufferHeight;
        if (!listed)
            return kGraphicsInvalidCall;
    }
    auto* device = new GraphicsDevice();
    device->m_system = this;
    // The device keeps the system alive. Its destructor gives this reference back, with the log
    // off so that no release appears which the caller did not make.
    AddRef();
    device->m_creation = GraphicsCreationParameters{adapter, deviceType, focusWindow, behaviourFlags};
    device->m_present = *parameters;
    // Runs after m_present is set, because sizes and formats come from there, and before HandOn,
    // so that the backend finds the back buffer in place.
    device->MakePrimarySurfaces();
    return HandOn(device, &GraphicsBackend::DeviceCreated, out);
}

// ---- device

GraphicsDevice::GraphicsDevice() : GraphicsObject("device", &DestroyAs<GraphicsDevice>) {}

GraphicsDevice::~GraphicsDevice()
{
    // The device's own hold on what stays bound goes with it.
    DropPrimarySurfaces();
    if (m_system != nullptr)
    {
        const bool log = g_logOn;
        g_logOn = false;
        m_system->Release();
        g_logOn = log;
    }
}

bool GraphicsDevice::Failing(const char* name) const
{
    // Qualified with the namespace, because the plain name would find this method first and call
    // itself without end.
    return platform::Failing(name);
}

void GraphicsDevice::MakePrimarySurfaces()
{
    // The new surface's single reference belongs to the device through m_backBuffer. The render
    // target slot copies the pointer without adding one, and DefaultPoolResourcesAlive builds on
    // that: a count above 1 means someone else holds the surface.
    m_backBuffer = new GraphicsSurface();
    m_backBuffer->m_desc = GraphicsSurfaceDesc{m_present.backBufferFormat, kResourceSurface,
                                               kUsageRenderTarget,         kPoolDefault,
                                               m_present.multisampleType,  m_present.multisampleQuality,
                                               m_present.backBufferWidth,  m_present.backBufferHeight};
    renderTargets[0] = m_backBuffer;
    for (uint32_t i = 1; i < kRenderTargets; ++i)
        renderTargets[i] = nullptr;
    if (m_present.enableAutoDepthStencil)
    {
        m_autoDepth = new GraphicsSurface();
        m_autoDepth->m_desc = GraphicsSurfaceDesc{m_present.autoDepthStencilFormat,
                                                  kResourceSurface,
                                                  kUsageDepthStencil,
                                                  kPoolDefault,
                                                  m_present.multisampleType,
                                                  m_present.multisampleQuality,
                                                  m_present.backBufferWidth,
                                                  m_present.backBufferHeight};
    }
    // Null when no automatic depth surface was asked for. DropPrimarySurfaces has cleared
    // m_autoDepth before Reset comes here again, so the old surface cannot linger.
    depthStencil = m_autoDepth;
}

void GraphicsDevice::DropPrimarySurfaces()
{
    const bool log = g_logOn;
    g_logOn = false;
    // The slots are emptied first so that none is left pointing at a surface freed below. Surfaces
    // of the caller that were bound are merely unbound, since the slots hold no reference.
    for (GraphicsSurface*& s : renderTargets)
        s = nullptr;
    depthStencil = nullptr;
    if (m_backBuffer != nullptr)
        m_backBuffer->Release();
    if (m_autoDepth != nullptr)
        m_autoDepth->Release();
    m_backBuffer = m_autoDepth = nullptr;
    g_logOn = log;
}

int32_t GraphicsDevice::GetDirect3D(GraphicsSystem** out)
{
    Log("GetDirect3D");
    *out = nullptr;
    if (Failing("GetDirect3D"))
        return kGraphicsInvalidCall;
    // The caller gets a reference of its own and has to release it, or the system outlives the
    // device.
    m_system->AddRef();
    *out = m_system;
    return kGraphicsOk;
}

int32_t GraphicsDevice::GetCreationParameters(GraphicsCreationParameters* out)
{
    Log("GetCreationParameters");
    if (Failing("GetCreationParameters"))
        return kGraphicsInvalidCall;
    *out = m_creation;
    return kGraphicsOk;
}

int32_t GraphicsDevice::GetDeviceCaps(GraphicsCaps* out)
{
    Log("DeviceGetDeviceCaps");
    if (Failing("GetDeviceCaps"))
        return kGraphicsInvalidCall;
    *out = GetSoftwareGraphicsConfig().caps;
    out->adapterOrdinal = m_creation.adapter;
    out->deviceType = m_creation.deviceType;
    return kGraphicsOk;
}

int32_t GraphicsDevice::GetDisplayMode(uint32_t swapChain, GraphicsDisplayMode* out)
{
    Log("GetDisplayMode", {swapChain});
    if (swapChain != 0 || Failing("GetDisplayMode"))
        return kGraphicsInvalidCall;
    *out = GetSoftwareGraphicsConfig().currentMode;
    return kGraphicsOk;
}

uint32_t GraphicsDevice::GetAvailableTextureMem()
{
    Log("GetAvailableTextureMem");
    return GetSoftwareGraphicsConfig().textureMemory;
}

int32_t GraphicsDevice::TestCooperativeLevel()
{
    Log("TestCooperativeLevel");
    // Queued answers are used up one per call. Once the queue is empty the standing level applies,
    // and the backend is asked only while that level is kGraphicsOk, so a scripted loss wins over
    // a working GPU.
    if (!script.cooperativeLevels.empty())
    {
        const int32_t r = script.cooperativeLevels.front();
        script.cooperativeLevels.pop_front();
        return r;
    }
    if (script.cooperativeLevel == kGraphicsOk && g_backend != nullptr)
        return g_backend->CooperativeLevel(*this);
    return script.cooperativeLevel;
}

bool GraphicsDevice::DefaultPoolResourcesAlive() const
{
    // The device's own references to the primary surfaces are one each; any more are the
    // caller's. Other default-pool objects are tracked by the caller's releases alone.
    return (m_backBuffer != nullptr && m_backBuffer->m_refs > 1) ||
           (m_autoDepth != nullptr && m_autoDepth->m_refs > 1);
}

int32_t GraphicsDevice::Reset(GraphicsPresentParameters* parameters)
{
    Log("Reset", {parameters->backBufferWidth, parameters->backBufferHeight, parameters->backBufferFormat,
                  parameters->windowed, parameters->enableAutoDepthStencil});
    // Counts attempts, refused ones included.
    ++resets;
    int32_t result = kGraphicsOk;
    // A queued result decides by itself and the backend is not asked. Without one, the reset is
    // refused while the script or the backend says the device is lost.
    if (!script.resetResults.empty())
    {
        result = script.resetResults.front();
        script.resetResults.pop_front();
    }
    else if (script.cooperativeLevel == kGraphicsDeviceLost ||
             (g_backend != nullptr && g_backend->CooperativeLevel(*this) == kGraphicsDeviceLost))
    {
        result = kGraphicsDeviceLost;
    }
    // An extra reference to the back buffer or the depth surface, such as one from GetRenderTarget
    // that was not released, blocks the reset. The test has to come before DropPrimarySurfaces,
    // which gives up both pointers.
    if (result == kGraphicsOk && DefaultPoolResourcesAlive())
        result = kGraphicsInvalidCall;
    if (result != kGraphicsOk)
        return result;
    // A refused reset has returned by now, with the surfaces, states and bindings as they were.
    // The old surfaces go first, then the new parameters are stored, because MakePrimarySurfaces
    // reads m_present.
    DropPrimarySurfaces();
    m_present = *parameters;
    MakePrimarySurfaces();
    // States go back to zero and bindings to null. Shader constants, viewport, scissor and the
    // draw records are not touched and keep their values.
    std::memset(renderStates, 0, sizeof renderStates);
    std::memset(samplerStates, 0, sizeof samplerStates);
    for (GraphicsTexture*& t : textures)
        t = nullptr;
    std::memset(vertexSamplerStates, 0, sizeof vertexSamplerStates);
    for (GraphicsTexture*& t : vertexTextures)
        t = nullptr;
    for (StreamBinding& s : streams)
        s = StreamBinding{};
    declaration = nullptr;
    vertexShader = pixelShader = nullptr;
    indices = nullptr;
    // A reset that gets this far ends a scripted loss, so Present reports success again. The
    // backend is told last, when the new surfaces exist and the state is cleared, and its result
    // becomes the result of the call.
    script.cooperativeLevel = kGraphicsOk;
    if (g_backend != nullptr)
        return g_backend->DeviceReset(*this);
    return kGraphicsOk;
}

int32_t GraphicsDevice::Present()
{
    Log("Present");
    ++presents;
    // A scripted level other than kGraphicsOk keeps the frame from the backend and is reported as
    // kGraphicsDeviceLost, whichever code was set. The counter has gone up either way.
    if (g_backend != nullptr && script.cooperativeLevel == kGraphicsOk)
        g_backend->Present(*this);
    return script.cooperativeLevel == kGraphicsOk ? kGraphicsOk : kGraphicsDeviceLost;
}

int32_t GraphicsDevice::EvictManagedResources()
{
    Log("EvictManagedResources");
    ++managedEvictions;
    return kGraphicsOk;
}

int32_t GraphicsDevice::BeginScene()
{
    Log("BeginScene");
    // Scenes do not nest: a second begin without an end fails and leaves the open scene as it is.
    if (inScene)
        return kGraphicsInvalidCall;
    inScene = 1;
    // Stamped on every draw record, which ties a draw to the scene it was made in.
    ++scenesBegun;
    if (g_backend != nullptr)
        g_backend->SceneBegun(*this);
    return kGraphicsOk;
}

int32_t GraphicsDevice::EndScene()
{
    Log("EndScene");
    if (!inScene)
        return kGraphicsInvalidCall;
    inScene = 0;
    if (g_backend != nullptr)
        g_backend->SceneEnded(*this);
    return kGraphicsOk;
}

int32_t GraphicsDevice::SetGammaRamp(uint32_t swapChain, uint32_t flags, const void* ramp)
{
    Log("SetGammaRamp", {swapChain, flags});
    // Copies as many bytes as gammaRamp holds, so ramp must point at a complete ramp and may not
    // be null.
    std::memcpy(gammaRamp, ramp, sizeof gammaRamp);
    ++gammaRampSets;
    return kGraphicsOk;
}

int32_t GraphicsDevice::MakeTexture(GraphicsTexture::Kind kind, uint32_t width, uint32_t height,
                                    uint32_t depth, uint32_t levels, uint32_t usage, uint32_t format,
                                    uint32_t pool, GraphicsTexture** out)
{
    *out = nullptr;
    if (width == 0 || height == 0 || depth == 0 || Failing("CreateTexture"))
        return kGraphicsInvalidCall;
    // Counts the levels down to 1 by 1 by 1, which the largest side decides: 256 by 64 takes eight
    // halvings until 256 reaches 1, so full is 9. A larger request is cut to this number.
    uint32_t full = 1;
    for (uint32_t w = width, h = height, d = depth; w > 1 || h > 1 || d > 1; w >>= 1, h >>= 1, d >>= 1)
        ++full;
    // With automatic mipmaps 0 means one stored level and not the whole chain. This has to come
    // before the next test, which turns a remaining 0 into full.
    if (usage & kUsageAutoGenMipMap)
        levels = levels == 0 ? 1 : levels;
    if (levels == 0 || levels > full)
        levels = full;
    auto* texture = new GraphicsTexture();
    texture->m_kind = kind;
    texture->m_width = width;
    texture->m_height = height;
    texture->m_depth = depth;
    texture->m_levels = levels;
    texture->m_usage = usage;
    texture->m_format = format;
    texture->m_pool = pool;
    texture->m_faces = kind == GraphicsTexture::kCube ? 6 : 1;
    // Extra bytes at the end of each row. With a value above 0, code that steps by the row's width
    // where it should use the pitch lands in the wrong place.
    const uint32_t padding = GetSoftwareGraphicsConfig().rowPitchPadding;
    size_t total = 0;
    for (uint32_t face = 0; face < texture->m_faces; ++face)
        for (uint32_t level = 0; level < levels; ++level)
        {
            GraphicsTexture::LevelStore s{};
            // For DXT1 at 256 by 256 without padding, level 0 has 64 blocks a row, so rowPitch is
            // 512, and 64 rows make slicePitch 32768. Level 8 is 1 by 1 but still takes a whole
            // block of 8 bytes.
            s.rowPitch = SoftwareRowBytes(format, std::max(1u, width >> level)) + padding;
            s.slicePitch = s.rowPitch * SoftwareRows(format, std::max(1u, height >> level));
            s.size =
                size_t(s.slicePitch) * (kind == GraphicsTexture::kVolume ? std::max(1u, depth >> level) : 1);
            total += s.size;
            texture->m_store.push_back(s);
        }
    // One block serves all faces and levels, so the sizes had to be added up before an address
    // could be given out. The pool returns it zeroed or freshly mapped.
    uint8_t* bytes = static_cast<uint8_t*>(DevicePool().Allocate(total));
    if (bytes == nullptr)
    {
        // With no levels listed the destructor has no store to give back. The object goes by
        // delete and not by Release, so the log shows no line for it.
        texture->m_store.clear();
        delete texture;
        return kGraphicsOutOfVideoMemory;
    }
    // Deals the block out in the order the levels were pushed, face by face. The first level gets
    // its start, which the destructor relies on when it frees the whole.
    for (GraphicsTexture::LevelStore& s : texture->m_store)
    {
        s.bytes = bytes;
        bytes += s.size;
    }
    return HandOn(texture, &GraphicsBackend::TextureCreated, out);
}

int32_t GraphicsDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                      uint32_t format, uint32_t pool, GraphicsTexture** out)
{
    Log("CreateTexture", {width, height, levels, usage, format, pool});
    return MakeTexture(GraphicsTexture::kFlat, width, height, 1, levels, usage, format, pool, out);
}

int32_t GraphicsDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                          uint32_t pool, GraphicsTexture** out)
{
    Log("CreateCubeTexture", {edge, levels, usage, format, pool});
    return MakeTexture(GraphicsTexture::kCube, edge, edge, 1, levels, usage, format, pool, out);
}

int32_t GraphicsDevice::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                            uint32_t usage, uint32_t format, uint32_t pool,
                                            GraphicsTexture** out)
{
    Log("CreateVolumeTexture", {width, height, depth, levels, usage, format, pool});
    return MakeTexture(GraphicsTexture::kVolume, width, height, depth, levels, usage, format, pool, out);
}

int32_t GraphicsDevice::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                           uint32_t multisample, uint32_t quality, uint32_t lockable,
                                           GraphicsSurface** out)
{
    Log("CreateRenderTarget", {width, height, format, multisample, quality, lockable});
    *out = nullptr;
    if (width == 0 || height == 0 || Failing("CreateRenderTarget"))
        return kGraphicsInvalidCall;
    auto* s = new GraphicsSurface();
    s->m_desc = GraphicsSurfaceDesc{
        format, kResourceSurface, kUsageRenderTarget, kPoolDefault, multisample, quality, width, height};
    return HandOn(s, &GraphicsBackend::SurfaceCreated, out);
}

int32_t GraphicsDevice::GetRenderTargetData(GraphicsSurface* renderTarget, GraphicsSurface* destination)
{
    Log("GetRenderTargetData", {});
    if (renderTarget == nullptr || destination == nullptr || Failing("GetRenderTargetData"))
        return kGraphicsInvalidCall;
    const GraphicsSurfaceDesc& from = renderTarget->m_desc;
    const GraphicsSurfaceDesc& to = destination->m_desc;
    GraphicsTexture* source = renderTarget->m_texture;
    GraphicsTexture* target = destination->m_texture;
    // With a backend the GPU holds every target's pixels, stand-alone ones and the back buffer too.
    if ((source == nullptr && g_backend == nullptr) || target == nullptr || !(from.usage & kUsageRenderTarget) ||
        from.pool != kPoolDefault || to.pool != kPoolSystemMemory || from.width != to.width ||
        from.height != to.height || from.format != to.format)
        return kGraphicsInvalidCall;
    if (g_backend != nullptr)
    {
        // The rule for the plain copy below applies here too and is tested separately, because a
        // backend that does the work returns before reaching that point.
        if (target->IsLocked(destination->m_face, destination->m_level) ||
            (source != nullptr && source->IsLocked(renderTarget->m_face, renderTarget->m_level)))
            return kGraphicsInvalidCall;
        const int32_t result = g_backend->ReadRenderTarget(*this, *renderTarget, *destination);
        // A target the backend does not carry yet keeps the device's own copy.
        if (result != kGraphicsNotAvailable)
            return result;
        if (source == nullptr)
            return kGraphicsInvalidCall;
    }
    // source is not null here: without a backend the first test demands one, and with a backend
    // the line above has just checked it.
    const GraphicsTexture::LevelStore& s =
        source->m_store[source->Index(renderTarget->m_face, renderTarget->m_level)];
    GraphicsTexture::LevelStore& d =
        target->m_store[target->Index(destination->m_face, destination->m_level)];
    if (s.locked || d.locked)
        return kGraphicsInvalidCall;
    // Rows are copied at their packed size and stepped by each side's own pitch, since the two
    // textures may have been made with different padding. For 64 by 64 in format 21 that is 64
    // rows of 256 bytes.
    const uint32_t rowBytes = SoftwareRowBytes(from.format, from.width);
    const uint32_t rows = SoftwareRows(from.format, from.height);
    for (uint32_t row = 0; row < rows; ++row)
        std::memcpy(d.bytes + size_t(row) * d.rowPitch, s.bytes + size_t(row) * s.rowPitch, rowBytes);
    return kGraphicsOk;
}

int32_t GraphicsDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                                  uint32_t multisample, uint32_t quality, uint32_t discard,
                                                  GraphicsSurface** out)
{
    Log("CreateDepthStencilSurface", {width, height, format, multisample, quality, discard});
    *out = nullptr;
    if (width == 0 || height == 0 || Failing("CreateDepthStencilSurface"))
        return kGraphicsInvalidCall;
    auto* s = new GraphicsSurface();
    s->m_desc = GraphicsSurfaceDesc{
        format, kResourceSurface, kUsageDepthStencil, kPoolDefault, multisample, quality, width, height};
    return HandOn(s, &GraphicsBackend::SurfaceCreated, out);
}

int32_t GraphicsDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                           GraphicsBuffer** out)
{
    // fvf goes into the log and is not kept on the buffer.
    Log("CreateVertexBuffer", {length, usage, fvf, pool});
    *out = nullptr;
    if (length == 0 || Failing("CreateVertexBuffer"))
        return kGraphicsInvalidCall;
    auto* b = new GraphicsBuffer("vertexbuffer");
    b->m_bytes = static_cast<uint8_t*>(DevicePool().Allocate(length));
    if (b->m_bytes == nullptr)
    {
        // The destructor skips a null store, so this gives back the object alone.
        delete b;
        return kGraphicsOutOfVideoMemory;
    }
    b->m_length = length;
    b->m_usage = usage;
    b->m_pool = pool;
    return HandOn(b, &GraphicsBackend::BufferCreated, out);
}

int32_t GraphicsDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                          GraphicsBuffer** out)
{
    Log("CreateIndexBuffer", {length, usage, format, pool});
    *out = nullptr;
    // Index formats other than 101 and 102 are refused. The accepted one is kept in m_format,
    // which a vertex buffer leaves unset.
    if (length == 0 || (format != 101 && format != 102) || Failing("CreateIndexBuffer"))
        return kGraphicsInvalidCall;
    auto* b = new GraphicsBuffer("indexbuffer");
    b->m_bytes = static_cast<uint8_t*>(DevicePool().Allocate(length));
    if (b->m_bytes == nullptr)
    {
        delete b;
        return kGraphicsOutOfVideoMemory;
    }
    b->m_length = length;
    b->m_usage = usage;
    b->m_pool = pool;
    b->m_format = format;
    return HandOn(b, &GraphicsBackend::BufferCreated, out);
}

int32_t GraphicsDevice::CreateVertexDeclaration(const GraphicsVertexElement* elements,
                                                GraphicsVertexDeclaration** out)
{
    // Filled before the checks so that the log shows refused layouts too. With 64 elements the
    // marker is met at index 64 and the list is accepted; if index 64 still holds an element the
    // list grows to 65 and is refused below. The marker itself is not stored.
    std::vector<GraphicsVertexElement> list;
    // A declaration has at most 64 elements before its end marker.
    for (uint32_t i = 0; i < 65 && elements[i].stream != 0xFF; ++i)
        list.push_back(elements[i]);
    // Six numbers per element joined by colons, and elements joined by commas. There are no
    // spaces, so the whole layout stays a single argument of the log line.
    std::string text;
    for (const GraphicsVertexElement& e : list)
        text += (text.empty() ? "" : ",") + std::to_string(e.stream) + ":" + std::to_string(e.offset) + ":" +
                std::to_string(e.type) + ":" + std::to_string(e.method) + ":" + std::to_string(e.usage) +
                ":" + std::to_string(e.usageIndex);
    Log("CreateVertexDeclaration", {text.c_str()});
    *out = nullptr;
    if (list.size() > 64 || Failing("CreateVertexDeclaration"))
        return kGraphicsInvalidCall;
    auto* d = new GraphicsVertexDeclaration();
    d->m_elements = std::move(list);
    return HandOn(d, &GraphicsBackend::DeclarationCreated, out);
}

int32_t GraphicsDevice::CreateShader(bool pixel, const uint32_t* tokens, uint32_t maxBytes,
                                     GraphicsShader** out)
{
    Log(pixel ? "CreatePixelShader" : "CreateVertexShader", {maxBytes});
    *out = nullptr;
    if (tokens == nullptr || Failing(pixel ? "CreatePixelShader" : "CreateVertexShader"))
        return kGraphicsInvalidCall;
    // A buffer shorter than one word gets version 0 and fails the next test without being read.
    // That test compares the upper half, which tells vertex from pixel programs; the version
    // number in the lower half is not checked.
    const uint32_t version = maxBytes >= 4 ? tokens[0] : 0;
    if ((version >> 16) != (pixel ? 0xFFFFu : 0xFFFEu))
        return kGraphicsInvalidCall;
    // Walk to the end token, block by block as each token's length gives it.
    const uint32_t words = shader::ShaderTokenWords(tokens, maxBytes);
    if (words == 0)
        return kGraphicsInvalidCall;
    auto* shader = new GraphicsShader(pixel);
    // Copies through the end token and leaves out what follows it in the caller's buffer. A
    // version token, one instruction with two parameters and the end token give words = 5, so 20
    // bytes are stored.
    shader->m_tokens.assign(reinterpret_cast<const uint8_t*>(tokens),
                            reinterpret_cast<const uint8_t*>(tokens + words));
    return HandOn(shader, &GraphicsBackend::ShaderCreated, out);
}

int32_t GraphicsDevice::CreateVertexShader(const uint32_t* tokens, uint32_t maxBytes, GraphicsShader** out)
{
    return CreateShader(false, tokens, maxBytes, out);
}

int32_t GraphicsDevice::CreatePixelShader(const uint32_t* tokens, uint32_t maxBytes, GraphicsShader** out)
{
    return CreateShader(true, tokens, maxBytes, out);
}

int32_t GraphicsDevice::CreateQuery(uint32_t type, GraphicsQuery** out)
{
    Log("CreateQuery", {type, out != nullptr ? "out" : "null"});
    if (type != kQueryEvent || !GetSoftwareGraphicsConfig().eventQueries)
        return kGraphicsNotAvailable;
    // A null out just asks whether the query type is supported. The test above has answered that,
    // so nothing is made and scripted failures are not looked up.
    if (out == nullptr)
        return kGraphicsOk;
    *out = nullptr;
    if (Failing("CreateQuery"))
        return kGraphicsInvalidCall;
    auto* q = new GraphicsQuery();
    q->m_type = type;
    return HandOn(q, &GraphicsBackend::QueryCreated, out);
}

int32_t GraphicsDevice::GetRenderTarget(uint32_t index, GraphicsSurface** out)
{
    Log("GetRenderTarget", {index});
    *out = index < kRenderTargets ? renderTargets[index] : nullptr;
    // An index out of range answers like an empty slot. A surface that is found carries a new
    // reference the caller must release; holding on to the back buffer this way makes the next
    // Reset fail.
    if (*out == nullptr)
        return kGraphicsNotFound;
    (*out)->AddRef();
    return kGraphicsOk;
}

int32_t GraphicsDevice::GetDepthStencilSurface(GraphicsSurface** out)
{
    Log("GetDepthStencilSurface");
    *out = depthStencil;
    if (*out == nullptr)
        return kGraphicsNotFound;
    (*out)->AddRef();
    return kGraphicsOk;
}

int32_t GraphicsDevice::SetRenderTarget(uint32_t index, GraphicsSurface* surface)
{
    Log("SetRenderTarget", {index, surface});
    if (index >= kRenderTargets || (index == 0 && surface == nullptr))
        return kGraphicsInvalidCall;
    // Bindings are plain pointers without a reference, here and in the other setters, so the
    // caller keeps an object alive for as long as it is bound. Null empties slot 1 and up, while
    // slot 0 must have a target.
    renderTargets[index] = surface;
    return kGraphicsOk;
}

int32_t GraphicsDevice::SetDepthStencilSurface(GraphicsSurface* surface)
{
    Log("SetDepthStencilSurface", {surface});
    depthStencil = surface;
    return kGraphicsOk;
}

int32_t GraphicsDevice::SetRenderState(uint32_t state, uint32_t value)
{
    Log("SetRenderState", {state, value});
    if (state >= kRenderStates)
        return kGraphicsInvalidCall;
    renderStates[state] = value;
    return kGraphicsOk;
}

int32_t GraphicsDevice::SetSamplerState(uint32_t stage, uint32_t state, uint32_t value)
{
    Log("SetSamplerState", {stage, state, value});
    if (state >= kSamplerStates)
        return kGraphicsInvalidCall;
    // Vertex samplers have a range of stage numbers of their own. It is recognised first and
    // shifted to start at 0, because their states live in an array apart from the pixel stages.
    if (stage >= kVertexSamplerStage0 && stage < kVertexSamplerStage0 + kVertexSamplerStages)
    {
        vertexSamplerStates[stage - kVertexSamplerStage0][state] = value;
        return kGraphicsOk;
    }
    if (stage >= kStages)
        return kGraphicsInvalidCall;
    samplerStates[stage][state] = value;
    return kGraphicsOk;
}

int32_t GraphicsDevice::SetTexture(uint32_t stage, GraphicsTexture* texture)
{
    Log("SetTexture", {stage, texture});
    if (stage >= kVertexSamplerStage0 && stage < kVertexSamplerStage0 + kVertexSamplerStages)
    {
        vertexTextures[stage - kVertexSamplerStage0] = texture;
        return kGraphicsOk;
    }
    if (stage >= kStages)
        return kGraphicsInvalidCall;
    textures[stage] = texture;
    return kGraphicsOk;
}

int32_t GraphicsDevice::SetVertexDeclaration(GraphicsVertexDeclaration* d)
{
    Log("SetVertexDeclaration", {d});
    declaration = d;
    return kGraphicsOk;
}

int32_t GraphicsDevice::SetVertexShader(GraphicsShader* shader)
{
    Log("SetVertexShader", {shader});
    vertexShader = shader;
    return kGraphicsOk;
}

int32_t GraphicsDevice::SetPixelShader(GraphicsShader* shader)
{
    Log("SetPixelShader", {shader});
    pixelShader = shader;
    return kGraphicsOk;
}

int32_t GraphicsDevice::SetStreamSource(uint32_t stream, GraphicsBuffer* buffer, uint32_t offset,
                                        uint32_t stride)
{
    Log("SetStreamSource", {stream, buffer, offset, stride});
    if (stream >= kStreams)
        return kGraphicsInvalidCall;
    // The stream's frequency is left alone. SetStreamSourceFreq sets that field by itself, so the
    // two calls may come in either order.
    streams[stream].buffer = buffer;
    streams[stream].offset = offset;
    streams[stream].stride = stride;
    return kGraphicsOk;
}

int32_t GraphicsDevice::SetStreamSourceFreq(uint32_t stream, uint32_t frequency)
{
    Log("SetStreamSourceFreq", {stream, frequency});
    if (stream >= kStreams)
        return kGraphicsInvalidCall;
    streams[stream].frequency = frequency;
    return kGraphicsOk;
}

int32_t GraphicsDevice::SetIndices(GraphicsBuffer* buffer)
{
    Log("SetIndices", {buffer});
    indices = buffer;
    return kGraphicsOk;
}

int32_t GraphicsDevice::SetScissorRect(const ScissorRect& rect)
{
    Log("SetScissorRect", {rect.left, rect.top, rect.right, rect.bottom});
    scissor = rect;
    return kGraphicsOk;
}

int32_t GraphicsDevice::SetViewport(const Viewport& v)
{
    Log("SetViewport", {v.x, v.y, v.width, v.height});
    viewport = v;
    return kGraphicsOk;
}

namespace
{
template <class T, size_t N>
int32_t SetRegisters(const char* name, T (*target)[N], uint32_t limit, uint32_t start, const T* data,
                     uint32_t count)
{
    // N, the values per register, follows from the type of the target array. count is therefore in
    // registers and not in values: with N = 4, two registers of int32_t are 32 bytes.
    Log(name, {start, count});
    // Added in 64 bits: in 32 bits start 0xFFFFFFFF with count 2 would wrap to 1 and pass. A range
    // that does not fit is refused whole and nothing is written.
    if (uint64_t(start) + count > limit)
        return kGraphicsInvalidCall;
    std::memcpy(target[start], data, sizeof(T) * N * count);
    return kGraphicsOk;
}

// Float registers are logged with their values, so a test can compare what was uploaded.
int32_t SetFloatRegisters(const char* name, float (*target)[4], uint32_t limit, uint32_t start,
                          const float* data, uint32_t count)
{
    // Tested here as well as in Log, so that the values are not formatted for nothing while the
    // log is off.
    if (g_logOn)
    {
        std::string line = std::string(name) + ' ' + std::to_string(start) + ' ' + std::to_string(count);
        // A refused range is logged with its start and count but without values, so data is not
        // read for it. One accepted register looks like "SetPixelShaderConstantF 3 1 0.5 0 0 1".
        const uint32_t shown = uint64_t(start) + count > limit ? 0 : count;
        for (uint32_t i = 0; i < shown * 4; ++i)
        {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, " %g", double(data[i]));
            line += buffer;
        }
        Log(line);
    }
    if (uint64_t(start) + count > limit)
        return kGraphicsInvalidCall;
    std::memcpy(target[start], data, sizeof(float) * 4 * count);
    return kGraphicsOk;
}
} // namespace

int32_t GraphicsDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    return SetFloatRegisters("SetVertexShaderConstantF", vertexConstants, kFloatRegisters, start, data,
                             count);
}

int32_t GraphicsDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    return SetFloatRegisters("SetPixelShaderConstantF", pixelConstants, kFloatRegisters, start, data, count);
}

int32_t GraphicsDevice::SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count)
{
    return SetRegisters("SetVertexShaderConstantI", vertexIntConstants, kIntRegisters, start, data, count);
}

int32_t GraphicsDevice::SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count)
{
    return SetRegisters("SetPixelShaderConstantI", pixelIntConstants, kIntRegisters, start, data, count);
}

int32_t GraphicsDevice::SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count)
{
    Log("SetVertexShaderConstantB", {start, count});
    if (uint64_t(start) + count > kBoolRegisters)
        return kGraphicsInvalidCall;
    // A bool register is one 4-byte word and not four, so count registers take 4 * count bytes.
    std::memcpy(vertexBoolConstants + start, data, 4 * count);
    return kGraphicsOk;
}

int32_t GraphicsDevice::SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count)
{
    Log("SetPixelShaderConstantB", {start, count});
    if (uint64_t(start) + count > kBoolRegisters)
        return kGraphicsInvalidCall;
    std::memcpy(pixelBoolConstants + start, data, 4 * count);
    return kGraphicsOk;
}

int32_t GraphicsDevice::Clear(uint32_t rectCount, const void* rects, uint32_t flags, uint32_t colour, float z,
                              uint32_t stencil)
{
    (void)rects;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", colour);
    Log("Clear", {rectCount, flags, hex, z, stencil});
    // Without a list the backend gets a count of 0, whatever rectCount says, so it has no reason
    // to read through the null pointer. The log line keeps the count as the caller gave it.
    if (g_backend != nullptr)
        g_backend->Clear(*this, rects != nullptr ? rectCount : 0, static_cast<const int32_t*>(rects), flags,
                         colour, z, stencil);
    return kGraphicsOk;
}

int32_t GraphicsDevice::DrawPrimitive(uint32_t primitiveType, uint32_t startVertex, uint32_t primitiveCount)
{
    Log("DrawPrimitive", {primitiveType, startVertex, primitiveCount});
    // Scripted failures are counted down one per draw, indexed or not. A refused draw appears in
    // the log but not in the draw records, and the backend does not see it.
    if (m_failDraws > 0)
    {
        --m_failDraws;
        return kGraphicsInvalidCall;
    }
    // The records form a ring, so the oldest is overwritten when it is full. A plain draw has 0 in
    // the first field and in the three that describe indexed vertices; startVertex goes where an
    // indexed draw keeps startIndex.
    draws[drawCount % kDrawLogSize] =
        DrawRecord{0, primitiveType, 0, 0, 0, startVertex, primitiveCount, streams[0].buffer, scenesBegun};
    ++drawCount;
    if (g_backend != nullptr)
        g_backend->Draw(*this, RecentDraw(0));
    return kGraphicsOk;
}

int32_t GraphicsDevice::DrawIndexedPrimitive(uint32_t primitiveType, int32_t baseVertex, uint32_t minIndex,
                                             uint32_t vertexCount, uint32_t startIndex,
                                             uint32_t primitiveCount)
{
    Log("DrawIndexedPrimitive",
        {primitiveType, baseVertex, minIndex, vertexCount, startIndex, primitiveCount});
    if (m_failDraws > 0)
    {
        --m_failDraws;
        return kGraphicsInvalidCall;
    }
    // The leading 1 marks an indexed draw. The record names the buffer of stream 0 by pointer and
    // holds no reference to it, so it identifies the buffer but does not keep it alive.
    draws[drawCount % kDrawLogSize] =
        DrawRecord{1,          primitiveType,  baseVertex,        minIndex,   vertexCount,
                   startIndex, primitiveCount, streams[0].buffer, scenesBegun};
    // drawCount is the running total and not the number of records kept. It goes up before the
    // backend is called, so the new draw already counts when RecentDraw(0) is looked up.
    ++drawCount;
    if (g_backend != nullptr)
        g_backend->Draw(*this, RecentDraw(0));
    return kGraphicsOk;
}
} // namespace platform
