/*
 * Loads what the effects need, step by step, and carries each frame's data from the simulation to
 * the effects renderer. Prepare is called until it returns true and resumes at the step kept in
 * state, and Shutdown unwinds from whatever step was reached. In a frame, BeginFrameInput ties a
 * RenderInterfaceFrame to the RenderInterfaceState, whose open and close calls lend out pointers
 * into that frame for one phase at a time. RenderFrame then starts the effects from the filled
 * frame, SubmitView builds them for a view, EndFrame applies the skid trail commands, and
 * TakeState retires what has finished.
 */
#include "graphics/render_interface_module.h"
#include "graphics/render_interface_passes.h"

#include <cstring>

#include "app/modules/module_call_log.h"
#include "app/modules/module_handle.h"
#include "core/memory/allocator.h"
#include "core/memory/default_allocator.h"
#include "effects/quon_render_support.h"
#include "render/resources/render_records.h"
#include "flow/global_load_all_flag.h"
#include "graphics/lamp_pattern.h"
#include "resource/loader/loader_messages.h"

namespace
{
// A particle material named {imported resource, byte offset}: inside the data of the effects'
// imported resource of that number, on a record boundary; none otherwise.
const Material* ResolveEffectMaterial(void* owner, uint32_t resource, uint32_t offset)
{
    const auto* module = static_cast<const RenderInterfaceModule*>(owner);
    const DovResource::THandle handle = module->GetImportHandle(resource);
    const uint8_t* data = handle.GetData();
    // Alignment is tested on the offset as given, because the address is cast to a Material in
    // place and not copied out.
    if (data == nullptr || !handle.entry || offset % alignof(Material) != 0)
        return nullptr;
    // Only the bytes after the handle's own offset belong to the record, so the limit is what is
    // left of the resource.
    const uint64_t size = handle.entry->size[MAIN] - handle.offset;
    // The sum is formed in 64 bits: an offset such as 0xFFFFFFF0 would wrap to a small number in
    // 32 bits and pass.
    if (uint64_t(offset) + sizeof(Material) > size)
        return nullptr;
    return reinterpret_cast<const Material*>(data + offset);
}
} // namespace

// Brings a frame to its empty state. The emitter records and the triangle cache stay null until
// BeginFrameInput links those of a state.
void RenderInterfaceFrame::Construct()
{
    camera.InitializeDefault();
    time = delta = timeOfDay = 0.0f;
    competitors = 0;
    cleared[0] = cleared[1] = cleared[2] = 0;
    emitterRecords = nullptr;
    triCache = nullptr;
    for (RenderList& list : lists)
        list.Reset();
    wheelContacts.count = 0;
    trailCommands.Construct();
    environment = QuonFrameEnvironment{};
}

void RenderInterfaceState::Construct()
{
    flags = ModuleHandle::kValid;
    frame = nullptr;
    phase = kClosed;
    emitters.Reset();
    triCache.Init();
    for (RenderList*& list : renderLists)
        list = nullptr;
    wheelContacts = nullptr;
    trailCommands = nullptr;
    trailHandles.Reset();
    // Zero stands for no clock seen yet; SetFrameTiming takes its first clock as the reference.
    lastClockUs = 0;
}

void RenderInterfaceState::Log(const char* operation, uint64_t argument) const
{
    ModuleCallLog::Record("RenderInterfaceState", operation, argument);
}

// Lends out the contact and trail lists of the attached frame. They are null without a frame, so
// BeginFrameInput has to come first.
void RenderInterfaceState::OpenForSimulation()
{
    Log("OpenForSimulation");
    phase = kSimulation;
    wheelContacts = frame != nullptr ? &frame->wheelContacts : nullptr;
    trailCommands = frame != nullptr ? &frame->trailCommands : nullptr;
}

// Takes back only what OpenForSimulation lent; the render lists are CloseRender's to clear.
void RenderInterfaceState::Close()
{
    Log("Close");
    phase = kClosed;
    wheelContacts = nullptr;
    trailCommands = nullptr;
}

// Fills the table of render list pointers and leaves the simulation's two pointers as they are, so
// Close should have run before.
void RenderInterfaceState::OpenForRender()
{
    Log("OpenForRender");
    phase = kRender;
    for (uint32_t i = 0; i < RenderInterfaceFrame::kRenderLists; ++i)
        renderLists[i] = frame != nullptr ? &frame->lists[i] : nullptr;
}

