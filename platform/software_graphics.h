#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

// A software graphics device: the adapter, the device and every resource it hands out live in
// memory. Textures and buffers can be locked, written and read back; states, bindings and draws
// are kept; every call is logged with its arguments so tests can compare exact sequences. What
// the adapter offers (caps, ids, formats, modes, memory, query latency) and which calls fail are
// set through SoftwareGraphicsConfig. Every object lies below 2 GiB, so 32-bit fields of loaded
// records can hold them. Render thread only.
namespace platform
{
// Result codes, as the renderer compares them.
constexpr int32_t kGraphicsOk = 0;
constexpr int32_t kGraphicsFalse = 1; // "not yet", from a query poll
constexpr int32_t kGraphicsFail = int32_t(0x80004005u);
constexpr int32_t kGraphicsNotFound = int32_t(0x88760866u);
constexpr int32_t kGraphicsDeviceLost = int32_t(0x88760868u);
constexpr int32_t kGraphicsDeviceNotReset = int32_t(0x88760869u);
constexpr int32_t kGraphicsNotAvailable = int32_t(0x8876086Au);
constexpr int32_t kGraphicsInvalidCall = int32_t(0x8876086Cu);
constexpr int32_t kGraphicsOutOfVideoMemory = int32_t(0x8876017Cu);

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// Resource types, usages, pools and lock flags in the numbering the renderer uses.
constexpr uint32_t kResourceSurface = 1;
constexpr uint32_t kResourceTexture = 3;
constexpr uint32_t kResourceVolumeTexture = 4;
constexpr uint32_t kResourceCubeTexture = 5;
constexpr uint32_t kUsageRenderTarget = 0x1;
constexpr uint32_t kUsageDepthStencil = 0x2;
constexpr uint32_t kUsageWriteOnly = 0x8;
constexpr uint32_t kUsageDynamic = 0x200;
constexpr uint32_t kUsageAutoGenMipMap = 0x400;
constexpr uint32_t kPoolDefault = 0;
constexpr uint32_t kPoolManaged = 1;
constexpr uint32_t kPoolSystemMemory = 2;
constexpr uint32_t kLockReadOnly = 0x10;
constexpr uint32_t kLockNoSysLock = 0x800;
constexpr uint32_t kLockNoOverwrite = 0x1000;
constexpr uint32_t kLockDiscard = 0x2000;
constexpr uint32_t kQueryEvent = 8;
constexpr uint32_t kIssueEnd = 1;
constexpr uint32_t kGetDataFlush = 1;
constexpr uint32_t kCreateMultithreaded = 0x4;
constexpr uint32_t kCreateSoftwareVertexProcessing = 0x20;
constexpr uint32_t kCreateHardwareVertexProcessing = 0x40;
constexpr uint32_t kCreateMixedVertexProcessing = 0x80;
constexpr uint32_t kCreatePureDevice = 0x10;
constexpr uint32_t kDevCapsHardwareTransformAndLight = 0x10000;
constexpr uint32_t kDevCapsPureDevice = 0x100000;
constexpr uint32_t kCaps2FullScreenGamma = 0x20000;
constexpr uint32_t kFilterCapsMagAnisotropic = 0x04000000;
constexpr uint32_t kSdkVersion = 32;

// The device's capability record: 304 bytes in the platform's own layout, which the renderer
// snapshots whole. Only the fields the game reads are named.
struct GraphicsCaps
{
    uint32_t deviceType;
    uint32_t adapterOrdinal;
    uint32_t caps;
    uint32_t caps2;
    uint32_t caps3;
    uint32_t presentationIntervals;
    uint32_t cursorCaps;
    uint32_t devCaps;
    uint32_t primitiveMiscCaps;
    uint32_t rasterCaps;
    uint32_t zCompareCaps;
    uint32_t sourceBlendCaps;
    uint32_t destinationBlendCaps;
    uint32_t alphaCompareCaps;
    uint32_t shadeCaps;
    uint32_t textureCaps;
    uint32_t textureFilterCaps;
    uint32_t cubeTextureFilterCaps;
    uint32_t volumeTextureFilterCaps;
    uint32_t textureAddressCaps;
    uint32_t volumeTextureAddressCaps;
    uint32_t lineCaps;
    uint32_t maxTextureWidth;
    uint32_t maxTextureHeight;
    uint32_t maxVolumeExtent;
    uint32_t maxTextureRepeat;
    uint32_t maxTextureAspectRatio;
    uint32_t maxAnisotropy;
    float maxVertexW;
    float guardBandLeft;
    float guardBandTop;
    float guardBandRight;
    float guardBandBottom;
    float extentsAdjust;
    uint32_t stencilCaps;
    uint32_t fvfCaps;
    uint32_t textureOpCaps;
    uint32_t maxTextureBlendStages;
    uint32_t maxSimultaneousTextures;
    uint32_t vertexProcessingCaps;
    uint32_t words160to203[11];
    uint32_t pixelShaderVersion;
    uint32_t words208to239[8];
    uint32_t numSimultaneousRenderTargets;
    uint32_t words244to303[15];
};
static_assert(sizeof(GraphicsCaps) == 304);
static_assert(offsetof(GraphicsCaps, devCaps) == 28);
static_assert(offsetof(GraphicsCaps, textureFilterCaps) == 64);
static_assert(offsetof(GraphicsCaps, maxTextureWidth) == 88);
static_assert(offsetof(GraphicsCaps, guardBandLeft) == 116);
static_assert(offsetof(GraphicsCaps, maxSimultaneousTextures) == 152);
static_assert(offsetof(GraphicsCaps, pixelShaderVersion) == 204);
static_assert(offsetof(GraphicsCaps, numSimultaneousRenderTargets) == 240);

struct GraphicsAdapterIdentifier
{
    char driver[512];
    char description[512];
    uint32_t driverVersionLow;
    uint32_t driverVersionHigh;
    uint32_t vendorId;
    uint32_t deviceId;
};

struct GraphicsDisplayMode
{
    uint32_t width;
    uint32_t height;
    uint32_t refresh;
    uint32_t format;
};

struct GraphicsCreationParameters
{
    uint32_t adapter;
    uint32_t deviceType;
    void* focusWindow;
    uint32_t behaviourFlags;
};

struct GraphicsPresentParameters
{
    uint32_t backBufferWidth;
    uint32_t backBufferHeight;
    uint32_t backBufferFormat;
    uint32_t backBufferCount;
    uint32_t multisampleType;
    uint32_t multisampleQuality;
    uint32_t swapEffect;
    void* deviceWindow;
    uint32_t windowed;
    uint32_t enableAutoDepthStencil;
    uint32_t autoDepthStencilFormat;
    uint32_t flags;
    uint32_t fullScreenRefresh;
    uint32_t presentationInterval;
};

struct GraphicsSurfaceDesc
{
    uint32_t format;
    uint32_t resourceType;
    uint32_t usage;
    uint32_t pool;
    uint32_t multisampleType;
    uint32_t multisampleQuality;
    uint32_t width;
    uint32_t height;
};

struct GraphicsLockedRect
{
    int32_t pitch;
    void* bits;
};
struct GraphicsLockedBox
{
    int32_t rowPitch;
    int32_t slicePitch;
    void* bits;
};

// One element of a vertex declaration; stream 0xFF ends the list.
struct GraphicsVertexElement
{
    uint16_t stream;
    uint16_t offset;
    uint8_t type;
    uint8_t method;
    uint8_t usage;
    uint8_t usageIndex;
};
static_assert(sizeof(GraphicsVertexElement) == 8);

// A format the adapter accepts for a usage and resource type (CheckDeviceFormat).
struct GraphicsFormatSupport
{
    uint32_t usage;
    uint32_t resourceType;
    uint32_t format;
};

// What the software adapter reports and which calls it refuses. Tests change it; reset it with
// ResetSoftwareGraphicsConfig. Reads happen at each call, so a change takes effect at once.
struct SoftwareGraphicsConfig
{
    bool systemAvailable = true;
    GraphicsCaps caps{};
    GraphicsAdapterIdentifier identifier{};
    GraphicsDisplayMode currentMode{1024, 768, 60, 22};
    std::vector<GraphicsDisplayMode> modes; // every format together; the query filters by format
    std::vector<GraphicsFormatSupport> formats;
    uintptr_t monitor = 0x1000;
    uint32_t textureMemory = 512u << 20;
    bool eventQueries = true;
    // GetData polls an issued event query answers "not yet" before it answers done.
    uint32_t queryLatency = 0;
    // Bytes added to every locked row pitch, so packed and device pitches differ.
    uint32_t rowPitchPadding = 0;
    // Calls by name ("CreateDevice", "GetDeviceCaps", "CreateTexture", "LockRect", ...) that
    // fail with kGraphicsInvalidCall while named here.
    std::set<std::string> failingCalls;
    // While set, a full-screen CreateDevice whose size the mode list lacks fails.
    bool fullScreenNeedsListedMode = false;
};
SoftwareGraphicsConfig& GetSoftwareGraphicsConfig();
// Back to a capable adapter: pixel and vertex shaders 3.0, hardware transform and lighting on
// a pure device, four render targets, sixteen textures, 8192 texels, full-screen gamma; a few
// display modes; the common texture, render-target and depth formats.
void ResetSoftwareGraphicsConfig();

// The call log shared by the adapter, the device and its objects: one line per call, the name
// then the arguments separated by single spaces (objects by label, "null" for none).
std::vector<std::string>& GraphicsCallLog();
void ClearGraphicsCallLog();
// Lines of the log from `first` on whose name is one of `names` (all when empty).
std::vector<std::string> GraphicsCallsSince(size_t first, std::initializer_list<const char*> names = {});
// Switches logging off (it is on by default), for long runs that do not read it.
void EnableGraphicsCallLog(bool on);
// Number of device objects alive now, for leak checks.
uint32_t LiveGraphicsObjects();
std::vector<std::string> LiveGraphicsObjectLabels();

class GraphicsDevice;

// Base of every object: a reference count, a kind and a serial number that make its label.
class GraphicsObject
{
public:
    uint32_t AddRef();
    uint32_t Release();
    uint32_t RefCount() const { return m_refs; }
    std::string Label() const;
    // Resource priority of a managed-pool resource (0 until set): answers the previous value.
    uint32_t SetPriority(uint32_t priority);
    uint32_t GetPriority() const { return m_priority; }
    // Asks the device to make a managed resource resident now; counted.
    void PreLoad();
    uint32_t PreLoadCount() const { return m_preloads; }
    // The kind part of the label ("texture", "surface", ...).
    const char* Kind() const { return m_kind; }
    // One word for the attached graphics backend (its object for this one); 0 without.
    uintptr_t BackendWord() const { return m_backendWord; }
    void SetBackendWord(uintptr_t word) { m_backendWord = word; }
    GraphicsObject(const GraphicsObject&) = delete;
    GraphicsObject& operator=(const GraphicsObject&) = delete;

protected:
    GraphicsObject(const char* kind, void (*destroy)(GraphicsObject*));

public:
    ~GraphicsObject();
    // Objects live below 2 GiB.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

protected:
    uint32_t m_refs = 1;
    uint32_t m_serial = 0;
    uint32_t m_priority = 0;
    uint32_t m_preloads = 0;
    uintptr_t m_backendWord = 0;
    const char* m_kind;
    void (*m_destroy)(GraphicsObject*);

