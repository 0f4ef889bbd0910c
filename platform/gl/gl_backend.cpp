#include "platform/gl/gl_backend.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "platform/debug_output.h"
#include "platform/gl/gl_functions.h"
#include "platform/gl/gl_tables.h"
#include "platform/gl/shader_translator.h"
#include "platform/window_system.h"

namespace platform::gl
{
namespace
{
// Render states, as the device numbers them.
enum RenderState : uint32_t
{
    kZEnable = 7,
    kFillMode = 8,
    kZWriteEnable = 14,
    kAlphaTestEnable = 15,
    kSrcBlend = 19,
    kDestBlend = 20,
    kCullMode = 22,
    kZFunc = 23,
    kAlphaRef = 24,
    kAlphaFunc = 25,
    kAlphaBlendEnable = 27,
    kStencilEnable = 52,
    kStencilFail = 53,
    kStencilZFail = 54,
    kStencilPass = 55,
    kStencilFunc = 56,
    kStencilRef = 57,
    kStencilMask = 58,
    kStencilWriteMask = 59,
    kColorWriteEnable = 168,
    kBlendOp = 171,
    kScissorTestEnable = 174,
    kSlopeScaleDepthBias = 175,
    kTwoSidedStencilMode = 185,
    kCcwStencilFail = 186,
    kCcwStencilZFail = 187,
    kCcwStencilPass = 188,
    kCcwStencilFunc = 189,
    kColorWriteEnable1 = 190,
    kBlendFactor = 193,
    kDepthBias = 195,
    kSeparateAlphaBlendEnable = 206,
    kSrcBlendAlpha = 207,
    kDestBlendAlpha = 208,
    kSrgbWriteEnable = 194,
    kBlendOpAlpha = 209,
};
enum SamplerState : uint32_t
{
    kAddressU = 1,
    kAddressV = 2,
    kAddressW = 3,
    kBorderColor = 4,
    kMagFilter = 5,
    kMinFilter = 6,
    kMipFilter = 7,
    kMipLodBias = 8,
    kMaxMipLevel = 9,
    kMaxAnisotropy = 10,
    kSrgbTexture = 11,
};
constexpr uint32_t kClearTarget = 1;
constexpr uint32_t kClearZ = 2;
constexpr uint32_t kClearStencil = 4;
constexpr uint32_t kStreamIndexedData = 0x40000000u;
constexpr uint32_t kStreamInstanceData = 0x80000000u;
constexpr uint32_t kPresentIntervalImmediate = 0x80000000u;
// The colour-less target format: a set with it draws into its depth alone.
constexpr uint32_t kFormatNull = FourCC('N', 'U', 'L', 'L');
// The readable depth format: a depth-stencil target whose texture a later pass samples for its
// depth.
constexpr uint32_t kFormatIntz = FourCC('I', 'N', 'T', 'Z');
constexpr uint32_t kErrorsShown = 4;
// Pixel samplers on units 0-15, the vertex program's on 16-19.
constexpr uint32_t kTextureUnits = GraphicsDevice::kStages + GraphicsDevice::kVertexSamplerStages;
constexpr uint32_t kAttributes = 16;
// Unchanged float registers a constant upload takes in to join two changed runs.
constexpr uint32_t kConstantGap = 8;
// The winding GL gives a triangle that runs clockwise on the screen, under the upper-left origin.
constexpr GLenum kScreenClockwise = GL_CW;

float AsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

enum class Kind : uint8_t
{
    Device,
    Texture,
    Surface,
    Buffer,
    Shader,
    Query,
};

struct Record
{
    explicit Record(Kind k) : kind(k) {}
    Kind kind;
};

struct TextureRecord : Record
{
    TextureRecord() : Record(Kind::Texture) {}
    GLuint name = 0; // 0: no GL object yet (a format or kind carried later)
    GLenum target = GL_TEXTURE_2D;
    const GlTextureFormat* format = nullptr;
    uint32_t glLevels = 1;
    // Levels written since the last upload, a mask a face (one face unless a cube).
    uint32_t dirtyLevels[6] = {};
    bool autoMips = false;
    // A colour-less target: it holds no pixels, and a set with it draws into its depth alone.
    bool colourless = false;
    bool Dirty() const
    {
        for (uint32_t d : dirtyLevels)
            if (d != 0)
                return true;
        return false;
    }
};

struct SurfaceRecord : Record
{
    SurfaceRecord() : Record(Kind::Surface) {}
    GLuint name = 0;
    const GlTextureFormat* format = nullptr;
    bool colourless = false;
};

struct BufferRecord : Record
{
    BufferRecord() : Record(Kind::Buffer) {}
    GLuint name = 0;
    // Ranges written under open locks, and those closed and waiting for the next draw.
    uint32_t openLow = UINT32_MAX, openHigh = 0;
    uint32_t dirtyLow = UINT32_MAX, dirtyHigh = 0;
    bool openDiscard = false, dirtyDiscard = false;
};

struct ShaderRecord : Record
{
    ShaderRecord() : Record(Kind::Shader) {}
    bool pixel = false;
    std::vector<GlProgramInput> inputs;
    TranslatedShader translated;
    uint32_t hash = 0;
};

struct QueryRecord : Record
{
    QueryRecord() : Record(Kind::Query) {}
    GLsync fence = nullptr; // the last issue's, until it is seen signalled
};

struct DeviceRecord : Record
{
    DeviceRecord() : Record(Kind::Device) {}
};

struct Program
{
    GLuint name = 0;
    GLint fixup = -1, alphaTest = -1;
    GLint vertexInts = -1, pixelInts = -1, vertexBools = -1, pixelBools = -1;
    uint32_t samplerMask = 0;
    const ShaderRecord* vertex = nullptr;
    // What this program's own uniforms were last set to: a program keeps its uniforms, so a draw
    // sets only those that differ.
    struct Uniforms
    {
        bool known = false;
        float fixup[2] = {};
        float alphaTest[2] = {};
        int32_t ints[2][GraphicsDevice::kIntRegisters][4] = {};
        int32_t bools[2][GraphicsDevice::kBoolRegisters] = {};
    } set;
};

// A linked pair and whether it carries the alpha test: a draw with the test off takes a program
// without it, which never discards for it.
struct ProgramKey
{
    const ShaderRecord* vertex = nullptr;
    const ShaderRecord* pixel = nullptr;
    bool alphaTest = false;
    bool operator<(const ProgramKey& o) const
    {
        return std::tie(vertex, pixel, alphaTest) < std::tie(o.vertex, o.pixel, o.alphaTest);
    }
};

struct SamplerKey
{
    uint32_t values[11];
    bool operator<(const SamplerKey& o) const { return std::memcmp(values, o.values, sizeof values) < 0; }
};

struct Attachment
{
    GLuint name = 0;
    GLint level = 0;
    GLenum target = GL_TEXTURE_2D; // the face's target for a cube's level
    const GlTextureFormat* format = nullptr;
    uint32_t width = 0, height = 0;
};

// The attachments of one framebuffer: colour 0-3, then depth at its point (0 for none).
struct FramebufferKey
{
    GLuint names[5] = {};
    GLint levels[5] = {};
    GLenum targets[5] = {};
    GLenum depthPoint = 0;
    bool operator<(const FramebufferKey& o) const { return std::memcmp(this, &o, sizeof *this) < 0; }
    bool Uses(GLuint texture) const { return std::find(names, names + 5, texture) != names + 5; }
};
static_assert(sizeof(FramebufferKey) == 64, "compared as bytes: no padding");

struct CachedFramebuffer
{
    GLuint name = 0;
    bool complete = false;
};

struct AttributeCache
{
    bool enabled = false;
    GLuint buffer = 0;
    GLint size = 0;
    GLenum type = 0;
    GLboolean normalised = GL_FALSE;
    GLsizei stride = 0;
    uintptr_t offset = 0;
    GLuint divisor = 0;
};

// What GL holds now, so a draw sets only what changed. Unknown values never match.
struct Cache
{
    int8_t depthTest = -1, blend = -1, cull = -1, stencil = -1, scissor = -1, offset = -1, srgbWrite = -1;
    GLenum depthFunc = 0;
    int8_t depthMask = -1;
    GLenum cullFace = 0, frontFace = 0, polygonMode = 0;
    float offsetFactor = NAN, offsetUnits = NAN;
    GLenum blendFactors[4] = {};
    GLenum blendOps[2] = {};
    uint32_t blendColour = 0xFFFFFFFFu;
    bool blendColourKnown = false;
    uint8_t colourMasks[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    GLenum stencilFunc[2] = {};
    GLint stencilRef[2] = {-1, -1};
    GLuint stencilMask[2] = {};
    GLenum stencilOps[2][3] = {};
    GLuint stencilWrite[2] = {};
    bool stencilKnown = false;
    GLint viewport[4] = {-1, -1, -1, -1};
    float depthRange[2] = {NAN, NAN};
    GLint scissorBox[4] = {-1, -1, -1, -1};
    GLuint program = 0xFFFFFFFFu;
    GLuint drawFramebuffer = 0xFFFFFFFFu;
    GLuint readFramebuffer = 0xFFFFFFFFu;
    GLuint activeUnit = 0xFFFFFFFFu;
    GLuint unitTextures[kTextureUnits] = {};
    GLenum unitTargets[kTextureUnits] = {};
    GLuint unitSamplers[kTextureUnits] = {};
    GLuint elementBuffer = 0xFFFFFFFFu;
    GLuint arrayBuffer = 0xFFFFFFFFu;
    AttributeCache attributes[kAttributes];
    GLuint readAttached = 0;
    GLint readLevel = 0;
    GLenum readTarget = 0;
};
} // namespace

struct GlBackend::State
{
    GlFunctions f;
    GlHost host;
    GlCounters counters;
    // The thread's GL calls when this backend began, so its own are counted.
    uint64_t callsBefore = GlCallsMade();
    std::string renderer, version;
    GLint maxTextureSize = 0, maxDrawBuffers = 0;
    uint64_t videoMemory = 0; // bytes the driver tells of, 0 when it tells none
    float maxAnisotropy = 1;
    bool anisotropic = false;
    bool debugOutput = false;
    const char* call = "";
    uint32_t errorsShown = 0;
    GLuint vao = 0, readFramebuffer = 0;
    // One framebuffer an attachment set, made at its first bind and dropped with any of its
    // textures.
    std::map<FramebufferKey, CachedFramebuffer> framebuffers;
    std::set<GraphicsObject*> objects;
    std::map<ProgramKey, Program> programs;
    std::map<SamplerKey, GLuint> samplers;
    // The float constants of each stage (vertex, pixel) as the uniform blocks hold them.
    GLuint constantBuffers[2] = {};
    float uploadedConstants[2][GraphicsDevice::kFloatRegisters][4] = {};
    bool constantsKnown[2] = {};
    Cache cache;
    std::mutex bufferMutex;
    int swapInterval = -1;
    // Set when the device was seen lost; it stays to be reset until a reset succeeds.
    bool lostSinceReset = false;
    // Set when the driver tells the context was lost to a GPU fault; the next reset makes a new one.
    bool contextLost = false;
    bool intervalRefusedShown = false;
    // The window mode the last reset put the window in, so a reset to the same one leaves the
    // window (and any size the player gave it) alone.
    struct WindowMode
    {
        bool fullScreen = false;
        uint32_t width = 0, height = 0, refresh = 0;
        bool operator==(const WindowMode&) const = default;
    } windowMode;
    bool windowModeSet = false;

    // The pass timer: the open span's targets and start, and the presents so far.
    struct PassTimer
    {
        std::FILE* out = nullptr;
        std::string targets;
        std::chrono::steady_clock::time_point start;
        uint64_t frame = 0;
    } passTimer;
    void MarkPass(std::string targets);

    void Error(const char* message);
    void PollErrors();
    void Track(GraphicsObject& object, Record* record);

    void UseDrawFramebuffer(GLuint name);
    void UseReadFramebuffer(GLuint name);
    void UseUnit(GLuint unit);
    void BindUnitTexture(GLuint unit, GLuint name, GLenum target = GL_TEXTURE_2D);
    void AttachRead(const Attachment& a);
    void UseProgram(GLuint name);
    void Cap(GLenum cap, bool on, int8_t& cached);
    void ColourMask(uint32_t target, uint8_t mask);
    void DepthMask(bool on);
    void StencilWrite(GLuint front, GLuint back);
    void Scissor(GLint x, GLint y, GLint w, GLint h);
    void ForgetName(GLuint texture);
    void DropFramebuffer(GLuint name);
    const CachedFramebuffer& FramebufferFor(const FramebufferKey& key);
    void DeleteTexture(GLuint name);
    void DropPrograms(const ShaderRecord* shader);