void RenderInterfaceState::SetFrameTiming(uint64_t clockUs, float timeOfDay, const RenderCamera* camera,
                                          uint32_t competitors)
{
    // The flags byte goes in the log: the runner must have marked the state busy by now.
    Log("SetFrameTiming", flags);
    // Makes the first delta 0 instead of the whole time since the clock started.
    if (lastClockUs == 0)
        lastClockUs = clockUs;
    // The difference is taken in whole microseconds and only then turned into seconds, which keeps
    // it exact for large clocks: 5000000 followed by 5016667 gives 0.016667. The signed cast turns
    // a clock that steps back into a small negative delta rather than a huge one.
    const float delta = float(double(int64_t(clockUs - lastClockUs)) / 1000000.0);
    lastClockUs = clockUs;
    // The last clock is already stored at this point, so a call without a frame does not add its
    // time to the next frame's delta.
    if (frame == nullptr)
        return;
    frame->time = float(double(clockUs) / 1000000.0);
    frame->delta = delta;
    frame->timeOfDay = timeOfDay;
    frame->competitors = competitors;
    if (camera != nullptr)
        camera->CopyTo(frame->camera);
}

void RenderInterfaceState::SetFrameEnvironment(const QuonFrameEnvironment& environment)
{
    if (frame != nullptr)
        frame->environment = environment;
}

void RenderInterfaceState::CloseRender()
{
    Log("CloseRender");
    phase = kClosed;
    for (RenderList*& list : renderLists)
        list = nullptr;
}

// Forgets the frame only. Pointers lent out of it are cleared by Close and CloseRender, which
// therefore belong before this call.
void RenderInterfaceState::DetachFrame()
{
    Log("DetachFrame");
    frame = nullptr;
}

// Can run whether or not Shutdown did: ReleaseBuffers skips pointers that are already null.
RenderInterfaceModule::~RenderInterfaceModule()
{
    ReleaseBuffers();
    quon.Shutdown();
    SkidTrails::SetClock(nullptr);
}

void RenderInterfaceModule::Log(const char* operation, uint64_t argument) const
{
    ModuleCallLog::Record(ModuleName, operation, argument);
}

// The allocator must not change while importHandles or passWorkspace are held, because they are
// given back through this same choice.
IAllocator* RenderInterfaceModule::Heap() const
{
    return heap != nullptr ? heap : ko::core::GetDefaultAllocator();
}

void RenderInterfaceModule::Initialise()
{
    Log("Initialise");
    Reset();
}

// Sets everything to empty without freeing anything, so ReleaseBuffers has to come first if the
// module already holds buffers.
void RenderInterfaceModule::Reset()
{
    state = 0;
    bundleList.Reset();
    acquireList.Reset();
    loaded = 0;
    bundleStatus = 0;
    globalEffects = DovResource::THandle{};
    importHandles = nullptr;
    importCount = 0;
    skidMarkMaterial = DovResource::THandle{};
    coronaMaterial = DovResource::THandle{};
    lampGlow = DovResource::THandle{};
    trailPool.Reset();
    for (SkidTrailSlot& slot : trailSlots)
        slot.Reset();
    quon.parametersHandle = DovResource::THandle{};
    passWorkspace = nullptr;
}

void RenderInterfaceModule::ReleaseBuffers()
{
    IAllocator* allocator = Heap();
    // The size handed back is computed from importCount, which is why the count is zeroed only
    // afterwards.
    if (importHandles != nullptr && allocator != nullptr)
        allocator->Free(importHandles, uint32_t(importCount * sizeof(DovResource::THandle)));
    importHandles = nullptr;
    importCount = 0;
    if (passWorkspace != nullptr && allocator != nullptr)
        allocator->Free(passWorkspace, kPassWorkspaceBytes);
    passWorkspace = nullptr;
}

// Asks for the five resources in one list, emptying their handles first so that Prepare does not
// take an old one for the new result. The list gets the addresses of the members, so the module
// must not move while a request is running.
bool RenderInterfaceModule::RequestResources()
{
    acquireList.Reset();
    globalEffects = skidMarkMaterial = coronaMaterial = lampGlow = quon.parametersHandle = DovResource::THandle{};
    bool added = acquireList.AddResourceByNumber(kGlobalEffectsNumber, kRequestType, &globalEffects, 0, 0);
    // The &= does not short-circuit: each resource is asked for even if an earlier one could not
    // be added, and the list is submitted either way.
    added &= acquireList.AddResourceByName(SkidMarkMaterial, kMaterialRequestType, &skidMarkMaterial);
    added &= acquireList.AddResourceByName(CoronaMaterial, kMaterialRequestType, &coronaMaterial);
    added &= acquireList.AddResourceByName(LampGlow, kRequestType, &lampGlow);
    added &= acquireList.AddResourceByName(GlobalParameters, kRequestType, &quon.parametersHandle);
    acquireList.Submit();
    return added;
}

