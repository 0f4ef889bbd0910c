#pragma once
#include <cstdint>

#include "core/memory/allocator.h"

// The core bundles the renderer loads first, and the bundle it loads once the resource module
// is ready.
constexpr const char* kGlobalTextureDictionary = "GlobalTextureDictionary.bin";
constexpr const char* kGlobalMaterialDictionary = "GlobalMaterialDictionary.bndl";
constexpr const char* kPostFxBundle = "POSTFX/POSTFX.BNDL";
constexpr uint32_t kCoreBundleNameCapacity = 64;

// "shaders<n>.bndl" for the device layer's depth technique index n.
void FormatShaderBundleName(char (&out)[kCoreBundleNameCapacity], uint32_t depthTechnique);

// The bundle requests of the renderer's loads: the names of the last submission and its
// status (2 or 3 while loading). Until the loader is attached a submission completes at once,
// unless a test holds it.
struct GraphicsBundleRequests
{
    static constexpr uint32_t kMaxNames = 4;
    static constexpr uint32_t kLoading = 2;
    static constexpr uint32_t kDone = 4;

    void Reset() { count = 0; }
    void Add(const char* name);
    void Submit();
    // Status of the last submission, after one poll.
    uint32_t Poll();

    char names[kMaxNames][kCoreBundleNameCapacity] = {};
    uint32_t count = 0;
    uint32_t status = 0;
    uint32_t submits = 0;
    // Polls answered "loading" after each submission.
    uint32_t loadingPolls = 0;
    uint32_t pendingPolls = 0;
};

// The renderer sub-record of the graphics module: its staged loads and its releases.
class GraphicsRenderer
{
public:
    static constexpr uint32_t kCoreLoaded = 5;
    static constexpr uint32_t kLateLoaded = 7;

    // One step per call: true once the shader bundle and the two global dictionaries are in, the
    // dynamic geometry pools are set up and the blur defaults written. A state above 5 is false.
    bool LoadCore(CoreAllocator* allocator);
    // True once nothing of the core load is left: in the middle of a load it waits for the
    // bundle list and then unloads, so a shutdown during the load still ends.
    bool UnloadCore();
    // Every frame update: the post-processing bundle once the resource module is ready.
    void LoadLate(bool resourceModuleReady);

    // Everything in default-pool device memory, before a device reset.
    void ReleaseForReset(CoreAllocator* allocator);
    void ReleaseTargetsAndPrograms(CoreAllocator* allocator);
    uint32_t Release(CoreAllocator* allocator);
    // After a device reset: the targets and programs again, and the aspect value the passes read.
    void RecreateDeviceResources(float aspectRatio, CoreAllocator* allocator);

    uint32_t coreLoadState = 0;
    uint32_t lateLoadState = 1;
    GraphicsBundleRequests bundles;
    uint8_t loaded = 0;
    uint8_t postFxResourcesReady = 0;
    uint8_t lateResourcesReady = 0;
    uint8_t geometryPoolsReady = 0;
    // The post-processing's blur defaults.
    float blurDefaults[5] = {};
    uint8_t programsBuilt[2] = {};
    uint32_t releases = 0;
    uint32_t resetReleases = 0;
    uint32_t recreations = 0;
    float aspectRatio = 0.0f;
};
