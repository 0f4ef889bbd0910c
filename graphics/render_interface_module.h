#pragma once
#include <cstdint>

#include "effects/effect_emitter_table.h"
#include "effects/pass_workspace.h"
#include "effects/quon_context.h"
#include "effects/quon_values.h"
#include "effects/render_interface_lists.h"
#include "effects/skid_trails.h"
#include "render/packets/render_camera.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

class IAllocator;
struct FrameViewBlock;
struct RenderListSet;
struct GameClock;

// The render interface's part of the frame's view settings: the frame camera and times, and the
// lists game code fills for it during the frame.
struct RenderInterfaceFrame
{
    static constexpr uint32_t kRenderLists = 9;

    RenderInterfaceFrame() { Construct(); }
    // The default camera, zero times and counts, empty lists.
    void Construct();

    RenderCamera camera;
    float time;
    float delta;
    float timeOfDay;
    uint32_t competitors;
    uint32_t cleared[3];
    EffectEmitterRecord* emitterRecords;
    const TriCache* triCache;
    RenderList lists[kRenderLists];
    WheelContactList wheelContacts;
    TrailCommandList trailCommands;
    // The graphics module's environment and camera record for the effects' frame begin.
    QuonFrameEnvironment environment;
};

// What the graphics module gives the effects' render job of a view: the primitive builder the
// particles' geometry goes into (below 2 GiB, or the particles build nothing) and the camera
// block, the view-projections of this frame and the three before it with the times between them.
struct EffectRenderView
{
    ImmediatePrimitiveBuilder* builder = nullptr;
    QuonCameraBlock camera{};
};

// The render interface's published state, reached through its global slot. Game code writes
// only while the matching phase is open: wheel contacts and trail commands in phase 1, the
// render lists in phase 2; the emitter table and the trail handles at any time from the main
// thread. The runner sets the busy bit of the first byte around the timing and the hand-over.
class RenderInterfaceState
{
public:
    enum Phase : uint32_t
    {
        kClosed = 0,
        kSimulation = 1,
        kRender = 2,
    };

    RenderInterfaceState() { Construct(); }
    void Construct();

    void OpenForSimulation();
    void Close();
    void OpenForRender();
    // The first call makes the delta 0; the camera is copied into the frame.
    void SetFrameTiming(uint64_t clockUs, float timeOfDay, const RenderCamera* camera, uint32_t competitors);
    // Copied into the frame beside the timing; nothing without a frame.
    void SetFrameEnvironment(const QuonFrameEnvironment& environment);
    void CloseRender();
    void DetachFrame();
    // Game code's world triangles for the particles' collision cache.
    void AddTriangleGroups(const QuonTriangleGroup* groups, uint32_t count) { triCache.AddTriangleGroups(groups, count); }

    uint8_t flags;
    RenderInterfaceFrame* frame;
    uint32_t phase;
    EffectEmitterTable emitters;
    TriCache triCache;
    RenderList* renderLists[RenderInterfaceFrame::kRenderLists];
    WheelContactList* wheelContacts;
    TrailCommandList* trailCommands;
    SkidTrailHandles trailHandles;
    uint64_t lastClockUs;

private:
    void Log(const char* operation, uint64_t argument = 0) const;
};

// Module 19: loads the global effects data, owns the effects runtime, the emitter and trail
// inputs and what the render-interface passes draw with. Main thread only.
class RenderInterfaceModule
{
public:
    static constexpr const char* ModuleName = "RenderInterface";
    static constexpr uint32_t kRunning = 6;
    static constexpr uint32_t kGlobalEffectsNumber = 234048;
    static constexpr uint32_t kRequestType = 15;
    static constexpr uint32_t kMaterialRequestType = 17;
    static constexpr uint32_t kPassWorkspaceBytes = PassWorkspace::kBytes;
    static constexpr const char* GlobalEffectsBundle = "GLOBALEFFECTS.BNDL";
    static constexpr const char* SkidMarkMaterial = "gamedb://vornex/GlobalMaterials/Vfx_SkidMarks?ID=103044";
    static constexpr const char* CoronaMaterial =
        "gamedb://vornex/GlobalMaterials/VfxCorona_VisibilityTest?ID=103118";
    static constexpr const char* GlobalParameters = "QuonGlobalParameters";
    // The glow template the race cars' lit lamps draw with.
    static constexpr const char* LampGlow = "Vfx_LampGlow";