// Finds the list of imported resource numbers in the loaded effects data. The record's first four
// bytes hold the address of a table with its count at byte 4 and the numbers from byte 8. If any
// check fails, the result is 0 with a null list. The list returned points into the resource
// itself, so it is usable only while that stays loaded.
uint32_t ReadGlobalEffectsImports(const DovResource::THandle& globalEffects, const uint32_t** numbers)
{
    *numbers = nullptr;
    const uint8_t* record = globalEffects.GetData();
    // The offset is compared with the size first, because the unsigned subtraction after it would
    // wrap for an offset past the end.
    if (record == nullptr || globalEffects.offset > globalEffects.entry->size[MAIN] ||
        globalEffects.entry->size[MAIN] - globalEffects.offset < 4)
        return 0;
    const uintptr_t begin = uintptr_t(globalEffects.entry->Main());
    const uintptr_t end = begin + globalEffects.entry->size[MAIN];
    uint32_t reference = 0;
    std::memcpy(&reference, record, sizeof reference);
    // Loaded data names the table: it must lie inside the resource with all its entries.
    const uintptr_t table = reference;
    // Eight bytes are needed for the part before the numbers, and the table must start on a
    // multiple of 4 since the numbers are read in place.
    if (table < begin || table > end || end - table < 8 || (table & 3) != 0)
        return 0;
    uint32_t count = 0;
    std::memcpy(&count, reinterpret_cast<const uint8_t*>(table) + 4, 4);
    // Three imports need 12 bytes after the first eight. The product is formed in 64 bits, as a
    // count of 0x40000000 would otherwise come out as 0 bytes and be accepted.
    if (uint64_t(count) * 4 > uint64_t(end - (table + 8)))
        return 0;
    *numbers = reinterpret_cast<const uint32_t*>(table + 8);
    return count;
}

// Uses acquireList a second time, so the first request has to be finished, which step 3 of Prepare
// sees to. If there are no imports or no memory for them, importCount stays 0 and Prepare goes on
// without waiting.
void RenderInterfaceModule::RequestImports()
{
    const uint32_t* numbers = nullptr;
    const uint32_t count = ReadGlobalEffectsImports(globalEffects, &numbers);
    if (count == 0)
        return;
    IAllocator* allocator = Heap();
    const uint64_t bytes = uint64_t(count) * sizeof(DovResource::THandle);
    // The limit is tested before the size is narrowed to the 32 bits the allocator takes.
    importHandles = allocator != nullptr && bytes <= 0xFFFFFFF0u
                        ? static_cast<DovResource::THandle*>(
                              allocator->Allocate(uint32_t(bytes), "EffectImports", 0, 16, 0))
                        : nullptr;
    if (importHandles == nullptr)
        return;
    importCount = count;
    // The allocated memory is raw, so each handle is made empty before the list gets its address.
    for (uint32_t i = 0; i < count; ++i)
        importHandles[i] = DovResource::THandle{};
    acquireList.Reset();
    for (uint32_t i = 0; i < count; ++i)
        if (numbers[i] != 0)
            acquireList.AddResourceByNumber(numbers[i], kRequestType, &importHandles[i], 0, 0);
    acquireList.Submit();
}