    friend class GraphicsDevice;
};
std::string GraphicsLabel(const GraphicsObject* object);

// Bytes of one row and one level of a format, as the software device stores them.
uint32_t SoftwareRowBytes(uint32_t format, uint32_t width);
uint32_t SoftwareRows(uint32_t format, uint32_t height);

class GraphicsTexture;

class GraphicsSurface : public GraphicsObject
{
public:
    int32_t GetDesc(GraphicsSurfaceDesc* out) const;
    const GraphicsSurfaceDesc& Desc() const { return m_desc; }
    // The texture level this surface stands for, or null for a stand-alone surface.
    GraphicsTexture* Texture() const { return m_texture; }
    uint32_t Level() const { return m_level; }
    uint32_t Face() const { return m_face; }

private:
    GraphicsSurface();

public:
    ~GraphicsSurface();

private:
    GraphicsSurfaceDesc m_desc{};
    GraphicsTexture* m_texture = nullptr;
    uint32_t m_level = 0;
    uint32_t m_face = 0;
    friend class GraphicsDevice;
    friend class GraphicsTexture;
};

// 2D (kind 0), cube (1) or volume (2) texture; every face and level has its own bytes.
class GraphicsTexture : public GraphicsObject
{
public:
    enum Kind : uint32_t
    {
        kFlat = 0,
        kCube = 1,
        kVolume = 2,
    };
    int32_t LockRect(uint32_t face, uint32_t level, GraphicsLockedRect* out, uint32_t flags);
    int32_t UnlockRect(uint32_t face, uint32_t level);
    int32_t LockBox(uint32_t level, GraphicsLockedBox* out, uint32_t flags);
    int32_t UnlockBox(uint32_t level);
    int32_t GetSurfaceLevel(uint32_t face, uint32_t level, GraphicsSurface** out);
    uint32_t GetLevelCount() const { return m_levels; }