    bool Resolve(const GraphicsSurface* surface, Attachment* out) const;
    bool BindTargets(const GraphicsDevice& device, Attachment* depthOut);
    bool ClearDepthPart(const Attachment& depth, GLbitfield bits, int32_t left, int32_t top, int32_t right,
                        int32_t bottom, float z, uint32_t stencil);
    GraphicsDevice::Viewport Viewport(const GraphicsDevice& device) const;
    void ApplyStates(const GraphicsDevice& device, const Attachment& depth);
    GLuint SamplerFor(const GraphicsDevice& device, uint32_t unit);
    Program* ProgramFor(const GraphicsShader* vertex, const GraphicsShader* pixel, bool alphaTest, bool* untranslated);
    void SetProgramUniforms(const GraphicsDevice& device, Program& program);
    void GlslFailure(const char* what, const std::string& source, const char* log);
    void UploadConstants(uint32_t stage, const float (*values)[4]);
    void UploadTexture(GraphicsTexture& texture, TextureRecord& record);
    void UploadWrittenTarget(const GraphicsSurface* surface);
    void FlushBuffer(GraphicsBuffer& buffer);
    bool SetAttributes(const GraphicsDevice& device, const Program& program, bool* instanced,
                       uint32_t* instanceCount);
    GLuint MakeTargetTexture(const GlTextureFormat& format, uint32_t width, uint32_t height, int32_t* result);
    bool MakePresentProgram();
    bool MakeContextObjects();
    bool RemakeContext();
    int32_t MakeTexture(GraphicsTexture& texture, TextureRecord& record);
    void UploadRamp(const GraphicsDevice& device);

    struct Present
    {
        GLuint program = 0, vao = 0, ramp = 0;
        GLuint samplers[2] = {}; // nearest, linear
        GLint box = -1;
        uint16_t rampValues[3 * 256] = {};
        bool rampKnown = false;
        bool rampIdentity = true; // the ramp changes no value: a picture of the window's size is copied
    } present;
};

namespace
{
void APIENTRY OnDebugMessage(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message,
                               const void* user)
{
    if (type == GL_DEBUG_TYPE_ERROR)
        static_cast<GlBackend::State*>(const_cast<void*>(user))->Error(message);
}

template <class T> T* RecordOf(const GraphicsObject* object, Kind kind)
{
    if (object == nullptr || object->BackendWord() == 0)
        return nullptr;
    Record* r = reinterpret_cast<Record*>(object->BackendWord());
    return r->kind == kind ? static_cast<T*>(r) : nullptr;
}

std::string FirstWord(const char* text)
{
    std::string s = text != nullptr ? text : "";
    return s.substr(0, s.find(' '));
}

// A format with no GL object yet is still made when it is one GL will take, or one the adapter's
// configuration lists as its own (a test's adapter); any other is refused before any GL call.
bool Carried(uint32_t format)
{
    if (IsPendingTextureFormat(format))
        return true;
    for (const GraphicsFormatSupport& f : GetSoftwareGraphicsConfig().formats)
        if (f.format == format)
            return true;
    return false;
}

std::string RendererName(const char* text)
{
    std::string s = text != nullptr ? text : "unknown";
    const size_t cut = s.find(" (");
    return cut == std::string::npos ? s : s.substr(0, cut);
}
} // namespace

std::string DescribeGlContext(void* (*getProcAddress)(const char* name))
{
    auto getString = getProcAddress != nullptr ? reinterpret_cast<PFNGLGETSTRINGPROC>(getProcAddress("glGetString"))
                                               : nullptr;
    if (getString == nullptr)
        return "no OpenGL";
    const char* version = reinterpret_cast<const char*>(getString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(getString(GL_RENDERER));
    return FirstWord(version) + " (" + RendererName(renderer) + ")";
}

void GlBackend::State::Error(const char* message)
{
    ++counters.glErrors;
    if (errorsShown < kErrorsShown)
    {
        ++errorsShown;
        char line[640];
        std::snprintf(line, sizeof line, "graphics: GL error in %s: %s\n", call, message != nullptr ? message : "");
        DebugOutput(line);
    }
}

void GlBackend::State::PollErrors()
{
    if (debugOutput)
        return;
    for (GLenum e = f.GetError(); e != GL_NO_ERROR; e = f.GetError())
    {
        char text[32];
        std::snprintf(text, sizeof text, "error 0x%04X", e);
        Error(text);
    }
}

void GlBackend::State::Track(GraphicsObject& object, Record* record)
{
    object.SetBackendWord(reinterpret_cast<uintptr_t>(record));
    objects.insert(&object);
}

namespace
{
const char* FormatName(const GlTextureFormat* format)
{
    if (format == nullptr)
        return "?";
    switch (format->internalFormat)
    {
    case GL_RGBA8: return "RGBA8";
    case GL_SRGB8_ALPHA8: return "SRGBA8";
    case GL_RGBA16F: return "RGBA16F";
    case GL_R32F: return "R32F";
    case GL_DEPTH24_STENCIL8: return "D24S8";
    case GL_DEPTH_COMPONENT16: return "D16";
    case GL_DEPTH_COMPONENT32F: return "D32F";
    default: return "other";
    }
}

// "1280x720 RGBA8+R32F+D24S8": a set of draw targets by the first one's size and each one's format.
std::string TargetsName(const Attachment (&colour)[4], const Attachment& depth)
{
    const Attachment& first = colour[0].name != 0 ? colour[0] : depth;
    std::string name = std::to_string(first.width >> first.level) + "x" + std::to_string(first.height >> first.level);
    char separator = ' ';
    for (const Attachment* a : {&colour[0], &colour[1], &colour[2], &colour[3], &depth})
        if (a->name != 0)
        {
            name += separator;
            name += FormatName(a->format);
            separator = '+';
        }
    return name;
}
} // namespace

void GlBackend::State::MarkPass(std::string targets)
{
    f.Finish();
    const auto now = std::chrono::steady_clock::now();
    if (!passTimer.targets.empty())
        std::fprintf(passTimer.out, "%llu %s %.3f\n", static_cast<unsigned long long>(passTimer.frame),
                     passTimer.targets.c_str(),
                     std::chrono::duration<double, std::milli>(now - passTimer.start).count());
    passTimer.targets = std::move(targets);
    passTimer.start = now;
}

void GlBackend::State::UseDrawFramebuffer(GLuint name)
{
    if (cache.drawFramebuffer != name)
    {
        f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, name);
        cache.drawFramebuffer = name;
    }
}

void GlBackend::State::UseReadFramebuffer(GLuint name)
{
    if (cache.readFramebuffer != name)
    {
        f.BindFramebuffer(GL_READ_FRAMEBUFFER, name);
        cache.readFramebuffer = name;
    }
}

void GlBackend::State::UseUnit(GLuint unit)
{
    if (cache.activeUnit != unit)
    {
        f.ActiveTexture(GL_TEXTURE0 + unit);
        cache.activeUnit = unit;
    }
}

// One texture a unit: a texture of another kind leaves the old one's target empty, so a unit
// never samples what an earlier draw bound there.
void GlBackend::State::BindUnitTexture(GLuint unit, GLuint name, GLenum target)
{
    // The unit is made active either way: an upload that follows goes to this unit's texture.
    UseUnit(unit);
    if (cache.unitTextures[unit] == name && cache.unitTargets[unit] == target)
        return;
    if (cache.unitTargets[unit] != 0 && cache.unitTargets[unit] != target)
        f.BindTexture(cache.unitTargets[unit], 0);
    f.BindTexture(target, name);
    cache.unitTextures[unit] = name;
    cache.unitTargets[unit] = target;
}

void GlBackend::State::AttachRead(const Attachment& a)
{
    UseReadFramebuffer(readFramebuffer);
    if (cache.readAttached != a.name || cache.readLevel != a.level || cache.readTarget != a.target)
    {
        f.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, a.target, a.name, a.level);
        cache.readAttached = a.name;
        cache.readLevel = a.level;
        cache.readTarget = a.target;
    }
    f.ReadBuffer(GL_COLOR_ATTACHMENT0);
}

void GlBackend::State::UseProgram(GLuint name)
{
    if (cache.program != name)
    {
        f.UseProgram(name);
        cache.program = name;
    }
}

void GlBackend::State::Cap(GLenum cap, bool on, int8_t& cached)
{
    if (cached == (on ? 1 : 0))
        return;
    if (on)
        f.Enable(cap);
    else
        f.Disable(cap);
    cached = on ? 1 : 0;
}

void GlBackend::State::ColourMask(uint32_t target, uint8_t mask)
{
    if (cache.colourMasks[target] == mask)
        return;
    f.ColorMaski(target, (mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    cache.colourMasks[target] = mask;
}

void GlBackend::State::DepthMask(bool on)
{
    if (cache.depthMask == (on ? 1 : 0))
        return;
    f.DepthMask(on ? GL_TRUE : GL_FALSE);
    cache.depthMask = on ? 1 : 0;
}

void GlBackend::State::StencilWrite(GLuint front, GLuint back)
{
    if (!cache.stencilKnown || cache.stencilWrite[0] != front)
        f.StencilMaskSeparate(GL_FRONT, front);
    if (!cache.stencilKnown || cache.stencilWrite[1] != back)
        f.StencilMaskSeparate(GL_BACK, back);
    cache.stencilWrite[0] = front;
    cache.stencilWrite[1] = back;
}

void GlBackend::State::Scissor(GLint x, GLint y, GLint w, GLint h)
{
    const GLint box[4] = {x, y, w, h};
    if (std::memcmp(box, cache.scissorBox, sizeof box) == 0)
        return;
    f.Scissor(x, y, w, h);
    std::memcpy(cache.scissorBox, box, sizeof box);
}

// A deleted texture leaves every binding and attachment that named it.
void GlBackend::State::ForgetName(GLuint texture)
{
    for (GLuint& t : cache.unitTextures)
        if (t == texture)
            t = 0;
    if (cache.readAttached == texture)
        cache.readAttached = 0;
    // GL gives a deleted name to the next texture made: no framebuffer may keep it.
    for (auto it = framebuffers.begin(); it != framebuffers.end();)
        if (it->first.Uses(texture))
        {
            DropFramebuffer(it->second.name);
            it = framebuffers.erase(it);
        }
        else
            ++it;
}

void GlBackend::State::DropFramebuffer(GLuint name)
{
    f.DeleteFramebuffers(1, &name);
    // Deleting the bound framebuffer binds the window's.
    if (cache.drawFramebuffer == name)
        cache.drawFramebuffer = 0;
}

const CachedFramebuffer& GlBackend::State::FramebufferFor(const FramebufferKey& key)
{
    auto found = framebuffers.find(key);
    if (found != framebuffers.end())
    {
        UseDrawFramebuffer(found->second.name);
        return found->second;
    }
    CachedFramebuffer made;
    f.GenFramebuffers(1, &made.name);
    ++counters.framebuffers;
    UseDrawFramebuffer(made.name);
    GLenum buffers[4];
    for (uint32_t i = 0; i < 4; ++i)
    {
        if (key.names[i] != 0)
            f.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, key.targets[i], key.names[i],
                                   key.levels[i]);
        buffers[i] = key.names[i] != 0 ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    }
    if (key.depthPoint != 0)
        f.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, key.depthPoint, key.targets[4], key.names[4], key.levels[4]);
    f.DrawBuffers(GLsizei(std::min<GLint>(4, maxDrawBuffers)), buffers);
    made.complete = f.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    return framebuffers.emplace(key, made).first->second;
}

void GlBackend::State::DeleteTexture(GLuint name)
{
    if (name == 0)
        return;
    f.DeleteTextures(1, &name);
    ForgetName(name);
}

// The programs linked from a shader go with it (or with its text).
void GlBackend::State::DropPrograms(const ShaderRecord* shader)
{
    for (auto it = programs.begin(); it != programs.end();)
        if (it->first.vertex == shader || it->first.pixel == shader)
        {
            if (it->second.name != 0)
                f.DeleteProgram(it->second.name);
            if (cache.program == it->second.name)
                cache.program = 0xFFFFFFFFu;
            it = programs.erase(it);
        }
        else
            ++it;
}

bool GlBackend::State::Resolve(const GraphicsSurface* surface, Attachment* out) const
{
    *out = Attachment{};
    if (surface == nullptr)
        return true;
    out->width = surface->Desc().width;
    out->height = surface->Desc().height;
    if (surface->Texture() != nullptr)
    {
        const TextureRecord* t = RecordOf<TextureRecord>(surface->Texture(), Kind::Texture);
        if (t != nullptr && t->colourless)
            return true;
        if (t == nullptr || t->name == 0)
            return false;
        out->name = t->name;
        out->level = GLint(surface->Level());
        out->target = t->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + surface->Face() : GL_TEXTURE_2D;
        out->format = t->format;
        return true;
    }
    const SurfaceRecord* s = RecordOf<SurfaceRecord>(surface, Kind::Surface);
    if (s != nullptr && s->colourless)
        return true;
    if (s == nullptr || s->name == 0)
        return false;
    out->name = s->name;
    out->format = s->format;
    return true;
}

// Binds the framebuffer of the device's targets; false when one has no GL object or the set
// draws into nothing. A colour-less target 0 leaves a set of depth alone.
bool GlBackend::State::BindTargets(const GraphicsDevice& device, Attachment* depthOut)
{
    Attachment colour[4];
    for (uint32_t i = 0; i < 4; ++i)
        if (!Resolve(device.renderTargets[i], &colour[i]) || (colour[i].format != nullptr && colour[i].format->depth))
            return false;
    if (!Resolve(device.depthStencil, depthOut) || (depthOut->format != nullptr && !depthOut->format->depth))
        return false;
    if (colour[0].name == 0 && depthOut->name == 0)
        return false;
    for (const GraphicsSurface* target : device.renderTargets)
        UploadWrittenTarget(target);
    UploadWrittenTarget(device.depthStencil);
    FramebufferKey key;
    for (uint32_t i = 0; i < 4; ++i)
        if (colour[i].name != 0)
        {
            key.names[i] = colour[i].name;
            key.levels[i] = colour[i].level;
            key.targets[i] = colour[i].target;
        }
    if (depthOut->name != 0)
    {
        key.names[4] = depthOut->name;
        key.levels[4] = depthOut->level;
        key.targets[4] = depthOut->target;
        key.depthPoint = depthOut->format->internalFormat == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                                 : GL_DEPTH_ATTACHMENT;
    }
    const GLuint bound = cache.drawFramebuffer;
    const bool complete = FramebufferFor(key).complete;
    if (passTimer.out != nullptr && cache.drawFramebuffer != bound)
        MarkPass(TargetsName(colour, *depthOut));
    // Draws and clears alike encode into sRGB targets while the device's state asks.
    Cap(GL_FRAMEBUFFER_SRGB, device.renderStates[kSrgbWriteEnable] != 0, cache.srgbWrite);
    return complete;
}

// The device's viewport; one never set (no size) covers the first target, as a new device's and a
// newly bound target's do.
GraphicsDevice::Viewport GlBackend::State::Viewport(const GraphicsDevice& device) const
{
    GraphicsDevice::Viewport v = device.viewport;
    if ((v.width == 0 || v.height == 0) && device.renderTargets[0] != nullptr)
        v = {0, 0, device.renderTargets[0]->Desc().width, device.renderTargets[0]->Desc().height, 0.0f, 1.0f};
    return v;
}

void GlBackend::State::ApplyStates(const GraphicsDevice& device, const Attachment& depth)
{
    const uint32_t* rs = device.renderStates;
    auto value = [rs](uint32_t state, uint32_t fallback) { return rs[state] != 0 ? rs[state] : fallback; };

    // Viewport and depth range, as given: the upper-left origin keeps rows top first.
    const GraphicsDevice::Viewport v = Viewport(device);
    const GLint box[4] = {GLint(v.x), GLint(v.y), GLint(v.width), GLint(v.height)};
    if (std::memcmp(box, cache.viewport, sizeof box) != 0)
    {
        f.Viewport(box[0], box[1], box[2], box[3]);
        std::memcpy(cache.viewport, box, sizeof box);
    }
    if (cache.depthRange[0] != v.minZ || cache.depthRange[1] != v.maxZ)
    {
        f.DepthRange(v.minZ, v.maxZ);
        cache.depthRange[0] = v.minZ;
        cache.depthRange[1] = v.maxZ;
    }

    // Depth.
    const bool hasDepth = depth.name != 0;
    Cap(GL_DEPTH_TEST, hasDepth && rs[kZEnable] != 0, cache.depthTest);
    DepthMask(hasDepth && rs[kZWriteEnable] != 0);
    const GLenum depthFunc = GlCompare(value(kZFunc, 4));
    if (cache.depthFunc != depthFunc)
    {
        f.DepthFunc(depthFunc);
        cache.depthFunc = depthFunc;
    }

    // Fill, cull and winding: the device's front face runs clockwise on the screen.
    static const GLenum kFill[] = {GL_POINT, GL_LINE, GL_FILL};
    const uint32_t fill = value(kFillMode, 3);
    const GLenum polygonMode = fill >= 1 && fill <= 3 ? kFill[fill - 1] : GL_FILL;
    if (cache.polygonMode != polygonMode)
    {
        f.PolygonMode(GL_FRONT_AND_BACK, polygonMode);
        cache.polygonMode = polygonMode;
    }
    if (cache.frontFace != kScreenClockwise)
    {
        f.FrontFace(kScreenClockwise);
        cache.frontFace = kScreenClockwise;
    }
    const uint32_t cull = value(kCullMode, 3);
    Cap(GL_CULL_FACE, cull == 2 || cull == 3, cache.cull);
    const GLenum cullFace = cull == 2 ? GL_FRONT : GL_BACK;
    if ((cull == 2 || cull == 3) && cache.cullFace != cullFace)
    {
        f.CullFace(cullFace);
        cache.cullFace = cullFace;
    }

    // Depth bias: the device's bias is a fraction of the depth range, GL's in steps of the format.
    const float slope = AsFloat(rs[kSlopeScaleDepthBias]);
    float bias = AsFloat(rs[kDepthBias]);
    if (depth.format != nullptr)
        bias *= depth.format->internalFormat == GL_DEPTH_COMPONENT16 ? 65536.0f
                : depth.format->internalFormat == GL_DEPTH_COMPONENT32F ? 8388608.0f
                                                                        : 16777216.0f;
    const bool offsetOn = slope != 0 || bias != 0;
    if (cache.offset != (offsetOn ? 1 : 0))
    {
        for (GLenum cap : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT})
            if (offsetOn)
                f.Enable(cap);
            else
                f.Disable(cap);
        cache.offset = offsetOn ? 1 : 0;
    }
    if (offsetOn && (cache.offsetFactor != slope || cache.offsetUnits != bias))
    {
        f.PolygonOffset(slope, bias);
        cache.offsetFactor = slope;
        cache.offsetUnits = bias;
    }

