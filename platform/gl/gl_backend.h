#pragma once
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics_backend.h"

// The OpenGL backend under the software graphics device: OpenGL 3.3 core with ARB_clip_control,
// EXT_texture_sRGB_decode and EXT_texture_compression_s3tc, on a context the caller owns and keeps
// current on the render thread. Everything renders into framebuffer objects with the upper-left
// origin, so images are stored top row first as the device's levels are; Present blits the back
// buffer into the window.
namespace platform::gl
{
struct GlFunctions;

// What the context's owner hands in.
struct GlHost
{
    void* (*getProcAddress)(const char* name) = nullptr;
    void (*swap)(void* context) = nullptr;
    // False when the driver refuses the interval.
    bool (*setSwapInterval)(void* context, int interval) = nullptr;
    // The window's drawable size in pixels.
    void (*drawableSize)(void* context, int* width, int* height) = nullptr;
    // The video memory the driver tells of, in bytes; 0 when it tells none.
    uint64_t (*videoMemory)(void* context) = nullptr;
    // Puts the window in a reset's mode: full screen in the display's mode of that size, or a
    // window of that size (a zero size keeps the window's). False when it cannot, a full-screen
    // size no mode has included. Null leaves the window as it is.
    // Replaces the window's context, lost to a GPU fault, with a new one made the same way and
    // current; false when none can be made. Null: a lost context cannot come back.
    bool (*remakeContext)(void* context) = nullptr;
    bool (*applyWindowMode)(void* context, bool fullScreen, uint32_t width, uint32_t height,
                            uint32_t refresh) = nullptr;
    void* context = nullptr;
    // The display's modes (every format) and the current one; empty or zero keeps the
    // configuration's.
    std::vector<GraphicsDisplayMode> modes;
    GraphicsDisplayMode currentMode{0, 0, 0, 0};
    // A program that cannot be translated, or GLSL that does not compile or link, ends the
    // process with status 1 at once.
    bool strict = false;
};

// A vertex program input: the declaration usage and index it takes and its attribute location.
struct GlProgramInput
{
    uint8_t usage;
    uint8_t usageIndex;
    uint32_t location;
};

struct GlCounters
{
    uint64_t draws = 0;
    // Draws not carried: programs not translated or not linked, or a target or texture with no
    // GL object yet.
    uint64_t skippedDraws = 0;
    // Draws no device makes, not counted above: no vertex program or declaration, no primitives, an
    // indexed draw without indices.
    uint64_t incompleteDraws = 0;
    // Of those, the draws that bound a program the translator could not take.
    uint64_t untranslatedDraws = 0;
    uint64_t untranslatedPrograms = 0;
    // GLSL the driver refused to compile or link: a translator fault.
    uint64_t glslFailures = 0;
    uint64_t shaderCompiles = 0;
    uint64_t programLinks = 0;
    uint64_t constantUploads = 0;
    // The programs' own uniforms set (the integer, boolean, fix-up and alpha-test ones).
    uint64_t uniformUploads = 0;
    uint64_t glErrors = 0;
    uint64_t textureUploads = 0;
    uint64_t bufferUploads = 0;
    // Framebuffers made, one an attachment set bound.
    uint64_t framebuffers = 0;
    // Frames presented, the GL calls made up to the last of them, and the bytes of textures,
    // buffers and constants sent to GL.
    uint64_t presents = 0;
    uint64_t glCalls = 0;
    uint64_t uploadedBytes = 0;
};

// "3.1 (llvmpipe)": the current context's version and renderer, read with glGetString alone.
std::string DescribeGlContext(void* (*getProcAddress)(const char* name));

class GlBackend final : public GraphicsBackend
{
public:
    // Null, with the line to print in *failure, when the current context is below 3.3 core or
    // lacks an extension.
    static std::unique_ptr<GlBackend> Create(const GlHost& host, std::string* failure);
    ~GlBackend() override;

    void AnswerAdapter(SoftwareGraphicsConfig& config) override;
    int32_t DeviceCreated(GraphicsDevice& device) override;
    int32_t DeviceReset(GraphicsDevice& device) override;
    int32_t TextureCreated(GraphicsTexture& texture) override;
    int32_t SurfaceCreated(GraphicsSurface& surface) override;
    int32_t BufferCreated(GraphicsBuffer& buffer) override;
    int32_t DeclarationCreated(GraphicsVertexDeclaration& declaration) override;
    int32_t ShaderCreated(GraphicsShader& shader) override;
    int32_t QueryCreated(GraphicsQuery& query) override;
    void ObjectReleased(GraphicsObject& object) override;
    void TextureUnlocked(GraphicsTexture& texture, uint32_t face, uint32_t level) override;
    void BufferLocked(GraphicsBuffer& buffer, uint32_t offset, uint32_t size, uint32_t flags) override;
    void BufferUnlocked(GraphicsBuffer& buffer, uint32_t stillLocked) override;
    void Draw(GraphicsDevice& device, const GraphicsDevice::DrawRecord& draw) override;
    void Clear(GraphicsDevice& device, uint32_t rectCount, const int32_t* rects, uint32_t flags, uint32_t colour,
               float z, uint32_t stencil) override;
    void QueryIssued(GraphicsQuery& query) override;
    bool QueryDone(GraphicsQuery& query, bool flush) override;
    int32_t CooperativeLevel(GraphicsDevice& device) override;
    void SceneBegun(GraphicsDevice& device) override;
    void SceneEnded(GraphicsDevice& device) override;
    void Present(GraphicsDevice& device) override;
    int32_t ReadRenderTarget(GraphicsDevice& device, GraphicsSurface& source, GraphicsSurface& destination) override;

    const GlCounters& Counters() const;
    // Times the frame's passes into the file (null stops): the work is finished at each change of
    // draw targets and before and after the swap, and each span is written as "frame targets ms",
    // the frame counted by presents and the targets by their size and formats. The finishes cost
    // the overlap of the processor's and the device's work, so a timed run runs a little slower.
    void TimePasses(std::FILE* out);
    // The framebuffers kept for the attachment sets bound so far.
    size_t CachedFramebuffers() const;
    const std::string& Renderer() const;
    const std::string& Version() const;

    GlFunctions& Functions_test();

    struct State;

private:
    GlBackend();
    std::unique_ptr<State> m;
};
} // namespace platform::gl
