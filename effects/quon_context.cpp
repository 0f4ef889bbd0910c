/*
 * Runs a set of effect instances through each frame as two jobs, a simulation and a renderer, and
 * then submits what they produced. BuildInterfaceSet must succeed first: it creates the parameter
 * block that the instances share and that both jobs read. A frame goes through BeginFrame, which
 * updates the instances, fills the shared values and queues the simulation, then LaunchRenderer,
 * then Draw, which releases finished instances and submits primitives and mesh batches. The jobs
 * work in place on quonData, rendererData and the parameter block, so code that changes these
 * waits on the job handles first. Shutdown waits for both jobs before it frees memory.
 */
#include "effects/quon_context.h"

#include <cmath>
#include <cstring>

#include "core/jobs/global_job_managers.h"
#include "core/jobs/job_declaration.h"
#include "core/jobs/job_scratch_buffers.h"
#include "core/memory/allocator.h"
#include "platform/ptr32.h"
#include "effects/effect_techniques.h"
#include "render/packets/draw_packets.h"

using namespace QuonRuntime;
using KoMathVPU::Matrix44;

namespace
{
// Shader constants written around the effect draws, besides the built-in ones.
constexpr uint32_t kConstantViewProjectionModified = 10; // ViewProjectionModified
constexpr uint32_t kConstantVfx = 105;                   // gVfxConstants
constexpr uint32_t kConstantPaintColour = 36;            // g_paintColour
} // namespace
using KoMathVPU::Vector4;