    // Stencil, two-sided when asked: the counter-clockwise set acts on back faces.
    const bool hasStencil = depth.format != nullptr && depth.format->internalFormat == GL_DEPTH24_STENCIL8;
    Cap(GL_STENCIL_TEST, hasStencil && rs[kStencilEnable] != 0, cache.stencil);
    if (hasStencil && rs[kStencilEnable] != 0)
    {
        const bool twoSided = rs[kTwoSidedStencilMode] != 0;
        const GLenum func[2] = {GlCompare(value(kStencilFunc, 8)),
                                GlCompare(value(twoSided ? kCcwStencilFunc : kStencilFunc, 8))};
        const uint32_t opState[2][3] = {{kStencilFail, kStencilZFail, kStencilPass},
                                        {kCcwStencilFail, kCcwStencilZFail, kCcwStencilPass}};
        const GLint ref = GLint(rs[kStencilRef] & 0xFF);
        const GLuint mask = rs[kStencilMask];
        for (uint32_t side = 0; side < 2; ++side)
        {
            const GLenum face = side == 0 ? GL_FRONT : GL_BACK;
            const uint32_t* ops = opState[twoSided ? side : 0];
            const GLenum op[3] = {GlStencilOp(value(ops[0], 1)), GlStencilOp(value(ops[1], 1)),
                                  GlStencilOp(value(ops[2], 1))};
            if (!cache.stencilKnown || cache.stencilFunc[side] != func[side] || cache.stencilRef[side] != ref ||
                cache.stencilMask[side] != mask)
            {
                f.StencilFuncSeparate(face, func[side], ref, mask);
                cache.stencilFunc[side] = func[side];
                cache.stencilRef[side] = ref;
                cache.stencilMask[side] = mask;
            }
            if (!cache.stencilKnown || std::memcmp(cache.stencilOps[side], op, sizeof op) != 0)
            {
                f.StencilOpSeparate(face, op[0], op[1], op[2]);
                std::memcpy(cache.stencilOps[side], op, sizeof op);
            }
        }
        StencilWrite(rs[kStencilWriteMask], rs[kStencilWriteMask]);
        cache.stencilKnown = true;
    }

    // Blending, with a separate alpha pair when asked.
    const bool blend = rs[kAlphaBlendEnable] != 0;
    Cap(GL_BLEND, blend, cache.blend);
    if (blend)
    {
        GLenum factors[4];
        GlBlendFactors(value(kSrcBlend, 2), value(kDestBlend, 1), &factors[0], &factors[1]);
        GLenum ops[2] = {GlBlendOp(value(kBlendOp, 1)), GlBlendOp(value(kBlendOp, 1))};
        if (rs[kSeparateAlphaBlendEnable] != 0)
        {
            GlBlendFactors(value(kSrcBlendAlpha, 2), value(kDestBlendAlpha, 1), &factors[2], &factors[3]);
            ops[1] = GlBlendOp(value(kBlendOpAlpha, 1));
        }
        else
        {
            factors[2] = factors[0];
            factors[3] = factors[1];
        }
        if (std::memcmp(factors, cache.blendFactors, sizeof factors) != 0)
        {
            f.BlendFuncSeparate(factors[0], factors[1], factors[2], factors[3]);
            std::memcpy(cache.blendFactors, factors, sizeof factors);
        }
        if (std::memcmp(ops, cache.blendOps, sizeof ops) != 0)
        {
            f.BlendEquationSeparate(ops[0], ops[1]);
            std::memcpy(cache.blendOps, ops, sizeof ops);
        }
        const uint32_t c = rs[kBlendFactor];
        if (!cache.blendColourKnown || cache.blendColour != c)
        {
            f.BlendColor(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
                         float(c >> 24) / 255.0f);
            cache.blendColour = c;
            cache.blendColourKnown = true;
        }
    }

    // Write masks per target.
    ColourMask(0, uint8_t(rs[kColorWriteEnable] & 0xF));
    for (uint32_t i = 1; i < 4; ++i)
        ColourMask(i, uint8_t(rs[kColorWriteEnable1 + i - 1] & 0xF));

    // Scissor.
    const bool scissor = rs[kScissorTestEnable] != 0;
    Cap(GL_SCISSOR_TEST, scissor, cache.scissor);
    if (scissor)
    {
        const GraphicsDevice::ScissorRect& r = device.scissor;
        Scissor(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
    }
}

GLuint GlBackend::State::SamplerFor(const GraphicsDevice& device, uint32_t unit)
{
    const uint32_t* ss = unit < GraphicsDevice::kStages ? device.samplerStates[unit]
                                                        : device.vertexSamplerStates[unit - GraphicsDevice::kStages];
    SamplerKey key{};
    for (uint32_t s = 1; s <= 11 && s < GraphicsDevice::kSamplerStates; ++s)
        key.values[s - 1] = ss[s];
    auto found = samplers.find(key);
    if (found != samplers.end())
        return found->second;
    GLuint sampler = 0;
    f.GenSamplers(1, &sampler);
    f.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(GlAddressMode(ss[kAddressU])));
    f.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(GlAddressMode(ss[kAddressV])));
    f.SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(GlAddressMode(ss[kAddressW])));
    const uint32_t border = ss[kBorderColor];
    const float colour[4] = {float((border >> 16) & 0xFF) / 255.0f, float((border >> 8) & 0xFF) / 255.0f,
                             float(border & 0xFF) / 255.0f, float(border >> 24) / 255.0f};
    f.SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, colour);
    f.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(GlMagFilter(ss[kMagFilter])));
    f.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(GlMinFilter(ss[kMinFilter], ss[kMipFilter])));
    f.SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(ss[kMipLodBias]));
    f.SamplerParameteri(sampler, GL_TEXTURE_SRGB_DECODE_EXT, ss[kSrgbTexture] != 0 ? GL_DECODE_EXT : GL_SKIP_DECODE_EXT);
    // The largest level the device may use is the finest one the sampler reaches.
    f.SamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(ss[kMaxMipLevel]));
    if (anisotropic)
    {
        const bool asked = ss[kMinFilter] == 3 || ss[kMagFilter] == 3;
        const float level = asked ? std::clamp(float(std::max(1u, ss[kMaxAnisotropy])), 1.0f, maxAnisotropy) : 1.0f;
        f.SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, level);
    }
    samplers.emplace(key, sampler);
    return sampler;
}

// A GLSL text that does not compile or link is the translator's fault: its source and the
// driver's log go to the log.
void GlBackend::State::GlslFailure(const char* what, const std::string& source, const char* log)
{
    ++counters.glslFailures;
    char line[1400];
    std::snprintf(line, sizeof line, "graphics: a program does not %s: %s\n", what, log);
    DebugOutput(line);
    DebugOutput("graphics: its source:\n");
    DebugOutput(source.c_str());
    if (host.strict)
        std::exit(1);
}