    Kind TextureKind() const { return m_kind; }
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    uint32_t Depth() const { return m_depth; }
    uint32_t Usage() const { return m_usage; }
    uint32_t Format() const { return m_format; }
    uint32_t Pool() const { return m_pool; }
    // Readable copies of what was written; pitches as Lock hands them out.
    const uint8_t* LevelData(uint32_t face, uint32_t level) const;
    // Where a backend writes the pixels it reads back into a system-memory level.
    uint8_t* WritableLevelData(uint32_t face, uint32_t level)
    {
        return const_cast<uint8_t*>(LevelData(face, level));
    }
    uint32_t RowPitch(uint32_t level) const;
    uint32_t SlicePitch(uint32_t level) const;
    bool IsLocked(uint32_t face, uint32_t level) const;

private:
    GraphicsTexture();

public:
    ~GraphicsTexture();

private:
    uint32_t Index(uint32_t face, uint32_t level) const { return face * m_levels + level; }
    int32_t Lock(uint32_t face, uint32_t level, uint32_t flags, const char* name, void** bits);
    Kind m_kind = kFlat;
    uint32_t m_width = 0, m_height = 0, m_depth = 1, m_levels = 0, m_usage = 0, m_format = 0, m_pool = 0;
    uint32_t m_faces = 1;
    struct LevelStore
    {
        uint8_t* bytes;
        size_t size;
        uint32_t rowPitch;
        uint32_t slicePitch;
        uint8_t locked;
    };
    std::vector<LevelStore> m_store;
    friend class GraphicsDevice;
};

// Vertex and index buffers share one store: bytes, a lock state and a log of their locks.
class GraphicsBuffer : public GraphicsObject
{
public:
    struct LockRecord
    {
        uint32_t offset;
        uint32_t size;
        uint32_t flags;
    };
    static constexpr uint32_t kLockLogSize = 64;