namespace
{
const Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// The inverse by cofactors; the identity for a singular matrix.
Matrix44 InverseByCofactors(const Matrix44& matrix)
{
    // The matrix is handled as 16 floats in row order. The cofactors are stored already
    // transposed, so dividing them by the determinant gives the inverse directly. For a diagonal
    // of 2, 4, 5, 1, c[0] is 20, the determinant is 40 and the first output is 0.5.
    float m[16];
    std::memcpy(m, &matrix, sizeof m);
    float c[16];
    c[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    c[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    c[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    c[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    c[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    c[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    c[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    c[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    c[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    c[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    c[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    c[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    c[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    c[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    c[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    c[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float determinant = m[0] * c[0] + m[1] * c[4] + m[2] * c[8] + m[3] * c[12];
    // Just an exact zero counts as singular; a determinant close to zero is still divided by and
    // gives very large values.
    if (determinant == 0.0f)
        return kIdentity;
    Matrix44 out;
    // Writing all 16 values through one pointer relies on the rows being four floats each with no
    // gaps.
    float* o = &out.rows[0].x;
    for (int i = 0; i < 16; ++i)
        o[i] = c[i] / determinant;
    return out;
}

uint8_t* AllocateBuffer(IAllocator* allocator, uint32_t size, const char* tag)
{
    return static_cast<uint8_t*>(allocator->Allocate(size, tag, 0, 16, 0));
}

void LaunchDeclared(Ot::Jobs::JobManager& jobs, Ot::Jobs::JobHandle& out, const char* name,
                    Ot::Jobs::JobEntry entry, void* data, uint32_t size)
{
    // The entry receives the data pointer as its second argument and reads the structure in place,
    // so the structure must stay alive and unchanged until the handle has been waited on.
    Ot::Jobs::JobDeclaration declaration(entry);
    declaration.SetName(name);
    declaration.affinityMask = Ot::Jobs::JobDefaultAffinity;
    declaration.priority = 0;
    jobs.AddJob(out, declaration, 0, reinterpret_cast<uintptr_t>(data), size, 0);
}
} // namespace

namespace
{
// A 32-bit address field of the interface values: 0 for memory above the low 2 GiB.
uint32_t Low32(const void* p)
{
    // Cutting a high address to 32 bits would name different memory, so it becomes 0 instead.
    return platform::FitsPtr32(p) ? uint32_t(reinterpret_cast<uintptr_t>(p)) : 0u;
}
uint32_t Low32(uint64_t address)
{
    return address < platform::LowMemoryLimit ? uint32_t(address) : 0u;
}
} // namespace

QuonContext::QuonContext()
{
    parametersHandle = DovResource::THandle{};
    for (QuonInstanceRecord& r : surfaces)
        ClearRecord(&r);
    for (QuonInstanceRecord& r : emitters)
        ClearRecord(&r);
    allocator.Init(nullptr, 0);
    // Zeroing leaves both instance counts at 0 and the renderer's list null, so a Draw before any
    // launch finds no primitives.
    std::memset(static_cast<void*>(&quonData), 0, sizeof quonData);
    std::memset(static_cast<void*>(&rendererData), 0, sizeof rendererData);
}

// Draw limits the list's primitive count by kBatches, so that limit has to equal the capacity of
// the list itself.
static_assert(QuonContext::kOutputBytes == EffectPrimitiveList::kOutputBytes &&
                  QuonContext::kPrimitiveAreaBytes == EffectPrimitiveList::kMeshBatchBytes &&
                  QuonContext::kBatches == EffectPrimitiveList::kPrimitives,
              "the output block holds the list's mesh batches, then its primitives");

// Resets the fields without freeing anything, so it suits records that own no block;
// ReleaseInstance is the one that gives memory back. Label, age and byte are cleared here but not
// there.
void QuonContext::ClearRecord(QuonInstanceRecord* record)
{
    record->block = EffectBlockOwner{};
    for (uint32_t& s : record->slots)
        s = kQuonNoSlot;
    record->identity = kQuonNoSlot;
    record->label = nullptr;
    record->age = 0.0f;
    record->byte = 0;
}

uint32_t QuonContext::LookUpGlobalSlot(const QuonData& global, const char* name, uint32_t size,
                                       uint32_t alignment) const
{
    // A reference is a byte offset into the data area with its two low bits used separately; the
    // mask 0xfffc removes them. The data area starts at the offset held in the first 16-bit word
    // of the block.
    uint32_t reference = kQuonNoSlot;
    if (parameterBlock == nullptr || !FindGlobalSlot(global, &reference, name))
        return kQuonNoSlot;
    // A reference from data must leave the whole slot inside the block, on its alignment.
    const uint32_t at = ReadU16(parameterBlock) + (reference & 0xfffc);
    // Testing at against the size first keeps the unsigned subtraction from wrapping. With a block
    // of 1000 bytes and a slot at 992, a size of 16 is refused because 8 bytes remain.
    if (ReadU16(parameterBlock) == 0 || at % alignment != 0 || at > parameterSize ||
        size > parameterSize - at)
        return kQuonNoSlot;
    // The reference is returned with its low bits intact, not as an address, and is turned into
    // one at each use.
    return reference;
}

uint8_t* QuonContext::SlotAddress(uint32_t reference)
{
    if (parameterBlock == nullptr)
        return nullptr;
    // This goes through the block's Write, which marks the slot as written; ParameterSlot finds
    // the same place for readers without doing so.
    return reinterpret_cast<QuonInterfaceBlock*>(parameterBlock)->Write(reference);
}

// Allocates the fixed areas, builds the interface image in scratch memory, copies it to a block of
// its own and resolves the named slots. A name that is not found does not fail the build: its slot
// stays kQuonNoSlot and the code that uses it tests for null.
bool QuonContext::BuildInterfaceSet(IAllocator* heap, const QuonData& globalParameters)
{
    if (heap == nullptr)
        return false;
    // Stored before the first allocation, because Shutdown frees through it when a later step
    // fails.
    m_allocator = heap;
    runtimeArena = AllocateBuffer(heap, kRuntimeArenaBytes, "QuonRuntimeArena");
    scratch = AllocateBuffer(heap, kScratchBytes, "QuonScratch");
    instanceMemory = AllocateBuffer(heap, kInstanceBytes, "QuonInstanceMemory");
    primitiveList = reinterpret_cast<EffectPrimitiveList*>(
        AllocateBuffer(heap, uint32_t(sizeof(EffectPrimitiveList)), "QuonPrimitiveList"));
    if (primitiveList != nullptr)
        primitiveList->Reset(nullptr);
    uint8_t* image = nullptr;
    if (runtimeArena != nullptr && scratch != nullptr && instanceMemory != nullptr && primitiveList != nullptr)
    {
        m_runtimeArena.Init(runtimeArena, kRuntimeArenaBytes);
        InitContext(&pool, &m_runtimeArena, kChunks);
        allocator.Init(instanceMemory, kInstanceBytes);
        LinearArena arena;
        arena.Init(scratch, kScratchBytes);
        image = CreateInterfaceSet(&arena, globalParameters);
    }
    if (image != nullptr)
    {
        parameterSize = ReadU16(image + 2);
        // The image needs its own allocation because BeginInstance starts again at the front of
        // the scratch memory and would overwrite it. The size comes from the image's second 16-bit
        // word, so it cannot exceed 65535 bytes.
        parameterBlock = AllocateBuffer(heap, parameterSize, "QuonParameterBlock");
        if (parameterBlock != nullptr)
            std::memcpy(parameterBlock, image, parameterSize);
    }
    // The block is the last thing allocated, so this one test catches a failure at any step above,
    // and Shutdown returns whatever was already obtained.
    if (parameterBlock == nullptr)
    {
        Shutdown();
        return false;
    }

    // These lookups check offsets against parameterSize and read parameterBlock, so both must be
    // set by now.
    renderInterfaceSlot = LookUpGlobalSlot(globalParameters, "RenderInterface", sizeof(QuonRenderInterface), 16);
    simInterfaceSlot = LookUpGlobalSlot(globalParameters, "SimInterface", sizeof(SimInterface), 16);
    triCacheSlot = LookUpGlobalSlot(globalParameters, "TriCache", sizeof(TriCache), 16);
    lightManagerSlot = LookUpGlobalSlot(globalParameters, "LightManager", sizeof(LightManager), 16);
    randomSlot = LookUpGlobalSlot(globalParameters, "Random", sizeof(QuonRandom), 16);
    bindingsSlot = LookUpGlobalSlot(globalParameters, "Bindings", sizeof(QuonBindings), 4);

    // Each found value initialised and marked written.
    if (auto* sim = reinterpret_cast<SimInterface*>(SlotAddress(simInterfaceSlot)))
        sim->Init();
    if (auto* ri = reinterpret_cast<QuonRenderInterface*>(SlotAddress(renderInterfaceSlot)))
        RenderInterface::Init(ri);
    if (auto* tri = reinterpret_cast<TriCache*>(SlotAddress(triCacheSlot)))
        tri->Init();
    if (auto* random = reinterpret_cast<QuonRandom*>(SlotAddress(randomSlot)))
    {
        random->Seed();
        random->Draw();
        random->Draw();
    }
    if (auto* bindings = reinterpret_cast<QuonBindings*>(SlotAddress(bindingsSlot)))
        bindings->Init();
    if (auto* lights = reinterpret_cast<LightManager*>(SlotAddress(lightManagerSlot)))
        lights->Reset();
    listedSurfaces = 0;
    lifecycle = 1;
    return true;
}

void QuonContext::WaitForJobs()
{
    // A handle that was never given a job is not valid and is skipped, which lets Shutdown call
    // this at any stage.
    if (quonJob.IsValid())
        quonJob.Wait();
    if (rendererJob.IsValid())
        rendererJob.Wait();
}

uint8_t* QuonContext::BeginInstance(const QuonData& effect, LinearArena* arena)
{
    if (scratch == nullptr)
        return nullptr;
    // Restarts the arena at the front of the scratch memory, so the returned parameter image lasts
    // only until the next call. It can be filled through ParameterSlot before FinishInstance is
    // called with the same arena.
    arena->Init(scratch, kScratchBytes);
    return CreateInterfaceBlock(arena, effect);
}

bool QuonContext::FinishInstance(QuonInstanceRecord* record, const QuonData& effect, uint8_t* parameters,
                                 LinearArena* arena, uint32_t identity, const char* label, uint8_t byte)
{
    // Null parameters are accepted as the result of a failed BeginInstance. A record that already
    // has an instance is refused, since overwriting its owner would lose the old block.
    if (parameters == nullptr || record->HasInstance())
        return false;
    // The instance is built in the same arena as the parameters, so the arena must not be
    // initialised again between the two calls.
    uint8_t* image = CreateEffectInstance(arena, effect, parameters, parameterBlock);
    if (image == nullptr)
        return false;
    const uint32_t size = ReadU16(image + QuonImage::kEnd);
    if (allocator.Allocate(size, &record->block) == nullptr)
        return false;
    // The scratch image is temporary; the copy in the instance memory is what the jobs run on. The
    // record's slots are not touched here.
    std::memcpy(record->block.address, image, size);
    record->identity = identity;
    record->label = label;
    record->age = 0.0f;
    record->byte = byte;
    return true;
}

uint32_t QuonContext::FindInstanceSlot(const QuonData& effect, const char* name, uint32_t size)
{
    uint32_t reference = kQuonNoSlot;
    // A failed lookup and an effect too short for the 16-bit read at byte 20 give the same answer,
    // before any header field is used.
    if (!FindEffectSlot(effect, &reference, name) || effect.size < 24)
        return kQuonNoSlot;
    // The slot must lie inside both the data the parameter image gives and the instance's block.
    const uint32_t ownBlock = ReadU16(effect.bytes + 2);
    // The next read takes two bytes at ownBlock + 4, so six bytes must remain from ownBlock on.
    if (ownBlock + 6 > effect.size)
        return kQuonNoSlot;
    const uint32_t given = ReadU16(effect.bytes + ownBlock + 4);
    const uint32_t dataSize = ReadU16(effect.bytes + 20);
    const uint32_t limit = given < dataSize ? given : dataSize;
    const uint32_t at = reference & 0xfffc;
    // The smaller of the two sizes is the limit. With 64 given and 48 of data, the limit is 48: a
    // slot at 40 of size 8 fits, while one at 44 of size 8 does not.
    return at <= limit && size <= limit - at ? reference : kQuonNoSlot;
}

uint8_t* QuonContext::ParameterSlot(uint8_t* image, uint32_t reference)
{
    // A data offset of 0 means the image has no data area. The reference is not checked against a
    // size here, so it has to come from LookUpGlobalSlot or FindInstanceSlot.
    if (image == nullptr || reference == kQuonNoSlot || ReadU16(image) == 0)
        return nullptr;
    // With a data offset of 32, reference 0x13 is masked to 0x10 and gives byte 48.
    return image + ReadU16(image) + (reference & 0xfffc);
}

uint8_t* QuonContext::InstanceSlot(uint8_t* instance, uint32_t reference)
{
    // Follows the same rules as ParameterSlot, but an instance image keeps its data offset at
    // QuonImage::kDataBlock instead of at the front.
    if (instance == nullptr || reference == kQuonNoSlot || ReadU16(instance + QuonImage::kDataBlock) == 0)
        return nullptr;
    return instance + ReadU16(instance + QuonImage::kDataBlock) + (reference & 0xfffc);
}

void QuonContext::ReleaseInstance(QuonInstanceRecord* record)
{
    if (record->HasInstance())
    {
        // The particles go back to the pool through the instance's own memory, so this must come
        // before the block is freed.
        ReleaseEffectParticles(record->block.address, &pool);
        allocator.Free(&record->block);
    }
    // Runs for empty records too, so releasing a record twice does no harm.
    for (uint32_t& s : record->slots)
        s = kQuonNoSlot;
    record->identity = kQuonNoSlot;
    record->block = EffectBlockOwner{};
}

void QuonContext::BeginFrame(const QuonFrameInput& frame)
{
    // Everything below rewrites memory the jobs read, including the instance blocks, so the
    // previous frame's jobs must have ended.
    if (!quonJob.IsDone() || !rendererJob.IsDone())
        WaitForJobs();

    UpdateSurfaceEffects(frame);
    UpdateEmitters(frame);
    // Compacting comes after the updates, which may add or release instances, and before the job
    // lists below take block addresses.
    allocator.Compact();

    if (auto* sim = reinterpret_cast<SimInterface*>(SlotAddress(simInterfaceSlot)))
    {
        const float t = frame.time;
        // Without a camera the values of the previous frame stay in place.
        if (frame.camera != nullptr)
            sim->camera = frame.camera->cameraToWorld;
        sim->environment = frame.environment.environmentVector;
        // The wind is a sum of two slow sines on each axis, so x and z stay within -2 and 2. It
        // depends on the time alone, with no state carried between frames.
        const float x = 1.25f * std::sin(0.18f * t) + 0.75f * std::sin(0.25f * t);
        const float z = 0.75f * std::sin(0.23f * t) + 1.25f * std::sin(0.13f * t);
        sim->wind = {x, 0.0f, z, x};
        // Converts miles per hour to metres per second: 60 becomes about 26.82.
        sim->speed = frame.environment.cameraSpeedMph * 0.44704f;
        sim->delta = frame.delta;
        sim->timeOfDay = frame.timeOfDay;
        sim->lightSwitch = frame.environment.lightSwitchFactor;
        sim->last = frame.environment.environmentScalar;
        sim->participants = uint8_t(frame.participants);
        sim->cutscene = frame.cutscenePlaying ? 1 : 0;
        sim->environmentByte = frame.environment.environmentByte;
    }
    if (auto* ri = reinterpret_cast<QuonRenderInterface*>(SlotAddress(renderInterfaceSlot)))
    {
        // The old camera position has to be saved before the camera matrix is overwritten, because
        // the speed further down is measured from it.
        const Vector4 previous = ri->camera.rows[3];
        if (frame.camera != nullptr)
        {
            ri->view = frame.camera->view;
            ri->projection = frame.camera->projection;
            ri->camera = InverseByCofactors(frame.camera->view);
            frame.camera->GetFrustumPlanes(ri->frustum);
            ri->nearClip = frame.camera->nearPlane;
            ri->farClip = frame.camera->farPlane;
        }
        // The pass matrices and values are neutral during the simulation; FillRenderInterface puts
        // the real ones in for the renderer.
        for (Matrix44& m : ri->passMatrices)
            m = kIdentity;
        for (float& v : ri->passValues)
            v = 0.0f;
        RenderInterface::ResetAmbient(&ri->ambient);
        ri->ones = {1, 1, 1, 1};
        ri->renderValue = -1.0f;
        ri->cameraValue = frame.environment.cameraValue;
        ri->renderFlag = frame.cutscenePlaying ? 1 : 0;
        ri->photoMode = frame.photoMode ? 1 : 0;
        ri->scratch = Low32(scratch);
        ri->scratchSize = kScratchBytes;
        // With no elapsed time the last speed is kept, which also avoids a division by zero.
        if (frame.delta > 0.0f)
        {
            const Vector4& p = ri->camera.rows[3];
            const Vector4& forward = ri->camera.rows[2];
            const float along = (p.x - previous.x) * forward.x + (p.y - previous.y) * forward.y +
                                (p.z - previous.z) * forward.z;
            // Only movement along the camera's forward row counts, with the sign dropped: 0.5
            // units forward or backward in 0.02 seconds gives 25, and a purely sideways move gives
            // 0.
            ri->cameraSpeed = std::fabs(along) / frame.delta;
        }
    }
    if (auto* tri = reinterpret_cast<TriCache*>(SlotAddress(triCacheSlot)))
    {
        // With no new cache the old contents stay, and their bounds are computed again all the
        // same.
        if (frame.triCache != nullptr)
            std::memcpy(static_cast<void*>(tri), frame.triCache, sizeof(TriCache));
        tri->ComputeBounds();
    }
    if (auto* lights = reinterpret_cast<LightManager*>(SlotAddress(lightManagerSlot)))
        lights->Reset();

    // The job list: surface effects first, then the emitters.
    uint32_t count = 0;
    for (QuonInstanceRecord* set : {surfaces, emitters})
    {
        const uint32_t n = set == surfaces ? kSurfaceRecords : kEmitterRecords;
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!set[i].HasInstance())
                continue;
            // Both job structures get the same instances in the same order, so index i means the
            // same instance to the simulation, the renderer and the status bytes. m_listed keeps
            // the record behind each index for Draw.
            quonData.instances[count] = set[i].block.address;
            quonData.sizes[count] = uint16_t(set[i].block.block->size);
            rendererData.instances[count] = set[i].block.address;
            rendererData.sizes[count] = quonData.sizes[count];
            m_listed[count] = &set[i];
            ++count;
        }
        if (set == surfaces)
            listedSurfaces = count;
    }
    quonData.count = count;
    m_listedCount = count;
    quonData.parameterBlock = parameterBlock;
    quonData.parameterSize = parameterSize;
    quonData.pool = &pool;
    quonData.status = status;
    rendererData.count = count;
    rendererData.parameterBlock = parameterBlock;
    rendererData.parameterSize = parameterSize;
    rendererData.pool = &pool;
    // Must be cleared before the launch, since the job writes its results into this array.
    std::memset(status, 0, sizeof status);
    LaunchDeclared(jobs != nullptr ? *jobs : Ot::Jobs::GetMainJobManager(), quonJob, "Quon", QuonJobEntry,
                   &quonData, uint32_t(sizeof quonData));
}

void QuonContext::FillRenderInterface(QuonRenderInterface* ri, uint64_t rendererState,
                                      const uint32_t renderTargets[3], const QuonCameraBlock& cameraBlock,
                                      uint32_t, uint32_t, float scale)
{
    ri->scratch = Low32(scratch);
    ri->scratchSize = kScratchBytes;
    // A state address above the 32-bit limit arrives as 0.
    ri->primitiveBuffer = Low32(rendererState);
    // The colour scale the render modules brighten their colours by; the simulation step's -1
    // would turn every particle black.
    ri->renderValue = scale;
    for (int i = 0; i < 4; ++i)
    {
        ri->passMatrices[i] = cameraBlock.matrices[i];
        ri->passValues[i] = cameraBlock.values[i];
    }
    // The screen scale: the projection's x and y scales, so that a screen unit is as long across
    // as up and a radius over the distance comes out in those units (1 without a projection).
    const float sx = ri->projection.rows[0].x, sy = ri->projection.rows[1].y;
    // With projection scales of 1 and 1.78 this gives {1, 1.78, 1, 1}. A scale that is zero or
    // negative falls back to 1.
    ri->ones = {sx > 0.0f ? sx : 1.0f, sy > 0.0f ? sy : 1.0f, 1.0f, 1.0f};
    // Two of the three render targets are used as depth rasters; without an array both become 0.
    for (int i = 0; i < 2; ++i)
        ri->depthRasters[i] = renderTargets != nullptr ? renderTargets[i] : 0;
    // Ambient light needs both the irradiance data and the frame's weights; if either is missing
    // it is reset, so no older values remain.
    if (ambientLighting.irradiance != nullptr && frameWeights != nullptr)
        RenderInterface::ComputeAmbient(&ri->ambient, ambientLighting, frameWeights);
    else
        RenderInterface::ResetAmbient(&ri->ambient);
}

void QuonContext::LaunchRenderer(uint64_t rendererState, const uint32_t renderTargets[3], uint8_t* output,
                                 const QuonCameraBlock& cameraBlock, uint32_t callerWord0,
                                 uint32_t callerWord1, const uint32_t* viewState, float scale)
{
    // The simulation reads the render interface as the frame's begin left it, and the renderer's
    // values go into the same block: a worker may not have taken the simulation yet (a busy
    // machine), so it is finished first. The renderer, which draws what the simulation made,
    // can then be queued with nothing left to wait for.
    if (quonJob.IsValid())
        quonJob.Wait();
    // Empties the list and points it at this frame's output before the renderer job can add to it.
    if (primitiveList != nullptr)
        primitiveList->Reset(output);
    if (auto* ri = reinterpret_cast<QuonRenderInterface*>(SlotAddress(renderInterfaceSlot)))
    {
        ri->secondBuffer = Low32(primitiveList);
        FillRenderInterface(ri, rendererState, renderTargets, cameraBlock, callerWord0, callerWord1, scale);
    }
    // Kept because Draw fills the render interface a second time and needs the same state, caller
    // words and scale.
    m_rendererState = rendererState;
    for (int i = 0; i < 3; ++i)
        m_renderTargets[i] = renderTargets != nullptr ? renderTargets[i] : 0;
    m_callerWords[0] = callerWord0;
    m_callerWords[1] = callerWord1;
    m_scale = scale;
    // A missing view state becomes zeros, so words from an earlier frame do not carry over.
    for (uint32_t i = 0; i < kViewStateWords; ++i)
        rendererData.viewState[i] = viewState != nullptr ? viewState[i] : 0;
    rendererData.cameraBlock = cameraBlock;
    rendererData.callerWords[0] = callerWord0;
    rendererData.callerWords[1] = callerWord1;
    rendererData.scale = scale;
    rendererData.list = primitiveList;
    Ot::Jobs::JobManager& manager = jobs != nullptr ? *jobs : Ot::Jobs::GetMainJobManager();
    LaunchDeclared(manager, rendererJob, "QuonRenderer", QuonRendererJobEntry, &rendererData,
                   uint32_t(sizeof rendererData));
}

void QuonContext::Draw(RenderContext* context, RenderView* view, uint32_t technique, const RenderCamera& camera,
                       const QuonCameraBlock& cameraBlock, float settings10, float settings14,
                       const QuonMeshBatchDrawer& meshes, const uint32_t depthRasters[2])
{
    // The primitive list and the instance blocks belong to the renderer job until it ends.
    if (rendererJob.IsValid())
        rendererJob.Wait();

    // Finished instances, in the list's order so that the status bytes line up.
    for (uint32_t i = 0; i < m_listedCount; ++i)
    {
        const uint8_t s = status[i];
        const bool surface = i < listedSurfaces;
        // A surface effect lives on only while bit 1 of its status is set, an emitter while bit 0
        // or bit 1 is. A status of 1 therefore releases a surface effect but keeps an emitter.
        if (surface ? (s & 2) == 0 : (s & 3) == 0)
            ReleaseInstance(m_listed[i]);
    }
    // Emptied so that a second Draw cannot apply the same status bytes to records that may have
    // been reused.
    m_listedCount = 0;

    auto* ri = reinterpret_cast<QuonRenderInterface*>(SlotAddress(renderInterfaceSlot));
    if (ri != nullptr)
    {
        const uint32_t targets[3] = {depthRasters != nullptr ? depthRasters[0] : 0,
                                     depthRasters != nullptr ? depthRasters[1] : 0, 0};
        // Repeated here because the depth rasters are passed to Draw; the launch filled these
        // fields from its own arguments.
        FillRenderInterface(ri, m_rendererState, targets, cameraBlock, m_callerWords[0], m_callerWords[1], m_scale);
    }
    if (context != nullptr)
    {
        // The particles are in world space: the camera's view-projection (its third matrix) takes
        // them to the screen.
        context->constants.SetMatrix(kConstantWorldViewProj, camera.frustumMatrix);
        context->constants.SetMatrix(kConstantProjection, camera.projection);
        context->constants.SetMatrix(kConstantViewProjectionModified, camera.viewProjection);
        if (uint8_t* c = context->constants.Reserve(kConstantVfx))
        {
            const float value[4] = {settings14 * settings10, 0.0f, 0.0f, 0.0f};
            std::memcpy(c, value, sizeof value);
        }
    }
    const EffectPrimitiveList* list = rendererData.list;
    // The count is limited to the list's capacity, and a list without primitive storage counts as
    // empty.
    const uint32_t primitives =
        list != nullptr && list->primitives ? (list->primitiveCount < kBatches ? list->primitiveCount : kBatches) : 0;
    // Rebuilt on each Draw as one bit per pass. A submitted depth-faded primitive in pass 6 sets
    // bit 6, value 64, if depth raster 0 is present; other passes depend on raster 1. Passes from
    // 32 up are left out, as the shift would not fit.
    depthFadeSlots = 0;
    for (uint32_t i = 0; i < primitives; ++i)
    {
        const uint32_t pass = list->passIds[i];
        const uint32_t kind = list->secondaryIds[i];
        const bool faded = kind == kEffectTechniqueDepthFade && list->values[i] > 0.0f && ri != nullptr;
        // The fade constants must be in place before the primitive that reads them is submitted.
        if (faded)
            RenderInterface::SetDepthFadeConstants(*ri, pass, list->values[i], context);
        // The kind is the technique the primitive's material draws at (a kind no technique has
        // draws nothing).
        if (view == nullptr || context == nullptr || kind >= kShaderTechniques)
            continue;
        const bool submitted =
            view->SubmitPrimitiveWithContext(context, &list->primitives.Get()[i].primitive, pass, kind);
        // The slots whose depth-faded primitives went with a raster to read.
        if (submitted && faded && pass < 32 && ri->depthRasters[pass == 6 ? 0 : 1] != 0)
            depthFadeSlots |= 1u << pass;
    }
    // The mesh batches, with their paint colours; their instanced drawing is the graphics module's.
    const uint32_t batches = list != nullptr && list->meshBatches
                                 ? (list->meshBatchCount < EffectPrimitiveList::kMeshBatches
                                        ? list->meshBatchCount
                                        : EffectPrimitiveList::kMeshBatches)
                                 : 0;
    for (uint32_t i = 0; i < batches && context != nullptr; ++i)
    {
        const EffectMeshBatch& b = list->meshBatches.Get()[i];
        // A batch without the flag writes no colour, so the constant keeps whatever was set before
        // it.
        if (b.paintColourFlag != 0)
            if (uint8_t* c = context->constants.Reserve(kConstantPaintColour))
                std::memcpy(c, &b.paintColour, sizeof b.paintColour);
        if (meshes.draw != nullptr)
            meshes.draw(meshes.owner, context, view, technique, b);
    }
    // The rasters are given for this draw alone, so their values are not left in the shared block.
    if (ri != nullptr)
        for (uint32_t& target : ri->depthRasters)
            target = 0;
}

void QuonContext::PublishLights(DynamicLightList* list)
{
    // The simulation fills the light manager, so the lights are complete only after its job ends.
    if (quonJob.IsValid())
        quonJob.Wait();
    // Read through ParameterSlot because publishing must not mark the slot as written.
    const auto* lights = reinterpret_cast<const LightManager*>(ParameterSlot(parameterBlock, lightManagerSlot));
    if (list == nullptr || lights == nullptr)
        return;
    // The stored count is limited to the array's capacity before it drives the loop.
    const uint32_t count = lights->count < LightManager::kLights ? lights->count : LightManager::kLights;
    for (uint32_t i = 0; i < count; ++i)
    {
        const LightManager::Entry& l = lights->lights[i];
        // The fourth colour component is passed as a value of its own, and the colour itself goes
        // out with 1 in that place.
        list->AddPointLight(kLightViewMain, {l.position.x, l.position.y, l.position.z, 1.0f},
                            {l.colour.x, l.colour.y, l.colour.z, 1.0f}, 1.0f, l.colour.w, 0, 0);
    }
}

const float* QuonContext::GetBindings()
{
    // Gives null before a successful build, after Shutdown, or when the parameters have no such
    // slot. The pointer leads into the parameter block, so it must not be kept past Shutdown.
    auto* bindings = reinterpret_cast<QuonBindings*>(ParameterSlot(parameterBlock, bindingsSlot));
    return bindings != nullptr ? bindings->values : nullptr;
}

bool QuonContext::Shutdown()
{
    // The jobs use the memory freed below, so they must end first.
    WaitForJobs();
    // Instances are released while the pool and the instance memory still exist, since releasing
    // them uses both.
    for (QuonInstanceRecord& r : surfaces)
        ReleaseInstance(&r);
    for (QuonInstanceRecord& r : emitters)
        ReleaseInstance(&r);
    m_listedCount = 0;
    allocator.Init(nullptr, 0);
    pool = QuonChunkPool{};
    if (m_allocator != nullptr)
    {
        if (runtimeArena != nullptr)
            m_allocator->Free(runtimeArena, kRuntimeArenaBytes);
        if (scratch != nullptr)
            m_allocator->Free(scratch, kScratchBytes);
        if (instanceMemory != nullptr)
            m_allocator->Free(instanceMemory, kInstanceBytes);
        // Each area is freed with the size it was allocated with, so parameterSize may be cleared
        // only after this.
        if (parameterBlock != nullptr)
            m_allocator->Free(parameterBlock, parameterSize);
        if (primitiveList != nullptr)
            m_allocator->Free(primitiveList, uint32_t(sizeof(EffectPrimitiveList)));
    }
    // Cleared pointers make a second call harmless and let this also clean up after a build that
    // stopped halfway.
    runtimeArena = scratch = instanceMemory = parameterBlock = nullptr;
    primitiveList = nullptr;
    // Draw reads the list through rendererData, so this copy of the pointer has to go as well.
    rendererData.list = nullptr;
    parameterSize = 0;
    simInterfaceSlot = renderInterfaceSlot = triCacheSlot = lightManagerSlot = kQuonNoSlot;
    randomSlot = bindingsSlot = kQuonNoSlot;
    lifecycle = 0;
    return true;
}

void QuonJobEntry(uintptr_t, uintptr_t data, uintptr_t, uintptr_t)
{
    auto* job = reinterpret_cast<QuonContext::QuonJobData*>(data);
    void* buffer = AcquireJobScratchBufferWaiting();
    // Results are gathered locally and copied out in one step at the end. Entries past the
    // instance count stay 0, and the loop stops at 256 to stay inside the array.
    uint8_t results[256] = {};
    for (uint32_t i = 0; i < job->count && i < 256; ++i)
        results[i] = RunSimulationPass(job->instances[i], job->parameterBlock, job->pool);
    std::memcpy(job->status, results, sizeof results);
    if (buffer != nullptr)
        ReleaseJobScratchBuffer(buffer);
}

void QuonRendererJobEntry(uintptr_t, uintptr_t data, uintptr_t, uintptr_t)
{
    auto* job = reinterpret_cast<QuonContext::RendererJobData*>(data);
    // Held for the whole pass loop and given back at the end. This job reports no status; its
    // instances run in the same order as in the simulation.
    void* buffer = AcquireJobScratchBufferWaiting();
    // The render modules write their primitives through the command memory at the front of the
    // scratch buffer and the primitive storage after it.
    for (uint32_t i = 0; i < job->count; ++i)
        RunRenderPass(job->instances[i], job->parameterBlock, job->pool);
    if (buffer != nullptr)
        ReleaseJobScratchBuffer(buffer);
}