// The linked pair, made on its first draw and kept; null when it cannot be had. A draw without a
// pixel program gets the fixed one that writes 0.
Program* GlBackend::State::ProgramFor(const GraphicsShader* vertex, const GraphicsShader* pixel, bool alphaTest,
                                     bool* untranslated)
{
    *untranslated = false;
    const ShaderRecord* vs = RecordOf<ShaderRecord>(vertex, Kind::Shader);
    const ShaderRecord* ps = RecordOf<ShaderRecord>(pixel, Kind::Shader);
    if (vs == nullptr || (pixel != nullptr && ps == nullptr))
        return nullptr;
    if (!vs->translated.ok || (ps != nullptr && !ps->translated.ok))
    {
        *untranslated = true;
        return nullptr;
    }
    const ProgramKey key{vs, ps, alphaTest};
    auto found = programs.find(key);
    if (found != programs.end())
        return found->second.name != 0 ? &found->second : nullptr;
    Program& program = programs[key];
    program.vertex = vs;
    static const std::vector<GlslSemantic> kNoInputs;
    const std::string vertexText = VertexGlslFor(vs->translated, ps != nullptr ? ps->translated.semantics : kNoInputs);
    const std::string pixelText = ps == nullptr ? std::string(ZeroPixelGlsl())
                                  : alphaTest ? ps->translated.glsl
                                              : PixelGlslWithoutAlphaTest(ps->translated);
    auto compile = [this](GLenum type, const std::string& source, GLuint* out) {
        const GLuint shader = f.CreateShader(type);
        const char* text = source.c_str();
        f.ShaderSource(shader, 1, &text, nullptr);
        f.CompileShader(shader);
        ++counters.shaderCompiles;
        GLint ok = 0;
        f.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok)
        {
            char log[1024] = {};
            f.GetShaderInfoLog(shader, sizeof log, nullptr, log);
            f.DeleteShader(shader);
            GlslFailure("compile", source, log);
            return false;
        }
        *out = shader;
        return true;
    };
    GLuint v = 0, p = 0;
    if (!compile(GL_VERTEX_SHADER, vertexText, &v) || !compile(GL_FRAGMENT_SHADER, pixelText, &p))
    {
        if (v != 0)
            f.DeleteShader(v);
        return nullptr;
    }
    const GLuint name = f.CreateProgram();
    f.AttachShader(name, v);
    f.AttachShader(name, p);
    f.LinkProgram(name);
    ++counters.programLinks;
    f.DeleteShader(v);
    f.DeleteShader(p);
    GLint ok = 0;
    f.GetProgramiv(name, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char log[1024] = {};
        f.GetProgramInfoLog(name, sizeof log, nullptr, log);
        f.DeleteProgram(name);
        GlslFailure("link", vertexText + pixelText, log);
        return nullptr;
    }
    program.name = name;
    program.fixup = f.GetUniformLocation(name, "dov_PositionFixup");
    program.alphaTest = f.GetUniformLocation(name, "dov_AlphaTest");
    program.vertexInts = f.GetUniformLocation(name, "dov_VertexInts");
    program.pixelInts = f.GetUniformLocation(name, "dov_PixelInts");
    program.vertexBools = f.GetUniformLocation(name, "dov_VertexBools");
    program.pixelBools = f.GetUniformLocation(name, "dov_PixelBools");
    const GLuint vertexBlock = f.GetUniformBlockIndex(name, "dov_VertexConstantBlock");
    if (vertexBlock != GL_INVALID_INDEX)
        f.UniformBlockBinding(name, vertexBlock, kVertexConstantBinding);
    const GLuint pixelBlock = f.GetUniformBlockIndex(name, "dov_PixelConstantBlock");
    if (pixelBlock != GL_INVALID_INDEX)
        f.UniformBlockBinding(name, pixelBlock, kPixelConstantBinding);
    UseProgram(name);
    for (uint32_t unit = 0; unit < kTextureUnits; ++unit)
    {
        char sampler[24];
        std::snprintf(sampler, sizeof sampler, "dov_Sampler%u", unit);
        const GLint location = f.GetUniformLocation(name, sampler);
        if (location >= 0)
        {
            f.Uniform1i(location, GLint(unit));
            program.samplerMask |= 1u << unit;
        }
    }
    return &program;
}

// The registers that changed since the stage's block was last written go to it, as one range.
void GlBackend::State::UploadConstants(uint32_t stage, const float (*values)[4])
{
    float(*have)[4] = uploadedConstants[stage];
    constexpr uint32_t kRegisters = GraphicsDevice::kFloatRegisters;
    const bool known = constantsKnown[stage];
    constantsKnown[stage] = true;
    auto differs = [&](uint32_t r) { return !known || std::memcmp(have[r], values[r], sizeof have[r]) != 0; };
    bool bound = false;
    for (uint32_t r = 0; r < kRegisters;)
    {
        if (!differs(r))
        {
            ++r;
            continue;
        }
        // A run of changed registers, taking in gaps of a few unchanged ones: a call costs more
        // than the bytes between.
        uint32_t high = r + 1;
        for (uint32_t q = high; q < kRegisters && q < high + kConstantGap; ++q)
            if (differs(q))
                high = q + 1;
        if (!bound)
        {
            f.BindBuffer(GL_UNIFORM_BUFFER, constantBuffers[stage]);
            bound = true;
        }
        f.BufferSubData(GL_UNIFORM_BUFFER, GLintptr(r) * 16, GLsizeiptr(high - r) * 16, values[r]);
        std::memcpy(have[r], values[r], size_t(high - r) * 16);
        ++counters.constantUploads;
        counters.uploadedBytes += uint64_t(high - r) * 16;
        r = high;
    }
}

void GlBackend::State::UploadTexture(GraphicsTexture& texture, TextureRecord& record)
{
    if (!record.Dirty())
        return;
    const GlTextureFormat& format = *record.format;
    f.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint32_t faces = record.target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    for (uint32_t face = 0; face < faces; ++face)
        for (uint32_t level = 0; level < texture.GetLevelCount(); ++level)
        {
            if (!(record.dirtyLevels[face] & (1u << level)))
                continue;
            const GLsizei w = GLsizei(std::max(1u, texture.Width() >> level));
            const GLsizei h = GLsizei(std::max(1u, texture.Height() >> level));
            const uint8_t* bytes = texture.LevelData(face, level);
            const GLenum target = faces == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : record.target;
            const uint32_t depth = record.target == GL_TEXTURE_3D ? std::max(1u, texture.Depth() >> level) : 1;
            // Rows (of blocks, when compressed) packed tight when the level's padded pitch is no
            // whole number of texels, as GL's row length counts them.
            const uint32_t rowBytes = format.compressed ? uint32_t((w + 3) / 4) * format.bytesPerTexel
                                                        : uint32_t(w) * format.bytesPerTexel;
            const uint32_t rows = format.compressed ? uint32_t((h + 3) / 4) : uint32_t(h);
            const uint32_t pitch = texture.RowPitch(level);
            std::vector<uint8_t> packed;
            if (format.compressed || pitch % format.bytesPerTexel != 0)
            {
                packed.resize(size_t(rowBytes) * rows * depth);
                for (uint32_t slice = 0; slice < depth; ++slice)
                    for (uint32_t row = 0; row < rows; ++row)
                        std::memcpy(packed.data() + (size_t(slice) * rows + row) * rowBytes,
                                    bytes + size_t(slice) * texture.SlicePitch(level) + size_t(row) * pitch, rowBytes);
                bytes = packed.data();
                f.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
                f.PixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
            }
            else
            {
                f.PixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pitch / format.bytesPerTexel));
                f.PixelStorei(GL_UNPACK_IMAGE_HEIGHT, GLint(texture.SlicePitch(level) / pitch));
            }
            if (format.compressed)
                f.CompressedTexSubImage2D(target, GLint(level), 0, 0, w, h, format.internalFormat,
                                          GLsizei(packed.size()), bytes);
            else if (record.target == GL_TEXTURE_3D)
                f.TexSubImage3D(target, GLint(level), 0, 0, 0, w, h, GLsizei(depth), format.pixelFormat,
                                format.pixelType, bytes);
            else
                f.TexSubImage2D(target, GLint(level), 0, 0, w, h, format.pixelFormat, format.pixelType, bytes);
            ++counters.textureUploads;
            counters.uploadedBytes += uint64_t(rowBytes) * rows * depth;
        }
    f.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    f.PixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    bool firstWritten = false;
    for (uint32_t face = 0; face < faces; ++face)
        firstWritten |= (record.dirtyLevels[face] & 1u) != 0;
    if (record.autoMips && firstWritten)
    {
        // The chain averages the stored values, as the device's own does, sRGB or not.
        f.TexParameteri(record.target, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
        f.GenerateMipmap(record.target);
    }
    std::fill(std::begin(record.dirtyLevels), std::end(record.dirtyLevels), 0u);
}

// A target's level written through a lock goes to the GPU before the target is drawn into or
// read back: the device's copy is the source of every upload.
void GlBackend::State::UploadWrittenTarget(const GraphicsSurface* surface)
{
    if (surface == nullptr || surface->Texture() == nullptr)
        return;
    TextureRecord* record = RecordOf<TextureRecord>(surface->Texture(), Kind::Texture);
    if (record == nullptr || record->name == 0 || !record->Dirty())
        return;
    BindUnitTexture(0, record->name, record->target);
    UploadTexture(*surface->Texture(), *record);
}

// Uploads what locks closed since the last draw; a discarding lock orphans the store first.
void GlBackend::State::FlushBuffer(GraphicsBuffer& buffer)
{
    BufferRecord* record = RecordOf<BufferRecord>(&buffer, Kind::Buffer);
    if (record == nullptr)
        return;
    uint32_t low, high;
    bool discard;
    {
        const std::lock_guard<std::mutex> hold(bufferMutex);
        low = record->dirtyLow;
        high = record->dirtyHigh;
        discard = record->dirtyDiscard;
        record->dirtyLow = UINT32_MAX;
        record->dirtyHigh = 0;
        record->dirtyDiscard = false;
    }
    if (low >= high)
        return;
    f.BindBuffer(GL_COPY_WRITE_BUFFER, record->name);
    if (discard)
        f.BufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(buffer.Length()), nullptr, GL_STREAM_DRAW);
    f.BufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(low), GLsizeiptr(high - low), buffer.Data() + low);
    ++counters.bufferUploads;
    counters.uploadedBytes += high - low;
}

// Points the program's inputs at the declaration's elements; false when one input's stream has
// no buffer. Instance streams step once an instance.
bool GlBackend::State::SetAttributes(const GraphicsDevice& device, const Program& program, bool* instanced,
                                     uint32_t* instanceCount)
{
    *instanced = false;
    *instanceCount = 1;
    for (uint32_t s = 0; s < GraphicsDevice::kStreams; ++s)
        if (device.streams[s].frequency & kStreamIndexedData)
        {
            *instanced = true;
            *instanceCount = device.streams[s].frequency & 0x3FFFFFFFu;
        }
    bool used[kAttributes] = {};
    for (const GlProgramInput& input : program.vertex->inputs)
    {
        if (input.location >= kAttributes)
            continue;
        const GraphicsVertexElement* element = nullptr;
        for (const GraphicsVertexElement& e : device.declaration->Elements())
            if (e.usage == input.usage && e.usageIndex == input.usageIndex)
                element = &e;
        if (element == nullptr || element->stream >= GraphicsDevice::kStreams)
            continue;
        const GraphicsDevice::StreamBinding& stream = device.streams[element->stream];
        const BufferRecord* buffer = RecordOf<BufferRecord>(stream.buffer, Kind::Buffer);
        GlAttributeType type;
        if (buffer == nullptr || !FindGlAttributeType(element->type, &type))
            return false;
        AttributeCache want;
        want.enabled = true;
        want.buffer = buffer->name;
        want.size = type.size;
        want.type = type.type;
        want.normalised = type.normalised;
        want.stride = GLsizei(stream.stride);
        want.offset = uintptr_t(stream.offset) + element->offset;
        want.divisor = (*instanced && (stream.frequency & kStreamInstanceData)) ? 1 : 0;
        AttributeCache& have = cache.attributes[input.location];
        if (!have.enabled)
            f.EnableVertexAttribArray(input.location);
        if (have.buffer != want.buffer || have.size != want.size || have.type != want.type ||
            have.normalised != want.normalised || have.stride != want.stride || have.offset != want.offset ||
            !have.enabled)
        {
            if (cache.arrayBuffer != want.buffer)
            {
                f.BindBuffer(GL_ARRAY_BUFFER, want.buffer);
                cache.arrayBuffer = want.buffer;
            }
            f.VertexAttribPointer(input.location, want.size, want.type, want.normalised, want.stride,
                                  reinterpret_cast<const void*>(want.offset));
        }
        if (have.divisor != want.divisor || !have.enabled)
            f.VertexAttribDivisor(input.location, want.divisor);
        have = want;
        used[input.location] = true;
    }
    for (uint32_t a = 0; a < kAttributes; ++a)
        if (!used[a] && cache.attributes[a].enabled)
        {
            // An input the declaration does not feed reads (0, 0, 0, 1).
            f.DisableVertexAttribArray(a);
            f.VertexAttrib4f(a, 0, 0, 0, 1);
            cache.attributes[a] = AttributeCache{};
        }
    return true;
}