    // What game logic tells the effects; the application copies them from game logic's state
    // before each render.
    struct GameValues
    {
        uint32_t participants = 0;
        bool cutscenePlaying = false;
        bool photoMode = false;
    };

    RenderInterfaceModule() { Reset(); }
    RenderInterfaceModule(const RenderInterfaceModule&) = delete;
    RenderInterfaceModule& operator=(const RenderInterfaceModule&) = delete;
    ~RenderInterfaceModule();

    // State 0, both lists reset, handles zero, trail pool and slots reset, no workspace.
    void Initialise();
    // One stage per call; true once running (state 6).
    bool Prepare();
    // Completes in one call from any state; releases no bundle.
    bool Shutdown();
    bool IsRunning() const { return state == kRunning; }

    // Per-frame hooks in the runner's order.
    void BeginFrameInput(RenderInterfaceState* frameState, RenderInterfaceFrame* frame);
    // The render step's effects frame while running.
    void RenderFrame(RenderInterfaceFrame* frame);
    // The skid-mark commands of the frame, while running.
    void EndFrame(RenderInterfaceFrame* frame);
    // Under the busy bit: retires emitters and trails that have ended.
    void TakeState(RenderInterfaceState* frameState);
    void RetireFinishedEffects(RenderInterfaceState* frameState);

    const DovResource::THandle& GetGlobalEffectsHandle() const { return globalEffects; }
    // The null handle for an index at or above the import count.
    DovResource::THandle GetImportHandle(uint32_t index) const;
    bool IsFlaggedEffectPlaying() const { return quon.effectFlag != 0; }
    // The render interface's draws of a view: while running, the effects' render job is started
    // over the frame's mesh-particle block (0x37000 bytes), writing its particles' geometry
    // through `view`'s builder. The view is counted and its inputs kept.
    void SubmitView(RenderListSet& objectLists, void* meshParticles, FrameViewBlock* parameters,
                    const EffectRenderView& view);

    uint32_t state;
    BundleLoadList bundleList;
    ResourceAcquireList acquireList;
    uint32_t loaded;
    uint32_t bundleStatus;
    DovResource::THandle globalEffects;
    DovResource::THandle* importHandles;
    uint32_t importCount;
    DovResource::THandle skidMarkMaterial;
    DovResource::THandle coronaMaterial;
    DovResource::THandle lampGlow;
    SkidTrailPool trailPool;
    SkidTrailSlot trailSlots[SkidTrailHandles::kSlots];
    QuonContext quon;
    uint8_t* passWorkspace;

    // Where the effects' memory comes from; the default allocator when null.
    IAllocator* heap = nullptr;
    GameValues gameValues;
    // Calls and stages, for tests and the call log.
    uint32_t prepareCalls = 0;
    uint32_t shutdownCalls = 0;
    uint32_t submittedViews = 0;
    RenderListSet* lastObjectLists = nullptr;
    void* lastMeshParticles = nullptr;
    FrameViewBlock* lastViewParameters = nullptr;

private:
    void Log(const char* operation, uint64_t argument = 0) const;
    void Reset();
    IAllocator* Heap() const;
    bool RequestResources();
    void RequestImports();
    void ReleaseBuffers();
};

// The bundle number of the global effects resource's import table (word 0 of the resource, a
// 32-bit reference in loaded data to {u32, u32 count, u32 numbers...}); 0 entries when the
// reference or the table lies outside the resource.
uint32_t ReadGlobalEffectsImports(const DovResource::THandle& globalEffects, const uint32_t** numbers);