// Each call goes as far as the loads allow: a step that is ready falls into the next, and a
// pending one returns false with state left on it. With the resource list pending in step 3, for
// example, the next call starts at step 3 again and does not repeat the bundle. Once step 6 is
// reached, further calls return true.
bool RenderInterfaceModule::Prepare()
{
    Log("Prepare", state);
    ++prepareCalls;
    switch (state)
    {
    case 0:
    case 1:
        state = 1;
        // Nothing is requested until this flag is set; until then each call ends here.
        if (GlobalLoadAllFlag == 0)
            return false;
        bundleList.Reset();
        bundleStatus = 0;
        // A bundle that cannot even be added is marked as failed, so step 2 sends it back to be
        // asked for again.
        if (!bundleList.AddBundle(GlobalEffectsBundle, kRequestType, &bundleStatus, 0))
            bundleStatus = LoadStatusFailed;
        bundleList.Submit();
        [[fallthrough]];
    case 2:
        state = 2;
        if (Contract::IsPending(bundleList.state))
            return false;
        // A bundle that did not load is asked for again rather than read through empty handles.
        if (bundleList.state != Contract::StateComplete || bundleStatus == LoadStatusFailed)
        {
            // Going back to 1 makes the next call build and submit the bundle list anew.
            state = 1;
            return false;
        }
        loaded = 1;
        RequestResources();
        [[fallthrough]];
    case 3:
        state = 3;
        if (Contract::IsPending(acquireList.state))
            return false;
        if (globalEffects.GetData() == nullptr)
        {
            // Requests the whole set again and stays in step 3, where the next call polls the new
            // request.
            RequestResources();
            return false;
        }
        [[fallthrough]];
    case 4:
    {
        // There is no return in this step, so it runs through to step 5 in the same call and the
        // set-up and allocations happen once per load.
        state = 4;
        for (SkidTrailSlot& slot : trailSlots)
            slot.Reset();
        trailPool.Reset();
        const uint8_t* parameters = quon.parametersHandle.GetData();
        const uint32_t parameterBytes =
            parameters != nullptr ? quon.parametersHandle.entry->size[MAIN] - quon.parametersHandle.offset
                                  : 0;
        quon.BuildInterfaceSet(Heap(), QuonData{parameters, parameterBytes});
        // Shutdown does not free the workspace, so a second load finds it here and uses it again.
        if (passWorkspace == nullptr && Heap() != nullptr)
            passWorkspace =
                static_cast<uint8_t*>(Heap()->Allocate(kPassWorkspaceBytes, "PassWorkspace", 0, 16, 0));
        RequestImports();
    }
        [[fallthrough]];
    case 5:
        state = 5;
        // Waits only for the list to finish. An import that did not load does not hold up the
        // module.
        if (importCount != 0 && Contract::IsPending(acquireList.state))
            return false;
        [[fallthrough]];
    case 6:
        state = 6;
        SetQuonMaterialResolver(ResolveEffectMaterial, this);
        return true;
    default:
        return false;
    }
}

// Unwinds from the step reached: 5 and 6 start at the top, 4 joins at the effects and trails, and
// 3 only empties handles. Up to step 2 there are no handles to empty. It finishes in one call and
// leaves state at 0, so Prepare can start over.
bool RenderInterfaceModule::Shutdown()
{
    Log("Shutdown", state);
    ++shutdownCalls;
    switch (state)
    {
    case 0:
    case 1:
    case 2:
        state = 0;
        loaded = 0;
        return true;
    case 5:
    case 6:
        // Removed before the import handles go, since the resolver reads them through this module.
        SetQuonMaterialResolver(nullptr, nullptr);
        // Free only returns the bytes, so the handles are emptied by assignment before it.
        for (uint32_t i = 0; i < importCount; ++i)
            importHandles[i] = DovResource::THandle{};
        // The array is the module's own memory, not a resource.
        if (importHandles != nullptr && Heap() != nullptr)
            Heap()->Free(importHandles, uint32_t(importCount * sizeof(DovResource::THandle)));
        importHandles = nullptr;
        importCount = 0;
        [[fallthrough]];
    case 4:
        quon.Shutdown();
        for (SkidTrailSlot& slot : trailSlots)
        {
            // The trail may outlive its slot, so its link back is cut before the slot is reset.
            if (slot.trail != nullptr)
                slot.trail->owner = nullptr;
            slot.Reset();
        }
        [[fallthrough]];
    default:
        quon.parametersHandle = DovResource::THandle{};
        skidMarkMaterial = DovResource::THandle{};
        coronaMaterial = DovResource::THandle{};
        lampGlow = DovResource::THandle{};
        state = 0;
        loaded = 0;
        return true;
    }
}

// An index past the table, or any index before the imports exist, gives an empty handle instead of
// an error.
DovResource::THandle RenderInterfaceModule::GetImportHandle(uint32_t index) const
{
    return importHandles != nullptr && index < importCount ? importHandles[index] : DovResource::THandle{};
}