    // Size 0 locks from the offset to the end; a span past the end fails. Range locks may be held
    // at once, from several threads; each lock is matched by one unlock.
    int32_t Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags);
    int32_t Unlock();

    uint32_t Length() const { return m_length; }
    uint32_t Usage() const { return m_usage; }
    uint32_t Pool() const { return m_pool; }
    uint32_t Format() const { return m_format; }
    const uint8_t* Data() const { return m_bytes; }
    bool IsLocked() const { return m_locked != 0; }
    uint32_t LockCount() const { return m_lockCount; }
    uint32_t UnlockCount() const { return m_unlockCount; }
    // The n-th lock counted from the most recent (0), while it is in the log.
    const LockRecord& RecentLock(uint32_t n) const;
    void FailNextLocks(uint32_t count) { m_failLocks = count; }

private:
    explicit GraphicsBuffer(const char* kind);

public:
    ~GraphicsBuffer();

private:
    uint8_t* m_bytes = nullptr;
    uint32_t m_length = 0, m_usage = 0, m_pool = 0, m_format = 0;
    uint32_t m_locked = 0;
    uint32_t m_lockCount = 0, m_unlockCount = 0, m_failLocks = 0;
    LockRecord m_log[kLockLogSize] = {};
    friend class GraphicsDevice;
};
using GraphicsVertexBuffer = GraphicsBuffer;
using GraphicsIndexBuffer = GraphicsBuffer;

class GraphicsVertexDeclaration : public GraphicsObject
{
public:
    const std::vector<GraphicsVertexElement>& Elements() const { return m_elements; }

private:
    GraphicsVertexDeclaration();

public:
    ~GraphicsVertexDeclaration() = default;

private:
    std::vector<GraphicsVertexElement> m_elements;
    friend class GraphicsDevice;
};