GLuint GlBackend::State::MakeTargetTexture(const GlTextureFormat& format, uint32_t width, uint32_t height,
                                           int32_t* result)
{
    GLuint name = 0;
    f.GenTextures(1, &name);
    BindUnitTexture(0, name);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    f.TexImage2D(GL_TEXTURE_2D, 0, GLint(format.internalFormat), GLsizei(width), GLsizei(height), 0, format.pixelFormat,
                 format.pixelType, nullptr);
    *result = f.GetError() == GL_OUT_OF_MEMORY ? kGraphicsOutOfVideoMemory : kGraphicsOk;
    if (*result != kGraphicsOk)
    {
        DeleteTexture(name);
        return 0;
    }
    return name;
}

// The present: the back buffer drawn into the window's letterbox, each channel looked up in the
// device's gamma ramp (one row of 256 a channel), rows flipped for the window.
const char* const kPresentVertexGlsl = R"(#version 330 core
void main()
{
    gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);
}
)";
const char* const kPresentPixelGlsl = R"(#version 330 core
uniform sampler2D picture;
uniform sampler2D ramp;
uniform vec4 box;
out vec4 colour;
void main()
{
    vec2 at = (gl_FragCoord.xy - box.xy) / box.zw;
    vec4 c = texture(picture, vec2(at.x, 1.0 - at.y));
    ivec3 i = ivec3(clamp(c.rgb, 0.0, 1.0) * 255.0 + 0.5);
    colour = vec4(texelFetch(ramp, ivec2(i.r, 0), 0).r, texelFetch(ramp, ivec2(i.g, 1), 0).r,
                  texelFetch(ramp, ivec2(i.b, 2), 0).r, 1.0);
}
)";

// What the backend keeps in a context of its own: the debug callback, the origin, the vertex
// array, the read framebuffer, the constant blocks and the present program.
bool GlBackend::State::MakeContextObjects()
{
    if (debugOutput)
    {
        f.Enable(GL_DEBUG_OUTPUT);
        f.Enable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        f.DebugMessageCallback(&OnDebugMessage, this);
    }
    // Upper-left origin and a depth range of 0 to 1, as the device draws.
    f.ClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    f.GenVertexArrays(1, &vao);
    f.BindVertexArray(vao);
    f.GenFramebuffers(1, &readFramebuffer);
    f.Enable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // One uniform block of float constants a stage, shared by every program.
    f.GenBuffers(2, constantBuffers);
    for (uint32_t stage = 0; stage < 2; ++stage)
    {
        f.BindBuffer(GL_UNIFORM_BUFFER, constantBuffers[stage]);
        f.BufferData(GL_UNIFORM_BUFFER, GLsizeiptr(sizeof uploadedConstants[stage]), nullptr, GL_DYNAMIC_DRAW);
        f.BindBufferBase(GL_UNIFORM_BUFFER, stage == 0 ? kVertexConstantBinding : kPixelConstantBinding,
                         constantBuffers[stage]);
    }
    return MakePresentProgram();
}

// A context lost to a GPU fault took every GL object with it; their names mean nothing in the
// new one and are never deleted. What the device still holds is made again at once from its own
// copies: textures (their levels uploaded at the next draw), stand-alone targets and buffers;
// programs, samplers and framebuffers are made again as they are first used.
bool GlBackend::State::RemakeContext()
{
    if (host.remakeContext == nullptr || !host.remakeContext(host.context))
        return false;
    programs.clear();
    samplers.clear();
    framebuffers.clear();
    cache = Cache{};
    constantsKnown[0] = constantsKnown[1] = false;
    present = decltype(present){};
    swapInterval = -1;
    if (!MakeContextObjects())
        return false;
    for (GraphicsObject* object : objects)
    {
        Record* r = reinterpret_cast<Record*>(object->BackendWord());
        if (r->kind == Kind::Texture)
        {
            auto* t = static_cast<TextureRecord*>(r);
            const bool had = t->name != 0;
            t->name = 0;
            if (had && MakeTexture(*static_cast<GraphicsTexture*>(object), *t) != kGraphicsOk)
                return false;
        }
        else if (r->kind == Kind::Surface)
        {
            auto* surface = static_cast<SurfaceRecord*>(r);
            const GraphicsSurfaceDesc& desc = static_cast<GraphicsSurface*>(object)->Desc();
            int32_t result = kGraphicsOk;
            if (std::exchange(surface->name, 0) != 0)
                surface->name = MakeTargetTexture(*surface->format, desc.width, desc.height, &result);
            if (result != kGraphicsOk)
                return false;
        }
        else if (r->kind == Kind::Buffer)
        {
            auto* b = static_cast<BufferRecord*>(r);
            auto* buffer = static_cast<GraphicsBuffer*>(object);
            std::lock_guard<std::mutex> hold(bufferMutex);
            f.GenBuffers(1, &b->name);
            f.BindBuffer(GL_COPY_WRITE_BUFFER, b->name);
            f.BufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(buffer->Length()), buffer->Data(),
                         (buffer->Usage() & kUsageDynamic) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
            b->dirtyLow = UINT32_MAX;
            b->dirtyHigh = 0;
            b->dirtyDiscard = false;
        }
        else if (r->kind == Kind::Query)
            static_cast<QueryRecord*>(r)->fence = nullptr;
    }
    contextLost = false;
    return true;
}