// Has to run before the state is opened, because the open calls take their pointers from the frame
// attached here. It also empties what the previous use of the frame left in its lists.
void RenderInterfaceModule::BeginFrameInput(RenderInterfaceState* frameState, RenderInterfaceFrame* frame)
{
    Log("BeginFrameInput", frameState != nullptr && frame != nullptr);
    if (frameState == nullptr || frame == nullptr)
        return;
    frameState->frame = frame;
    for (RenderList& list : frame->lists)
        list.Reset();
    frame->wheelContacts.count = 0;
    frame->trailCommands.Clear();
    // The lamp glows are kept a frame at a time.
    RenderInterface::GetLampEmitterBatches().Clear();
    // The records and the cache stay the state's own and the frame only borrows them, so the state
    // must live as long as the frame is used.
    frame->emitterRecords = frameState->emitters.records;
    frame->triCache = &frameState->triCache;
}

// The input refers to the frame's camera and wheel contacts by pointer, so both must already be
// filled when this is called.
void RenderInterfaceModule::RenderFrame(RenderInterfaceFrame* frame)
{
    Log("RenderFrame", frame != nullptr);
    if (!IsRunning() || frame == nullptr)
        return;
    QuonFrameInput input;
    input.time = frame->time;
    input.delta = frame->delta;
    input.timeOfDay = frame->timeOfDay;
    input.camera = &frame->camera;
    input.emitters = frame->emitterRecords;
    input.wheelContacts = &frame->wheelContacts;
    input.triCache = frame->triCache;
    input.participants = gameValues.participants;
    input.cutscenePlaying = gameValues.cutscenePlaying;
    input.photoMode = gameValues.photoMode;
    input.environment = frame->environment;
    quon.BeginFrame(input);
}

void RenderInterfaceModule::SubmitView(RenderListSet& objectLists, void* meshParticles, FrameViewBlock* parameters,
                                       const EffectRenderView& view)
{
    // The count and the last arguments are noted even if the module is not running and nothing is
    // drawn.
    ++submittedViews;
    lastObjectLists = &objectLists;
    lastMeshParticles = meshParticles;
    lastViewParameters = parameters;
    if (!IsRunning() || meshParticles == nullptr)
        return;
    // The colour scale is the reciprocal of the settings record's fourteenth float.
    const GlobalEffectsSettings settings = ReadGlobalEffectsSettings(globalEffects);
    // A setting of 4 gives a scale of 0.25. Zero, a negative number or NaN fails the comparison
    // and leaves the scale at 1, so there is no division by zero.
    const float scale = settings.fourteenth > 0.0f ? 1.0f / settings.fourteenth : 1.0f;
    const uint32_t targets[3] = {};
    quon.LaunchRenderer(uint64_t(reinterpret_cast<uintptr_t>(view.builder)), targets,
                        static_cast<uint8_t*>(meshParticles), view.camera, 0, 0, nullptr, scale);
    // The particles build through the frame's main geometry builder, which the rest of the
    // collation and the UI write through as soon as this returns: the jobs are finished here
    // (the main thread runs them meanwhile), so no two threads share the builder.
    quon.WaitForJobs();
}

// Trail commands queued during the simulation reach the trail slots here, and BeginFrameInput
// empties the queue for the next frame.
void RenderInterfaceModule::EndFrame(RenderInterfaceFrame* frame)
{
    Log("EndFrame", frame != nullptr);
    if (!IsRunning() || frame == nullptr)
        return;
    SkidTrails::ApplyCommands(frame->trailCommands, trailSlots, &trailPool);
}

void RenderInterfaceModule::TakeState(RenderInterfaceState* frameState)
{
    // The argument is the state's flags byte as the module found it.
    Log("TakeState", frameState != nullptr ? frameState->flags : 0);
    RetireFinishedEffects(frameState);
}

void RenderInterfaceModule::RetireFinishedEffects(RenderInterfaceState* frameState)
{
    if (frameState == nullptr)
        return;
    // The state's table and the renderer's emitters share their slot numbers. A slot in use whose
    // emitter has no instance counts as finished, and so does one whose instance has not been
    // created yet, so this belongs after the renderer has taken in the frame's new emitters.
    for (uint32_t i = 0; i < EffectEmitterTable::kSlots; ++i)
        if (frameState->emitters.IsSlotInUse(i) && !quon.emitters[i].HasInstance())
            frameState->emitters.Retire(i);
    SkidTrails::RetireFinished(&frameState->trailHandles, trailSlots);
}