class GraphicsShader : public GraphicsObject
{
public:
    // Size in bytes of the program's tokens; copies them when data is not null.
    int32_t GetFunction(void* data, uint32_t* size) const;
    bool IsPixelShader() const { return m_pixel != 0; }

private:
    explicit GraphicsShader(bool pixel);

public:
    ~GraphicsShader() = default;

private:
    std::vector<uint8_t> m_tokens;
    uint8_t m_pixel = 0;
    friend class GraphicsDevice;
};

class GraphicsQuery : public GraphicsObject
{
public:
    int32_t Issue(uint32_t flags);
    // kGraphicsFalse while the work before the issue is still in flight, else kGraphicsOk.
    int32_t GetData(void* data, uint32_t size, uint32_t flags);

private:
    GraphicsQuery();

public:
    ~GraphicsQuery() = default;

private:
    uint32_t m_type = 0;
    uint8_t m_issued = 0;
    uint32_t m_pollsLeft = 0;
    bool m_scripted = false;
    friend class GraphicsDevice;
};

// A short queue of scripted answers, held in place: the device lives in low memory the leak
// check does not look into, so nothing of it may sit on the heap. A push past the capacity is
// dropped.
class GraphicsScriptedAnswers
{
public:
    static constexpr uint32_t kCapacity = 32;

    GraphicsScriptedAnswers() = default;
    GraphicsScriptedAnswers(std::initializer_list<int32_t> answers) { *this = answers; }
    GraphicsScriptedAnswers& operator=(std::initializer_list<int32_t> answers)
    {
        clear();
        for (const int32_t a : answers)
            push_back(a);
        return *this;
    }
    bool empty() const { return m_count == 0; }
    uint32_t size() const { return m_count; }
    int32_t front() const { return m_answers[m_first]; }
    void push_back(int32_t answer)
    {
        if (m_count < kCapacity)
            m_answers[(m_first + m_count++) % kCapacity] = answer;
    }
    void pop_front()
    {
        if (m_count == 0)
            return;
        m_first = (m_first + 1) % kCapacity;
        --m_count;
    }
    void clear() { m_first = m_count = 0; }

private:
    int32_t m_answers[kCapacity] = {};
    uint32_t m_first = 0;
    uint32_t m_count = 0;
};

// Scripted answers of the device's loss and reset.
struct GraphicsDeviceScript
{
    // TestCooperativeLevel answers the front of the queue (and drops it) while there is one,
    // else `cooperativeLevel`.
    GraphicsScriptedAnswers cooperativeLevels;
    int32_t cooperativeLevel = kGraphicsOk;
    // Reset answers the front of the queue (and drops it) while there is one; a successful
    // Reset sets `cooperativeLevel` back to kGraphicsOk.
    GraphicsScriptedAnswers resetResults;
};

class GraphicsSystem;

class GraphicsDevice : public GraphicsObject
{
public:
    static constexpr uint32_t kStages = 16;
    static constexpr uint32_t kStreams = 16;
    static constexpr uint32_t kRenderTargets = 4;
    static constexpr uint32_t kRenderStates = 256;
    static constexpr uint32_t kSamplerStates = 14;
    static constexpr uint32_t kFloatRegisters = 256;
    static constexpr uint32_t kIntRegisters = 16;
    static constexpr uint32_t kBoolRegisters = 16;
    // The vertex program's samplers are stages 257 to 260.
    static constexpr uint32_t kVertexSamplerStage0 = 257;
    static constexpr uint32_t kVertexSamplerStages = 4;

    struct DrawRecord
    {
        uint32_t kind; // 0 DrawPrimitive, 1 DrawIndexedPrimitive
        uint32_t primitiveType;
        int32_t baseVertex;
        uint32_t minIndex;
        uint32_t vertexCount;
        uint32_t start;
        uint32_t primitiveCount;
        const GraphicsBuffer* stream0;
        uint32_t pass; // scenes begun before this draw
    };
    struct StreamBinding
    {
        GraphicsBuffer* buffer;
        uint32_t offset;
        uint32_t stride;
        uint32_t frequency;
    };
    struct ScissorRect
    {
        int32_t left, top, right, bottom;
    };
    struct Viewport
    {
        uint32_t x, y, width, height;
        float minZ, maxZ;
    };

