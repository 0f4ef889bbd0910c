#pragma once
#include <cstdint>

#include "platform/software_graphics.h"

// A backend under the software graphics device: the device stays the front (it validates,
// counts and logs every call and gives every result), and after a call has succeeded it hands the
// call on to the backend, which carries it to a real device. The device's CPU copies of levels
// and buffer bytes are the source of every upload. With no backend attached the device behaves
// exactly as without one.
namespace platform
{
class GraphicsBackend
{
public:
    virtual ~GraphicsBackend() = default;

    // The adapter answers only a real device has (identity, caps, formats, modes, memory),
    // written into the configuration when the backend is attached.
    virtual void AnswerAdapter(SoftwareGraphicsConfig& config) = 0;

    // Creation, after the device has made its own object. A result other than kGraphicsOk
    // makes the creation fail with it and the object is dropped.
    virtual int32_t DeviceCreated(GraphicsDevice& device) = 0;
    virtual int32_t DeviceReset(GraphicsDevice& device) = 0;
    virtual int32_t TextureCreated(GraphicsTexture& texture) = 0;
    virtual int32_t SurfaceCreated(GraphicsSurface& surface) = 0;
    virtual int32_t BufferCreated(GraphicsBuffer& buffer) = 0;
    virtual int32_t DeclarationCreated(GraphicsVertexDeclaration& declaration) = 0;
    virtual int32_t ShaderCreated(GraphicsShader& shader) = 0;
    virtual int32_t QueryCreated(GraphicsQuery& query) = 0;
    // The object's last reference is going; its backend word is still set.
    virtual void ObjectReleased(GraphicsObject& object) = 0;

    virtual void TextureUnlocked(GraphicsTexture& texture, uint32_t face, uint32_t level) = 0;
    // Buffer locks may come from any thread; both calls are made under the device's buffer lock.
    // `stillLocked` is the number of the buffer's range locks left open after this unlock.
    virtual void BufferLocked(GraphicsBuffer& buffer, uint32_t offset, uint32_t size, uint32_t flags) = 0;
    virtual void BufferUnlocked(GraphicsBuffer& buffer, uint32_t stillLocked) = 0;

    // Render thread. States, bindings and targets are read from the device's fields at a draw
    // or clear, so setting them is not handed on.
    virtual void Draw(GraphicsDevice& device, const GraphicsDevice::DrawRecord& draw) = 0;
    // `rects` holds rectCount {left, top, right, bottom} quadruples, or is null.
    virtual void Clear(GraphicsDevice& device, uint32_t rectCount, const int32_t* rects, uint32_t flags,
                       uint32_t colour, float z, uint32_t stencil) = 0;
    // An event query's issue marks the work handed on so far; polled, it answers whether that
    // work is done, flushing it towards the GPU when `flush` is set.
    virtual void QueryIssued(GraphicsQuery& query) = 0;
    virtual bool QueryDone(GraphicsQuery& query, bool flush) = 0;
    // kGraphicsOk, kGraphicsDeviceLost or kGraphicsDeviceNotReset: what the real device says of
    // itself when no script answers. Reset fails as lost while it says lost.
    virtual int32_t CooperativeLevel(GraphicsDevice& device) = 0;
    virtual void SceneBegun(GraphicsDevice& device) = 0;
    virtual void SceneEnded(GraphicsDevice& device) = 0;
    virtual void Present(GraphicsDevice& device) = 0;
    // The GPU's pixels of a render target (a texture level, a stand-alone target or the back
    // buffer) into a system-memory texture level of the same size and format; kGraphicsNotAvailable
    // for a target it holds no GL object of, whose level the device then copies itself.
    virtual int32_t ReadRenderTarget(GraphicsDevice& device, GraphicsSurface& source,
                                     GraphicsSurface& destination) = 0;
};

// Attaches a backend (null detaches). Attach before the device layer starts; the adapter answers
// go into the configuration at once.
void AttachGraphicsBackend(GraphicsBackend* backend);
GraphicsBackend* AttachedGraphicsBackend();
} // namespace platform