bool GlBackend::State::MakePresentProgram()
{
    GLuint shaders[2] = {};
    const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    const char* sources[2] = {kPresentVertexGlsl, kPresentPixelGlsl};
    for (int i = 0; i < 2; ++i)
    {
        shaders[i] = f.CreateShader(types[i]);
        f.ShaderSource(shaders[i], 1, &sources[i], nullptr);
        f.CompileShader(shaders[i]);
    }
    present.program = f.CreateProgram();
    f.AttachShader(present.program, shaders[0]);
    f.AttachShader(present.program, shaders[1]);
    f.LinkProgram(present.program);
    f.DeleteShader(shaders[0]);
    f.DeleteShader(shaders[1]);
    GLint ok = 0;
    f.GetProgramiv(present.program, GL_LINK_STATUS, &ok);
    if (!ok)
        return false;
    UseProgram(present.program);
    f.Uniform1i(f.GetUniformLocation(present.program, "picture"), 0);
    f.Uniform1i(f.GetUniformLocation(present.program, "ramp"), 1);
    present.box = f.GetUniformLocation(present.program, "box");
    f.GenVertexArrays(1, &present.vao);
    for (int i = 0; i < 2; ++i)
    {
        f.GenSamplers(1, &present.samplers[i]);
        const GLint filter = i == 0 ? GL_NEAREST : GL_LINEAR;
        f.SamplerParameteri(present.samplers[i], GL_TEXTURE_MIN_FILTER, filter);
        f.SamplerParameteri(present.samplers[i], GL_TEXTURE_MAG_FILTER, filter);
        f.SamplerParameteri(present.samplers[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        f.SamplerParameteri(present.samplers[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The picture's stored values are what the ramp maps.
        f.SamplerParameteri(present.samplers[i], GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
    }
    f.GenTextures(1, &present.ramp);
    BindUnitTexture(1, present.ramp);
    f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    f.TexImage2D(GL_TEXTURE_2D, 0, GL_R16, 256, 3, 0, GL_RED, GL_UNSIGNED_SHORT, nullptr);
    return true;
}

// The device's ramp, or the identity while none was set; uploaded when it changes.
void GlBackend::State::UploadRamp(const GraphicsDevice& device)
{
    uint16_t ramp[3 * 256];
    if (device.gammaRampSets == 0)
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t i = 0; i < 256; ++i)
                ramp[c * 256 + i] = uint16_t(i * 257);
    else
        std::memcpy(ramp, device.gammaRamp, sizeof ramp);
    if (present.rampKnown && std::memcmp(ramp, present.rampValues, sizeof ramp) == 0)
        return;
    present.rampIdentity = true;
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < 256; ++i)
            present.rampIdentity = present.rampIdentity && ramp[c * 256 + i] == uint16_t(i * 257);
    BindUnitTexture(1, present.ramp);
    f.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
    f.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 3, GL_RED, GL_UNSIGNED_SHORT, ramp);
    counters.uploadedBytes += sizeof ramp;
    std::memcpy(present.rampValues, ramp, sizeof ramp);
    present.rampKnown = true;
}

// ---- the backend

GlBackend::GlBackend() : m(std::make_unique<State>()) {}

GlBackend::~GlBackend()
{
    // Objects still alive keep their device side; their GL side goes with the context's use.
    for (GraphicsObject* object : m->objects)
    {
        Record* r = reinterpret_cast<Record*>(object->BackendWord());
        object->SetBackendWord(0);
        switch (r->kind)
        {
        case Kind::Texture:
            m->f.DeleteTextures(1, &static_cast<TextureRecord*>(r)->name);
            delete static_cast<TextureRecord*>(r);
            break;
        case Kind::Surface:
            m->f.DeleteTextures(1, &static_cast<SurfaceRecord*>(r)->name);
            delete static_cast<SurfaceRecord*>(r);
            break;
        case Kind::Buffer:
            m->f.DeleteBuffers(1, &static_cast<BufferRecord*>(r)->name);
            delete static_cast<BufferRecord*>(r);
            break;
        case Kind::Shader:
            delete static_cast<ShaderRecord*>(r);
            break;
        case Kind::Query:
            if (static_cast<QueryRecord*>(r)->fence != nullptr)
                m->f.DeleteSync(static_cast<QueryRecord*>(r)->fence);
            delete static_cast<QueryRecord*>(r);
            break;
        case Kind::Device:
            delete static_cast<DeviceRecord*>(r);
            break;
        }
    }
    for (auto& p : m->programs)
        if (p.second.name != 0)
            m->f.DeleteProgram(p.second.name);
    for (auto& s : m->samplers)
        m->f.DeleteSamplers(1, &s.second);
    m->f.BindVertexArray(0);
    m->f.DeleteVertexArrays(1, &m->vao);
    m->f.DeleteVertexArrays(1, &m->present.vao);
    m->f.DeleteProgram(m->present.program);
    m->f.DeleteBuffers(2, m->constantBuffers);
    m->f.DeleteSamplers(2, m->present.samplers);
    m->f.DeleteTextures(1, &m->present.ramp);
    m->f.BindFramebuffer(GL_FRAMEBUFFER, 0);
    for (auto& framebuffer : m->framebuffers)
        m->f.DeleteFramebuffers(1, &framebuffer.second.name);
    m->f.DeleteFramebuffers(1, &m->readFramebuffer);
    if (m->debugOutput)
        m->f.DebugMessageCallback(nullptr, nullptr);
}

std::unique_ptr<GlBackend> GlBackend::Create(const GlHost& host, std::string* failure)
{
    failure->clear();
    std::unique_ptr<GlBackend> backend(new GlBackend());
    State& s = *backend->m;
    s.host = host;
    const char* missing = nullptr;
    const std::string found = DescribeGlContext(host.getProcAddress);
    // Only what every context has is called before the version is known.
    auto getIntegerv = host.getProcAddress != nullptr
                           ? reinterpret_cast<PFNGLGETINTEGERVPROC>(host.getProcAddress("glGetIntegerv"))
                           : nullptr;
    GLint major = 0, minor = 0, profile = 0;
    if (getIntegerv != nullptr)
    {
        getIntegerv(GL_MAJOR_VERSION, &major);
        getIntegerv(GL_MINOR_VERSION, &minor);
        if (major * 10 + minor >= 32)
            getIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    }
    if (major * 10 + minor < 33 || (profile & GL_CONTEXT_CORE_PROFILE_BIT) == 0)
    {
        *failure = FormatGlNeedLine(major * 10 + minor >= 33 ? (found + ", not a core profile").c_str() : found.c_str());
        return nullptr;
    }
    if (!s.f.Load(host.getProcAddress, &missing))
    {
        *failure = FormatGlNeedLine((found + " without " + missing).c_str());
        return nullptr;
    }
    std::set<std::string> extensions;
    GLint count = 0;
    s.f.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        extensions.insert(reinterpret_cast<const char*>(s.f.GetStringi(GL_EXTENSIONS, GLuint(i))));
    std::string lacking;
    for (const char* e : {"GL_ARB_clip_control", "GL_EXT_texture_sRGB_decode", "GL_EXT_texture_compression_s3tc"})
        if (extensions.count(e) == 0 && !(std::strcmp(e, "GL_ARB_clip_control") == 0 && major * 10 + minor >= 45))
            lacking += (lacking.empty() ? "" : ", ") + std::string(e + 3);
    if (!lacking.empty())
    {
        *failure = FormatGlNeedLine((found + " without " + lacking).c_str());
        return nullptr;
    }
    s.renderer = reinterpret_cast<const char*>(s.f.GetString(GL_RENDERER));
    s.version = reinterpret_cast<const char*>(s.f.GetString(GL_VERSION));
    s.f.GetIntegerv(GL_MAX_TEXTURE_SIZE, &s.maxTextureSize);
    s.f.GetIntegerv(GL_MAX_DRAW_BUFFERS, &s.maxDrawBuffers);
    s.anisotropic = major * 10 + minor >= 46 || extensions.count("GL_ARB_texture_filter_anisotropic") != 0 ||
                    extensions.count("GL_EXT_texture_filter_anisotropic") != 0;
    if (s.anisotropic)
        s.f.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &s.maxAnisotropy);
    s.videoMemory = host.videoMemory != nullptr ? host.videoMemory(host.context) : 0;
    if (s.videoMemory == 0 && extensions.count("GL_NVX_gpu_memory_info") != 0)
    {
        GLint kilobytes = 0;
        s.f.GetIntegerv(0x9048, &kilobytes); // total available memory, in KiB
        s.videoMemory = uint64_t(std::max(0, kilobytes)) * 1024;
    }

    // Errors come through the debug callback in a debug context, where every one is reported;
    // otherwise they are polled once a scene and a present.
    GLint flags = 0;
    s.f.GetIntegerv(GL_CONTEXT_FLAGS, &flags);
    s.debugOutput = s.f.DebugMessageCallback != nullptr && (flags & GL_CONTEXT_FLAG_DEBUG_BIT) != 0 &&
                    (extensions.count("GL_KHR_debug") != 0 || major * 10 + minor >= 43);
    // A context lost to a GPU fault is told of where the context offers robustness.
    if (major * 10 + minor >= 45 || extensions.count("GL_KHR_robustness") != 0)
        s.f.GetGraphicsResetStatus =
            reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(host.getProcAddress("glGetGraphicsResetStatus"));
    if (s.f.GetGraphicsResetStatus == nullptr && extensions.count("GL_ARB_robustness") != 0)
        s.f.GetGraphicsResetStatus =
            reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(host.getProcAddress("glGetGraphicsResetStatusARB"));
    if (major * 10 + minor >= 44 || extensions.count("GL_ARB_clear_texture") != 0)
        s.f.ClearTexSubImage = reinterpret_cast<PFNGLCLEARTEXSUBIMAGEPROC>(host.getProcAddress("glClearTexSubImage"));
    if (!s.MakeContextObjects())
    {
        *failure = FormatGlNeedLine((found + " failing to link the present program").c_str());
        return nullptr;
    }
    s.PollErrors();
    return backend;
}

const GlCounters& GlBackend::Counters() const
{
    return m->counters;
}

void GlBackend::TimePasses(std::FILE* out)
{
    m->passTimer = State::PassTimer{};
    m->passTimer.out = out;
}

size_t GlBackend::CachedFramebuffers() const
{
    return m->framebuffers.size();
}

const std::string& GlBackend::Renderer() const
{
    return m->renderer;
}

const std::string& GlBackend::Version() const
{
    return m->version;
}

GlFunctions& GlBackend::Functions_test()
{
    return m->f;
}

void GlBackend::AnswerAdapter(SoftwareGraphicsConfig& config)
{
    GraphicsAdapterIdentifier& id = config.identifier;
    id = GraphicsAdapterIdentifier{};
    std::snprintf(id.driver, sizeof id.driver, "%s", "opengl");
    std::snprintf(id.description, sizeof id.description, "%s", m->renderer.c_str());
    // No vendor or device: the adapter takes the portable path, on which the game asks the formats
    // below for a readable depth format and finds INTZ.
    id.vendorId = 0;
    id.deviceId = 0;
    GraphicsCaps& caps = config.caps;
    caps.pixelShaderVersion = 0xFFFF0300u;
    caps.words160to203[9] = 0xFFFE0300u; // vertex shader version
    caps.devCaps = kDevCapsHardwareTransformAndLight;
    caps.caps2 = kCaps2FullScreenGamma;
    caps.numSimultaneousRenderTargets = uint32_t(std::clamp<GLint>(m->maxDrawBuffers, 1, 4));
    caps.maxSimultaneousTextures = 16;
    caps.maxTextureWidth = caps.maxTextureHeight = uint32_t(m->maxTextureSize);
    caps.maxAnisotropy = uint32_t(m->maxAnisotropy);
    if (caps.maxAnisotropy > 1)
        caps.textureFilterCaps |= kFilterCapsMagAnisotropic;
    else
        caps.textureFilterCaps &= ~kFilterCapsMagAnisotropic;
    config.formats.clear();
    for (uint32_t format : {21u, 22u, 23u, 25u, 26u, 28u, 32u, 34u, 36u, 50u, 51u, 111u, 112u, 113u, 114u, 115u,
                            116u, FourCC('D', 'X', 'T', '1'), FourCC('D', 'X', 'T', '3'), FourCC('D', 'X', 'T', '5')})
        config.formats.push_back({0, kResourceTexture, format});
    for (uint32_t format : {21u, 22u, 34u, 36u, 112u, 113u, 114u, 115u, kFormatNull})
    {
        config.formats.push_back({kUsageRenderTarget, kResourceTexture, format});
        config.formats.push_back({kUsageRenderTarget, kResourceSurface, format});
    }
    for (uint32_t format : {75u, 77u, 71u, 80u, kFormatIntz})
    {
        config.formats.push_back({kUsageDepthStencil, kResourceSurface, format});
        config.formats.push_back({kUsageDepthStencil, kResourceTexture, format});
    }
    config.textureMemory = GlTextureMemory(config.textureMemory, m->videoMemory);
    if (!m->host.modes.empty())
        config.modes = m->host.modes;
    if (m->host.currentMode.width != 0)
        config.currentMode = m->host.currentMode;
}

int32_t GlBackend::DeviceCreated(GraphicsDevice& device)
{
    m->call = "CreateDevice";
    m->Track(device, new DeviceRecord());
    return DeviceReset(device);
}

int32_t GlBackend::DeviceReset(GraphicsDevice& device)
{
    m->call = "Reset";
    // A context lost to a GPU fault is replaced first; the primary surfaces are made in the new one.
    if (m->contextLost && !m->RemakeContext())
        return kGraphicsDeviceLost;
    m->lostSinceReset = false;
    const GraphicsPresentParameters& pp = device.PresentParameters();
    const State::WindowMode mode{pp.windowed == 0, pp.backBufferWidth, pp.backBufferHeight,
                                 pp.windowed == 0 ? pp.fullScreenRefresh : 0};
    if (m->host.applyWindowMode != nullptr && !(m->windowModeSet && mode == m->windowMode))
    {
        m->windowModeSet = false;
        if (!m->host.applyWindowMode(m->host.context, mode.fullScreen, mode.width, mode.height, mode.refresh))
            return kGraphicsInvalidCall;
        m->windowMode = mode;
        m->windowModeSet = true;
    }
    // The primary surfaces are new objects after a reset.
    for (GraphicsSurface* surface : {device.BackBuffer(), device.AutoDepthStencil()})
        if (surface != nullptr && surface->BackendWord() == 0)
        {
            const int32_t result = SurfaceCreated(*surface);
            if (result != kGraphicsOk)
                return result;
        }
    return kGraphicsOk;
}

int32_t GlBackend::TextureCreated(GraphicsTexture& texture)
{
    m->call = "CreateTexture";
    if (texture.Pool() == kPoolSystemMemory)
        return kGraphicsOk; // read and written by the CPU alone
    const GlTextureFormat* format = FindGlTextureFormat(texture.Format());
    if (format == nullptr && !Carried(texture.Format()))
        return kGraphicsInvalidCall;
    auto* record = new TextureRecord();
    m->Track(texture, record);
    record->colourless = texture.Format() == kFormatNull;
    if (format == nullptr || (format->compressed && texture.TextureKind() == GraphicsTexture::kVolume))
        return kGraphicsOk; // carried later: no GL object, draws that sample it are skipped
    record->format = format;
    record->autoMips = (texture.Usage() & kUsageAutoGenMipMap) != 0;
    const GraphicsTexture::Kind kind = texture.TextureKind();
    record->target = kind == GraphicsTexture::kCube ? GL_TEXTURE_CUBE_MAP
                     : kind == GraphicsTexture::kVolume ? GL_TEXTURE_3D
                                                        : GL_TEXTURE_2D;
    uint32_t full = 1;
    for (uint32_t w = texture.Width(), h = texture.Height(), d = kind == GraphicsTexture::kVolume ? texture.Depth() : 1;
         w > 1 || h > 1 || d > 1; w >>= 1, h >>= 1, d >>= 1)
        ++full;
    record->glLevels = record->autoMips ? full : texture.GetLevelCount();
    return m->MakeTexture(texture, *record);
}

// The GL texture of a record whose format and levels are known, its levels to be uploaded from the
// device's copies before the first draw that samples them.
int32_t GlBackend::State::MakeTexture(GraphicsTexture& texture, TextureRecord& record)
{
    const GlTextureFormat* format = record.format;
    const GraphicsTexture::Kind kind = texture.TextureKind();
    GLuint name = 0;
    f.GenTextures(1, &name);
    BindUnitTexture(0, name, record.target);
    const uint32_t faces = kind == GraphicsTexture::kCube ? 6 : 1;
    for (uint32_t level = 0; level < record.glLevels; ++level)
    {
        const GLsizei w = GLsizei(std::max(1u, texture.Width() >> level));
        const GLsizei h = GLsizei(std::max(1u, texture.Height() >> level));
        for (uint32_t face = 0; face < faces; ++face)
        {
            const GLenum target = faces == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : record.target;
            if (kind == GraphicsTexture::kVolume)
                f.TexImage3D(target, GLint(level), GLint(format->internalFormat), w, h,
                             GLsizei(std::max(1u, texture.Depth() >> level)), 0, format->pixelFormat,
                             format->pixelType, nullptr);
            else if (format->compressed)
                f.CompressedTexImage2D(target, GLint(level), format->internalFormat, w, h, 0,
                                       GLsizei(uint32_t((w + 3) / 4) * uint32_t((h + 3) / 4) * format->bytesPerTexel),
                                       nullptr);
            else
                f.TexImage2D(target, GLint(level), GLint(format->internalFormat), w, h, 0, format->pixelFormat,
                             format->pixelType, nullptr);
        }
    }
    f.TexParameteri(record.target, GL_TEXTURE_BASE_LEVEL, 0);
    f.TexParameteri(record.target, GL_TEXTURE_MAX_LEVEL, GLint(record.glLevels - 1));
    f.TexParameteriv(record.target, GL_TEXTURE_SWIZZLE_RGBA, format->swizzle);
    if (f.GetError() == GL_OUT_OF_MEMORY)
    {
        DeleteTexture(name);
        return kGraphicsOutOfVideoMemory; // the front drops the object, which releases the record
    }
    record.name = name;
    // What the device's levels hold (zeros until written) is what the first draw samples;
    // targets are the GPU's own.
    const bool target = (texture.Usage() & (kUsageRenderTarget | kUsageDepthStencil)) != 0;
    const uint32_t all = texture.GetLevelCount() >= 32 ? ~0u : (1u << texture.GetLevelCount()) - 1;
    for (uint32_t face = 0; face < faces; ++face)
        record.dirtyLevels[face] = target ? 0 : all;
    return kGraphicsOk;
}

int32_t GlBackend::SurfaceCreated(GraphicsSurface& surface)
{
    m->call = "CreateSurface";
    const GlTextureFormat* format = FindGlTextureFormat(surface.Desc().format);
    if (format == nullptr && !Carried(surface.Desc().format))
        return kGraphicsInvalidCall;
    auto* record = new SurfaceRecord();
    m->Track(surface, record);
    record->colourless = surface.Desc().format == kFormatNull;
    if (format == nullptr || format->compressed)
        return kGraphicsOk; // a compressed surface is the CPU's alone
    int32_t result = kGraphicsOk;
    record->format = format;
    record->name = m->MakeTargetTexture(*format, surface.Desc().width, surface.Desc().height, &result);
    return result;
}

int32_t GlBackend::BufferCreated(GraphicsBuffer& buffer)
{
    m->call = "CreateBuffer";
    auto* record = new BufferRecord();
    m->Track(buffer, record);
    m->f.GenBuffers(1, &record->name);
    m->f.BindBuffer(GL_COPY_WRITE_BUFFER, record->name);
    m->f.BufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(buffer.Length()), buffer.Data(),
                    (buffer.Usage() & kUsageDynamic) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    return m->f.GetError() == GL_OUT_OF_MEMORY ? kGraphicsOutOfVideoMemory : kGraphicsOk;
}

int32_t GlBackend::DeclarationCreated(GraphicsVertexDeclaration&)
{
    // The elements are read from the device's object at each draw.
    return kGraphicsOk;
}

// The program is translated when it is made. One that cannot be is still made, as the device makes
// it: its draws are skipped and counted, and the log names it once.
int32_t GlBackend::ShaderCreated(GraphicsShader& shader)
{
    auto* record = new ShaderRecord();
    record->pixel = shader.IsPixelShader();
    m->Track(shader, record);
    uint32_t bytes = 0;
    shader.GetFunction(nullptr, &bytes);
    std::vector<uint32_t> tokens(bytes / 4);
    shader.GetFunction(tokens.data(), &bytes);
    record->hash = ShaderHash(tokens.data(), bytes);
    record->translated = TranslateShader(tokens.data(), bytes);
    record->inputs = record->translated.inputs;
    if (!record->translated.ok)
    {
        ++m->counters.untranslatedPrograms;
        char line[400];
        const TranslatedShader& t = record->translated;
        if (t.failedOpcode == 0xFFFFFFFFu)
            std::snprintf(line, sizeof line, "graphics: program %08x is not translated: %s, at word %u\n", record->hash,
                          t.failure.c_str(), t.failedOffset);
        else
            std::snprintf(line, sizeof line, "graphics: program %08x is not translated: opcode %u at word %u: %s\n",
                          record->hash, t.failedOpcode, t.failedOffset, t.failure.c_str());
        DebugOutput(line);
        if (m->host.strict)
            std::exit(1);
    }
    return kGraphicsOk;
}

void GlBackend::ObjectReleased(GraphicsObject& object)
{
    Record* r = reinterpret_cast<Record*>(object.BackendWord());
    object.SetBackendWord(0);
    m->objects.erase(&object);
    switch (r->kind)
    {
    case Kind::Texture:
        m->DeleteTexture(static_cast<TextureRecord*>(r)->name);
        delete static_cast<TextureRecord*>(r);
        break;
    case Kind::Surface:
        m->DeleteTexture(static_cast<SurfaceRecord*>(r)->name);
        delete static_cast<SurfaceRecord*>(r);
        break;
    case Kind::Buffer:
    {
        auto* b = static_cast<BufferRecord*>(r);
        m->f.DeleteBuffers(1, &b->name);
        for (AttributeCache& a : m->cache.attributes)
            if (a.buffer == b->name)
                a.buffer = 0xFFFFFFFFu;
        if (m->cache.elementBuffer == b->name)
            m->cache.elementBuffer = 0xFFFFFFFFu;
        // Deleting the bound buffer unbinds it, and GL gives its name to the next one made.
        if (m->cache.arrayBuffer == b->name)
            m->cache.arrayBuffer = 0xFFFFFFFFu;
        delete b;
        break;
    }
    case Kind::Shader:
    {
        auto* s = static_cast<ShaderRecord*>(r);
        m->DropPrograms(s);
        delete s;
        break;
    }
    case Kind::Query:
    {
        auto* q = static_cast<QueryRecord*>(r);
        if (q->fence != nullptr)
            m->f.DeleteSync(q->fence);
        delete q;
        break;
    }
    case Kind::Device:
        delete static_cast<DeviceRecord*>(r);
        break;
    }
}

int32_t GlBackend::QueryCreated(GraphicsQuery& query)
{
    m->Track(query, new QueryRecord());
    return kGraphicsOk;
}

void GlBackend::QueryIssued(GraphicsQuery& query)
{
    QueryRecord* record = RecordOf<QueryRecord>(&query, Kind::Query);
    if (record == nullptr)
        return;
    m->call = "Issue";
    // A new issue replaces the last: only the newest work is waited for.
    if (record->fence != nullptr)
        m->f.DeleteSync(record->fence);
    record->fence = m->f.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

bool GlBackend::QueryDone(GraphicsQuery& query, bool flush)
{
    QueryRecord* record = RecordOf<QueryRecord>(&query, Kind::Query);
    if (record == nullptr || record->fence == nullptr)
        return true;
    m->call = "GetData";
    const GLenum state = m->f.ClientWaitSync(record->fence, flush ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
    if (state == GL_TIMEOUT_EXPIRED)
        return false;
    // Signalled, or the wait failed (a lost context): nothing is left to wait for.
    m->f.DeleteSync(record->fence);
    record->fence = nullptr;
    return true;
}

void GlBackend::TextureUnlocked(GraphicsTexture& texture, uint32_t face, uint32_t level)
{
    TextureRecord* record = RecordOf<TextureRecord>(&texture, Kind::Texture);
    if (record != nullptr && record->name != 0 && face < 6 && level < 32)
        record->dirtyLevels[face] |= 1u << level;
}

void GlBackend::BufferLocked(GraphicsBuffer& buffer, uint32_t offset, uint32_t size, uint32_t flags)
{
    BufferRecord* record = RecordOf<BufferRecord>(&buffer, Kind::Buffer);
    if (record == nullptr || (flags & kLockReadOnly))
        return;
    const std::lock_guard<std::mutex> hold(m->bufferMutex);
    record->openLow = std::min(record->openLow, offset);
    record->openHigh = std::max(record->openHigh, offset + size);
    record->openDiscard |= (flags & kLockDiscard) != 0;
}

void GlBackend::BufferUnlocked(GraphicsBuffer& buffer, uint32_t stillLocked)
{
    BufferRecord* record = RecordOf<BufferRecord>(&buffer, Kind::Buffer);
    if (record == nullptr || stillLocked != 0)
        return;
    // Once every lock is closed the ranges wait for the next draw that reads the buffer.
    const std::lock_guard<std::mutex> hold(m->bufferMutex);
    if (record->openLow < record->openHigh)
    {
        record->dirtyLow = std::min(record->dirtyLow, record->openLow);
        record->dirtyHigh = std::max(record->dirtyHigh, record->openHigh);
    }
    record->dirtyDiscard |= record->openDiscard;
    record->openLow = UINT32_MAX;
    record->openHigh = 0;
    record->openDiscard = false;
}

// The program's own uniforms, each set only when it differs from what the program holds.
namespace
{
// The alpha test's comparison: the device's function while the test is on, else "always" (8).
uint32_t AlphaFunction(const GraphicsDevice& device)
{
    return device.renderStates[kAlphaTestEnable] != 0
               ? (device.renderStates[kAlphaFunc] != 0 ? device.renderStates[kAlphaFunc] : 8)
               : 8;
}

// Whether the alpha test can fail a pixel: functions 1 to 7 compare, any other passes every pixel.
bool AlphaTested(const GraphicsDevice& device)
{
    const uint32_t func = AlphaFunction(device);
    return func >= 1 && func <= 7;
}
} // namespace

void GlBackend::State::SetProgramUniforms(const GraphicsDevice& device, Program& program)
{
    Program::Uniforms& have = program.set;
    const bool known = have.known;
    have.known = true;
    auto changed = [known](void* held, const void* wanted, size_t bytes) {
        if (known && std::memcmp(held, wanted, bytes) == 0)
            return false;
        std::memcpy(held, wanted, bytes);
        return true;
    };
    if (program.fixup >= 0)
    {
        // The device puts pixel centres on whole numbers: the picture moves right and down by half
        // a pixel, less 1/256 of one, so a centre that lies on an edge belongs to the triangle on
        // its right and below it (the device's top-left rule), whatever the driver's own rule for
        // such ties is under the upper-left origin.
        const GraphicsDevice::Viewport v = Viewport(device);
        const float half = 1.0f - 1.0f / 128.0f; // in clip units a pixel is 2 / size
        const float fixup[2] = {half / float(std::max(1u, v.width)), -half / float(std::max(1u, v.height))};
        if (changed(have.fixup, fixup, sizeof fixup))
        {
            f.Uniform2f(program.fixup, fixup[0], fixup[1]);
            ++counters.uniformUploads;
        }
    }
    const GLint intsAt[2] = {program.vertexInts, program.pixelInts};
    const int32_t(*ints[2])[4] = {device.vertexIntConstants, device.pixelIntConstants};
    const GLint boolsAt[2] = {program.vertexBools, program.pixelBools};
    const int32_t* bools[2] = {device.vertexBoolConstants, device.pixelBoolConstants};
    for (int stage = 0; stage < 2; ++stage)
    {
        if (intsAt[stage] >= 0 && changed(have.ints[stage], ints[stage], sizeof have.ints[stage]))
        {
            f.Uniform4iv(intsAt[stage], GraphicsDevice::kIntRegisters, &ints[stage][0][0]);
            ++counters.uniformUploads;
        }
        if (boolsAt[stage] >= 0 && changed(have.bools[stage], bools[stage], sizeof have.bools[stage]))
        {
            f.Uniform1iv(boolsAt[stage], GraphicsDevice::kBoolRegisters, bools[stage]);
            ++counters.uniformUploads;
        }
    }
    if (program.alphaTest >= 0)
    {
        const uint32_t func = AlphaFunction(device);
        const float alpha[2] = {float(func), float(device.renderStates[kAlphaRef] & 0xFF) / 255.0f};
        if (changed(have.alphaTest, alpha, sizeof alpha))
        {
            f.Uniform2f(program.alphaTest, alpha[0], alpha[1]);
            ++counters.uniformUploads;
        }
    }
}

void GlBackend::Draw(GraphicsDevice& device, const GraphicsDevice::DrawRecord& draw)
{
    State& s = *m;
    s.call = draw.kind == 0 ? "DrawPrimitive" : "DrawIndexedPrimitive";
    ++s.counters.draws;
    bool untranslated = false;
    Program* program = s.ProgramFor(device.vertexShader, device.pixelShader, AlphaTested(device), &untranslated);
    const uint32_t count = GlPrimitiveVertices(draw.primitiveType, draw.primitiveCount);
    Attachment depth;
    const BufferRecord* indices = draw.kind == 1 ? RecordOf<BufferRecord>(device.indices, Kind::Buffer) : nullptr;
    // What no device draws: no vertex program or declaration, no primitives, an indexed draw
    // without indices.
    if (device.vertexShader == nullptr || device.declaration == nullptr || count == 0 ||
        (draw.kind == 1 && indices == nullptr))
    {
        ++s.counters.incompleteDraws;
        return;
    }
    if (program == nullptr || !s.BindTargets(device, &depth))
    {
        ++s.counters.skippedDraws;
        if (untranslated)
            ++s.counters.untranslatedDraws;
        return;
    }
    // Textures the program samples, their levels uploaded first.
    for (uint32_t stage = 0; stage < kTextureUnits; ++stage)
    {
        if (!(program->samplerMask & (1u << stage)))
            continue;
        GraphicsTexture* texture = stage < GraphicsDevice::kStages
                                       ? device.textures[stage]
                                       : device.vertexTextures[stage - GraphicsDevice::kStages];
        TextureRecord* record = RecordOf<TextureRecord>(texture, Kind::Texture);
        if (texture != nullptr && (record == nullptr || record->name == 0))
        {
            ++s.counters.skippedDraws;
            return;
        }
        // A unit that holds the texture already is left as it is, unless its levels are to be
        // uploaded, which go to the active unit's texture.
        const GLuint name = record != nullptr ? record->name : 0;
        const GLenum target = record != nullptr ? record->target : GLenum(GL_TEXTURE_2D);
        const bool upload = record != nullptr && record->Dirty();
        if (upload || s.cache.unitTextures[stage] != name || s.cache.unitTargets[stage] != target)
            s.BindUnitTexture(stage, name, target);
        if (upload)
            s.UploadTexture(*texture, *record);
        const GLuint sampler = s.SamplerFor(device, stage);
        if (s.cache.unitSamplers[stage] != sampler)
        {
            s.f.BindSampler(stage, sampler);
            s.cache.unitSamplers[stage] = sampler;
        }
    }
    for (const GlProgramInput& input : program->vertex->inputs)
        for (const GraphicsVertexElement& e : device.declaration->Elements())
            if (e.usage == input.usage && e.usageIndex == input.usageIndex && e.stream < GraphicsDevice::kStreams &&
                device.streams[e.stream].buffer != nullptr)
                s.FlushBuffer(*device.streams[e.stream].buffer);
    if (draw.kind == 1)
        s.FlushBuffer(*device.indices);
    bool instanced = false;
    uint32_t instances = 1;
    if (!s.SetAttributes(device, *program, &instanced, &instances))
    {
        ++s.counters.skippedDraws;
        return;
    }
    s.ApplyStates(device, depth);
    s.UseProgram(program->name);
    s.UploadConstants(0, device.vertexConstants);
    s.UploadConstants(1, device.pixelConstants);
    s.SetProgramUniforms(device, *program);
    const GLenum mode = GlPrimitive(draw.primitiveType);
    if (draw.kind == 0)
    {
        s.f.DrawArrays(mode, GLint(draw.start), GLsizei(count));
        return;
    }
    if (s.cache.elementBuffer != indices->name)
    {
        s.f.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->name);
        s.cache.elementBuffer = indices->name;
    }
    const bool wide = device.indices->Format() == 102;
    const GLenum type = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const void* first = reinterpret_cast<const void*>(uintptr_t(draw.start) * (wide ? 4 : 2));
    if (instanced)
        s.f.DrawElementsInstancedBaseVertex(mode, GLsizei(count), type, first, GLsizei(instances), draw.baseVertex);
    else
        s.f.DrawElementsBaseVertex(mode, GLsizei(count), type, first, draw.baseVertex);
}

void GlBackend::Clear(GraphicsDevice& device, uint32_t rectCount, const int32_t* rects, uint32_t flags,
                      uint32_t colour, float z, uint32_t stencil)
{
    State& s = *m;
    s.call = "Clear";
    Attachment depth;
    if (!s.BindTargets(device, &depth))
        return;
    GLbitfield bits = 0;
    if (flags & kClearTarget)
    {
        bits |= GL_COLOR_BUFFER_BIT;
        for (uint32_t i = 0; i < 4; ++i)
            s.ColourMask(i, 0xF);
        s.f.ClearColor(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                       float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
    }
    if ((flags & kClearZ) && depth.name != 0)
    {
        bits |= GL_DEPTH_BUFFER_BIT;
        s.DepthMask(true);
        s.f.ClearDepth(z);
    }
    if ((flags & kClearStencil) && depth.format != nullptr && depth.format->internalFormat == GL_DEPTH24_STENCIL8)
    {
        bits |= GL_STENCIL_BUFFER_BIT;
        s.StencilWrite(0xFF, 0xFF);
        s.cache.stencilKnown = true;
        s.f.ClearStencil(GLint(stencil & 0xFF));
    }
    if (bits == 0)
        return;
    // Limited to the viewport and to each rectangle given.
    const GraphicsDevice::Viewport v = s.Viewport(device);
    const int32_t whole[4] = {int32_t(v.x), int32_t(v.y), int32_t(v.x + v.width), int32_t(v.y + v.height)};
    s.Cap(GL_SCISSOR_TEST, true, s.cache.scissor);
    const uint32_t n = rects != nullptr && rectCount > 0 ? rectCount : 1;
    for (uint32_t i = 0; i < n; ++i)
    {
        const int32_t* r = rects != nullptr && rectCount > 0 ? rects + 4 * i : whole;
        const int32_t left = std::max(r[0], whole[0]), top = std::max(r[1], whole[1]);
        const int32_t right = std::min(r[2], whole[2]), bottom = std::min(r[3], whole[3]);
        if (right <= left || bottom <= top)
            continue;
        if (s.ClearDepthPart(depth, bits, left, top, right, bottom, z, stencil))
            continue;
        s.Scissor(left, top, right - left, bottom - top);
        s.f.Clear(bits);
    }
}

// A clear of part of a depth texture, with no colour, is written into the texture's rectangle
// itself: the driver draws a limited clear as a pass over the rectangle, where it writes the
// texels directly (the shadow atlas clears each cascade's third so). The whole of its depth and
// stencil, as the clear's full write masks have it; false when the clear is left to glClear.
bool GlBackend::State::ClearDepthPart(const Attachment& depth, GLbitfield bits, int32_t left, int32_t top,
                                      int32_t right, int32_t bottom, float z, uint32_t stencil)
{
    if (f.ClearTexSubImage == nullptr || depth.name == 0 || depth.target != GL_TEXTURE_2D ||
        (bits & GL_COLOR_BUFFER_BIT) != 0)
        return false;
    if (left <= 0 && top <= 0 && uint32_t(right) >= depth.width && uint32_t(bottom) >= depth.height)
        return false; // the whole target: glClear's own
    const bool stencilled = depth.format->internalFormat == GL_DEPTH24_STENCIL8;
    if (stencilled && bits != (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT))
        return false; // one of the two kept
    // The rows as the targets keep them, top first.
    const GLsizei w = right - left, h = bottom - top;
    const float depthValue = std::clamp(z, 0.0f, 1.0f);
    if (stencilled)
    {
        const uint32_t packed = uint32_t(std::lround(double(depthValue) * 16777215.0)) << 8 | (stencil & 0xFFu);
        f.ClearTexSubImage(depth.name, depth.level, left, top, 0, w, h, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                           &packed);
    }
    else
        f.ClearTexSubImage(depth.name, depth.level, left, top, 0, w, h, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depthValue);
    return true;
}

// GL keeps its objects through anything the window does; the device is lost only as a full-screen
// device is, while its window is minimised, and is to be reset once the window is back.
int32_t GlBackend::CooperativeLevel(GraphicsDevice& device)
{
    const GraphicsPresentParameters& pp = device.PresentParameters();
    void* window = pp.deviceWindow != nullptr ? pp.deviceWindow : device.CreationParameters().focusWindow;
    WindowState state;
    const bool minimised = window != nullptr && GetWindowState(static_cast<WindowHandle>(window), state) &&
                           state.minimised;
    if (pp.windowed == 0 && minimised)
    {
        m->lostSinceReset = true;
        return kGraphicsDeviceLost;
    }
    // A context lost to a GPU fault is to be reset at once: the reset makes a new context.
    if (!m->contextLost && m->f.GetGraphicsResetStatus != nullptr && m->f.GetGraphicsResetStatus() != GL_NO_ERROR)
        m->contextLost = true;
    return m->lostSinceReset || m->contextLost ? kGraphicsDeviceNotReset : kGraphicsOk;
}

void GlBackend::SceneBegun(GraphicsDevice&) {}

void GlBackend::SceneEnded(GraphicsDevice&)
{
    m->PollErrors();
}

void GlBackend::Present(GraphicsDevice& device)
{
    State& s = *m;
    s.call = "Present";
    if (s.passTimer.out != nullptr)
        s.MarkPass("present");
    Attachment back;
    if (!s.Resolve(device.BackBuffer(), &back) || back.name == 0)
        return;
    int width = 0, height = 0;
    if (s.host.drawableSize != nullptr)
        s.host.drawableSize(s.host.context, &width, &height);
    if (width > 0 && height > 0 && back.width > 0 && back.height > 0)
    {
        s.UploadWrittenTarget(device.BackBuffer());
        s.UseDrawFramebuffer(0);
        s.Cap(GL_SCISSOR_TEST, false, s.cache.scissor);
        s.Cap(GL_FRAMEBUFFER_SRGB, false, s.cache.srgbWrite);
        s.Cap(GL_DEPTH_TEST, false, s.cache.depthTest);
        s.Cap(GL_STENCIL_TEST, false, s.cache.stencil);
        s.Cap(GL_BLEND, false, s.cache.blend);
        s.Cap(GL_CULL_FACE, false, s.cache.cull);
        if (s.cache.polygonMode != GL_FILL)
        {
            s.f.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            s.cache.polygonMode = GL_FILL;
        }
        s.ColourMask(0, 0xF);
        s.f.ClearColor(0, 0, 0, 1);
        // Scaled to the window with its aspect kept, and flipped: the window's rows run bottom up.
        const double scale = std::min(double(width) / back.width, double(height) / back.height);
        const GLint w = GLint(back.width * scale + 0.5), h = GLint(back.height * scale + 0.5);
        const GLint x = (width - w) / 2, y = (height - h) / 2;
        const bool same = w == GLint(back.width) && h == GLint(back.height);
        // The bands the picture leaves are black; a picture that fills the window covers it all.
        if (w != width || h != height)
            s.f.Clear(GL_COLOR_BUFFER_BIT);
        s.UploadRamp(device);
        if (same && s.present.rampIdentity && back.format->internalFormat == GL_SRGB8_ALPHA8)
        {
            // Nothing to scale and nothing the ramp changes: the 8-bit picture is copied as its
            // bytes stand (the pass reads them undecoded too), flipped, with one read a pixel
            // instead of the pass's four, and made opaque as the pass makes it.
            s.AttachRead(back);
            s.f.BlitFramebuffer(0, 0, GLint(back.width), GLint(back.height), x, y + h, x + w, y, GL_COLOR_BUFFER_BIT,
                                GL_NEAREST);
            s.ColourMask(0, 0x8);
            s.f.Clear(GL_COLOR_BUFFER_BIT);
            s.ColourMask(0, 0xF);
        }
        else
        {
            s.BindUnitTexture(0, back.name);
            s.BindUnitTexture(1, s.present.ramp);
            for (GLuint unit = 0; unit < 2; ++unit)
            {
                const GLuint sampler = unit == 0 ? s.present.samplers[same ? 0 : 1] : 0;
                if (s.cache.unitSamplers[unit] != sampler)
                {
                    s.f.BindSampler(unit, sampler);
                    s.cache.unitSamplers[unit] = sampler;
                }
            }
            s.UseProgram(s.present.program);
            s.f.Uniform4f(s.present.box, float(x), float(y), float(w), float(h));
            const GLint box[4] = {x, y, w, h};
            s.f.Viewport(x, y, w, h);
            std::memcpy(s.cache.viewport, box, sizeof box);
            s.f.BindVertexArray(s.present.vao);
            s.f.DrawArrays(GL_TRIANGLES, 0, 3);
            s.f.BindVertexArray(s.vao);
        }
    }
    const uint32_t asked = device.PresentParameters().presentationInterval;
    const int interval = asked == kPresentIntervalImmediate ? 0 : asked == 0 ? 1 : int(std::min(asked, 4u));
    if (interval != s.swapInterval && s.host.setSwapInterval != nullptr)
    {
        s.swapInterval = interval;
        if (!s.host.setSwapInterval(s.host.context, interval) && !s.intervalRefusedShown)
        {
            // Refused (some drivers refuse every interval): said once, and the swaps go on without.
            s.intervalRefusedShown = true;
            char line[128];
            std::snprintf(line, sizeof line, "graphics: the driver refuses a swap interval of %d; presenting without\n",
                          interval);
            DebugOutput(line);
        }
    }
    if (s.host.swap != nullptr)
        s.host.swap(s.host.context);
    ++s.counters.presents;
    s.counters.glCalls = GlCallsMade() - s.callsBefore;
    if (s.passTimer.out != nullptr)
    {
        // The next frame's first targets open its first span: the work between is the processor's.
        s.MarkPass("");
        ++s.passTimer.frame;
    }
    s.PollErrors();
}

int32_t GlBackend::ReadRenderTarget(GraphicsDevice&, GraphicsSurface& source, GraphicsSurface& destination)
{
    State& s = *m;
    s.call = "GetRenderTargetData";
    Attachment from;
    if (!s.Resolve(&source, &from) || from.name == 0)
        return kGraphicsNotAvailable;
    if (from.format->depth || from.format->compressed)
        return kGraphicsInvalidCall;
    GraphicsTexture* target = destination.Texture();
    uint8_t* bytes = target->WritableLevelData(destination.Face(), destination.Level());
    if (bytes == nullptr)
        return kGraphicsInvalidCall;
    s.UploadWrittenTarget(&source);
    s.AttachRead(from);
    s.f.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // Rows come top first, as the level stores them; read tight and spread over the pitch when it
    // is no whole number of texels.
    const uint32_t pitch = target->RowPitch(destination.Level());
    const uint32_t rowBytes = from.width * from.format->bytesPerTexel;
    if (pitch % from.format->bytesPerTexel == 0)
    {
        s.f.PixelStorei(GL_PACK_ROW_LENGTH, GLint(pitch / from.format->bytesPerTexel));
        s.f.ReadPixels(0, 0, GLsizei(from.width), GLsizei(from.height), from.format->pixelFormat,
                       from.format->pixelType, bytes);
        s.f.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    else
    {
        std::vector<uint8_t> tight(size_t(rowBytes) * from.height);
        s.f.ReadPixels(0, 0, GLsizei(from.width), GLsizei(from.height), from.format->pixelFormat,
                       from.format->pixelType, tight.data());
        for (uint32_t row = 0; row < from.height; ++row)
            std::memcpy(bytes + size_t(row) * pitch, tight.data() + size_t(row) * rowBytes, rowBytes);
    }
    return kGraphicsOk;
}
} // namespace platform::gl