    // Adapter-side queries and the device's own.
    int32_t GetDirect3D(GraphicsSystem** out);
    int32_t GetCreationParameters(GraphicsCreationParameters* out);
    int32_t GetDeviceCaps(GraphicsCaps* out);
    int32_t GetDisplayMode(uint32_t swapChain, GraphicsDisplayMode* out);
    uint32_t GetAvailableTextureMem();
    int32_t TestCooperativeLevel();
    int32_t Reset(GraphicsPresentParameters* parameters);
    int32_t Present();
    int32_t BeginScene();
    int32_t EndScene();
    int32_t SetGammaRamp(uint32_t swapChain, uint32_t flags, const void* ramp);
    // Drops the managed resources' device copies; counted in managedEvictions.
    int32_t EvictManagedResources();

    int32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                          uint32_t pool, GraphicsTexture** out);
    int32_t CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                              GraphicsTexture** out);
    int32_t CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                uint32_t usage, uint32_t format, uint32_t pool, GraphicsTexture** out);
    int32_t CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multisample,
                               uint32_t quality, uint32_t lockable, GraphicsSurface** out);
    int32_t CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multisample,
                                      uint32_t quality, uint32_t discard, GraphicsSurface** out);
    int32_t CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                               GraphicsBuffer** out);
    int32_t CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                              GraphicsBuffer** out);
    int32_t CreateVertexDeclaration(const GraphicsVertexElement* elements, GraphicsVertexDeclaration** out);
    // The tokens run to the end token (0x0000FFFF) within `maxBytes`; none there is refused.
    int32_t CreateVertexShader(const uint32_t* tokens, uint32_t maxBytes, GraphicsShader** out);
    int32_t CreatePixelShader(const uint32_t* tokens, uint32_t maxBytes, GraphicsShader** out);
    // With out null only answers whether the type is supported.
    int32_t CreateQuery(uint32_t type, GraphicsQuery** out);

    int32_t GetRenderTarget(uint32_t index, GraphicsSurface** out);
    int32_t GetDepthStencilSurface(GraphicsSurface** out);
    int32_t SetRenderTarget(uint32_t index, GraphicsSurface* surface);
    int32_t SetDepthStencilSurface(GraphicsSurface* surface);
    // Copies a render target's bytes into a system-memory surface of the same size and format.
    // Only texture levels keep bytes here, so a stand-alone render target is refused unless a
    // backend is attached, whose GPU holds the pixels.
    int32_t GetRenderTargetData(GraphicsSurface* renderTarget, GraphicsSurface* destination);
    int32_t SetRenderState(uint32_t state, uint32_t value);
    int32_t SetSamplerState(uint32_t stage, uint32_t state, uint32_t value);
    int32_t SetTexture(uint32_t stage, GraphicsTexture* texture);
    int32_t SetVertexDeclaration(GraphicsVertexDeclaration* declaration);
    int32_t SetVertexShader(GraphicsShader* shader);
    int32_t SetPixelShader(GraphicsShader* shader);
    int32_t SetStreamSource(uint32_t stream, GraphicsBuffer* buffer, uint32_t offset, uint32_t stride);
    int32_t SetStreamSourceFreq(uint32_t stream, uint32_t frequency);
    int32_t SetIndices(GraphicsBuffer* buffer);
    int32_t SetScissorRect(const ScissorRect& rect);
    int32_t SetViewport(const Viewport& viewport);
    int32_t SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count);
    int32_t SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count);
    int32_t SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count);
    int32_t SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count);
    int32_t SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count);
    int32_t SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count);
    int32_t Clear(uint32_t rectCount, const void* rects, uint32_t flags, uint32_t colour, float z,
                  uint32_t stencil);
    int32_t DrawPrimitive(uint32_t primitiveType, uint32_t startVertex, uint32_t primitiveCount);
    int32_t DrawIndexedPrimitive(uint32_t primitiveType, int32_t baseVertex, uint32_t minIndex,
                                 uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount);

    // What is set and drawn now.
    GraphicsDeviceScript script;
    uint32_t renderStates[kRenderStates] = {};
    uint32_t samplerStates[kStages][kSamplerStates] = {};
    GraphicsTexture* textures[kStages] = {};
    uint32_t vertexSamplerStates[kVertexSamplerStages][kSamplerStates] = {};
    GraphicsTexture* vertexTextures[kVertexSamplerStages] = {};
    GraphicsSurface* renderTargets[kRenderTargets] = {};
    GraphicsSurface* depthStencil = nullptr;
    GraphicsVertexDeclaration* declaration = nullptr;
    GraphicsShader* vertexShader = nullptr;
    GraphicsShader* pixelShader = nullptr;
    GraphicsBuffer* indices = nullptr;
    StreamBinding streams[kStreams] = {};
    ScissorRect scissor = {};
    Viewport viewport = {};
    float vertexConstants[kFloatRegisters][4] = {};
    float pixelConstants[kFloatRegisters][4] = {};
    int32_t vertexIntConstants[kIntRegisters][4] = {};
    int32_t pixelIntConstants[kIntRegisters][4] = {};
    int32_t vertexBoolConstants[kBoolRegisters] = {};
    int32_t pixelBoolConstants[kBoolRegisters] = {};
    uint8_t gammaRamp[3 * 256 * 2] = {};
    uint32_t gammaRampSets = 0;
    uint8_t inScene = 0;
    uint32_t scenesBegun = 0;
    uint32_t presents = 0;
    uint32_t managedEvictions = 0;
    uint32_t resets = 0;
    uint32_t drawCount = 0;
    static constexpr uint32_t kDrawLogSize = 64;
    DrawRecord draws[kDrawLogSize] = {};
    const DrawRecord& RecentDraw(uint32_t n) const { return draws[(drawCount - 1 - n) % kDrawLogSize]; }
    // The next `count` draws are refused.
    void FailNextDraws(uint32_t count) { m_failDraws = count; }
    const GraphicsPresentParameters& PresentParameters() const { return m_present; }
    const GraphicsCreationParameters& CreationParameters() const { return m_creation; }
    GraphicsSurface* BackBuffer() const { return m_backBuffer; }
    GraphicsSurface* AutoDepthStencil() const { return m_autoDepth; }

private:
    GraphicsDevice();

public:
    ~GraphicsDevice();

private:
    bool Failing(const char* name) const;
    void MakePrimarySurfaces();
    void DropPrimarySurfaces();
    template <class T> T* Track(T* object);
    bool DefaultPoolResourcesAlive() const;
    int32_t CreateShader(bool pixel, const uint32_t* tokens, uint32_t maxBytes, GraphicsShader** out);
    int32_t MakeTexture(GraphicsTexture::Kind kind, uint32_t width, uint32_t height, uint32_t depth,
                        uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                        GraphicsTexture** out);

    GraphicsSystem* m_system = nullptr;
    GraphicsCreationParameters m_creation{};
    GraphicsPresentParameters m_present{};
    GraphicsSurface* m_backBuffer = nullptr;
    GraphicsSurface* m_autoDepth = nullptr;
    uint32_t m_failDraws = 0;
    friend class GraphicsSystem;
    friend class GraphicsObject;
};

// The adapter side: identity, formats, modes and caps, and the device it creates.
class GraphicsSystem : public GraphicsObject
{
public:
    uint32_t GetAdapterCount() const { return 1; }
    int32_t GetAdapterIdentifier(uint32_t adapter, uint32_t flags, GraphicsAdapterIdentifier* out);
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format);
    int32_t EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, GraphicsDisplayMode* out);
    int32_t CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat, uint32_t usage,
                              uint32_t resourceType, uint32_t format);
    int32_t GetDeviceCaps(uint32_t adapter, uint32_t deviceType, GraphicsCaps* out);
    uintptr_t GetAdapterMonitor(uint32_t adapter);
    int32_t CreateDevice(uint32_t adapter, uint32_t deviceType, void* focusWindow, uint32_t behaviourFlags,
                         GraphicsPresentParameters* parameters, GraphicsDevice** out);

private:
    GraphicsSystem();

public:
    ~GraphicsSystem() = default;

private:
    friend GraphicsSystem* CreateGraphicsSystem(uint32_t sdkVersion);
};

// The adapter object; null when the configuration says no graphics system is available.
GraphicsSystem* CreateGraphicsSystem(uint32_t sdkVersion);
} // namespace platform
