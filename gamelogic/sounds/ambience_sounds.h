#pragma once
// The looping road ambience that follows where the local player drives, with its weather and
// situation overrides and its fades; the one-shot "Speed" sound on the race cars' state flag; and
// the slots of the "GAMELOGIC\HL_n.BNDL" data the nitrous boost sounds come from. Members of the
// game-logic module, loaded in its load phase and run every frame. Main thread only.
#include <cstdint>

#include "platform/ptr32.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

// What the ambience and HL slots read of the other modules and how they play sounds. Game logic
// fills the table when it starts; tests put their own world in its place. An empty entry answers
// "none" (no flag, no data, no road, no sound).
namespace AmbienceWorld
{
struct RoutingPair
{
    uint32_t words[2] = {};
    uint64_t Owner() const { return uint64_t(words[0]) | (uint64_t(words[1]) << 32); }
};

struct Links
{
    // The byte the game flow sets once the game world has started.
    bool (*worldStarted)() = nullptr;
    // The graphics module's weather intensity (0 while its weather is off), its second
    // environment flag and night, and the render interface's flag.
    float (*weather)() = nullptr;
    bool (*secondEnvironmentFlag)() = nullptr;
    bool (*renderInterfaceFlag)() = nullptr;
    bool (*isNight)() = nullptr;
    // The audio module state's routing pair of the ambience (0) and the further pair the
    // overrides switch to (1).
    RoutingPair (*audioRoutingPair)(uint32_t which) = nullptr;
    // The active camera's routing pair.
    RoutingPair (*cameraRoutingPair)() = nullptr;
    // The road element the local competitor is on: its road id, lane count and the competitor's
    // lane index (-1 for none); false when it is on none.
    bool (*localRoadElement)(uint32_t& roadId, uint32_t& lanes, int32_t& lane) = nullptr;
    // The audio configuration's ambience record (byte 220), the number of the speed sound data
    // record (the word at byte 32 of the record at byte 376) and the HL bundle list (byte 260);
    // null or 0 when the configuration has none.
    const uint8_t* (*ambienceRecord)() = nullptr;
    uint32_t (*speedDataNumber)() = nullptr;
    const uint32_t* (*hlBundleList)(uint32_t& count) = nullptr;
    // The race-car module's reverb-state flag and its state flag.
    bool (*raceCarReverbFlag)() = nullptr;
    bool (*raceCarStateFlag)() = nullptr;
    // The local car's speed as a fraction of its top speed; 0 without a car.
    float (*localSpeedFraction)() = nullptr;
    // The UI module holds a layer of that number.
    bool (*uiHasLayer)(uint32_t layer) = nullptr;
    // The game clock's step times its scale, in seconds.
    float (*clockStep)() = nullptr;
    // The UI sound request manager: a request's handle (0x7fffffff when refused), stop, volume,
    // whether the request is still held and whether it plays.
    int32_t (*requestSound)(const char* requester, uint64_t soundId, uint32_t category, uint32_t word6,
                            uint64_t owner, float volume, int32_t word11, uint8_t flag) = nullptr;
    void (*stopSound)(int32_t handle) = nullptr;
    void (*setSoundVolume)(int32_t handle, float volume) = nullptr;
    bool (*isSoundInQueue)(int32_t handle) = nullptr;
    bool (*isSoundPlaying)(int32_t handle) = nullptr;
};

Links& GetLinks();
void ResetLinks();
} // namespace AmbienceWorld

// One 60-byte record of the reverb road data: per road its six ambience entries (each a pointer
// to a 64-bit sound id, null for none, and a word not read here) and its id.
struct ReverbRoadAmbience
{
    Ptr32<const uint64_t> sound;
    uint32_t unused;
};
struct ReverbRoadRecord
{
    ReverbRoadAmbience dayLeft, dayRight, nightLeft, nightRight, dayMiddle, nightMiddle;
    uint32_t roadId;
    uint8_t unused52[8];
};
static_assert(sizeof(ReverbRoadRecord) == 60);

class AmbienceSoundManager
{
public:
    static constexpr int32_t kNoSound = 0x7fffffff;
    static constexpr const char* kAmbienceBundle = "SOUND\\AMBIENCES.BNDL";
    static constexpr const char* kSpeedBundle = "SOUND/SPEEDSOUNDS.BNDL";
    static constexpr const char* kReverbBundle = "SOUND\\REVERBROADDATA.BNDL";
    static constexpr const char* kReverbResource = "ReverbRoadDataResource";
    static constexpr uint32_t kAmbienceFlags = 9, kSpeedFlags = 6, kReverbFlags = 9;
    static constexpr uint32_t kSpeedDataType = 6, kReverbDataType = 9;
    static constexpr float kFadeTime = 1.5f, kHoldTime = 1.1f;
    // The sound ids of the overrides carry this high word.
    static constexpr uint32_t kOverrideHighWord = 0x01000000;
    // The speed sound data's fields, and a sound definition's.
    static constexpr uint32_t kSpeedOnField = 0x6696B91B, kSpeedOffField = 0xA1518672;
    static constexpr uint32_t kBaseVolumeField = 0x20916BE9, kSustainFactorField = 0x5895B2EB;
    static constexpr uint32_t kLowerFractionField = 0x1BB1999F, kUpperFractionField = 0x8EAA78AB;
    static constexpr uint32_t kVolumeScaleField = 0x09E8442C;

    enum FadeState : uint32_t
    {
        kIdle = 0,
        kFadingIn = 1,
        kPlaying = 2,
        kFadingOut = 3,
    };

    // Null handles, empty lists, all numbers 0, both sounds none, enabled.
    void Construct(void* gameLogic);
    // At each load phase: the handles and requests held are forgotten (not stopped) and the load
    // starts again.
    void Reset();
    // Every frame: the load machine (0 to 6), then the update in state 7.
    void Load();
    // The volume of the playing phase: 1 unless the volume mode is 1, then 1 - 2 x the speed
    // fraction clamped to 0..1.
    float VolumeFactor() const;
    // The ambience the local competitor's road names, by side and day or night; false when it is
    // on no road or the road has no record or no entry (desired stays as it is).
    bool RoadAmbience(uint64_t& desired) const;

    // --- members in their order ---
    DovResource::THandle reverbRoadData;
    BundleLoadList bundles;
    BundleResourceRequest request;
    uint64_t desiredAmbience = 0;
    uint64_t currentAmbience = 0;
    int32_t ambienceHandle = kNoSound;
    uint32_t volumeMode = 0;
    float fadeTime = 0.0f;
    float holdTime = 0.0f;
    void* gameLogic = nullptr;
    uint32_t loadState = 0;
    uint32_t fadeState = kIdle;
    DovResource::THandle speedData;
    int32_t speedSoundHandle = kNoSound;
    uint8_t previousStateFlag = 0;
    float speedSoundVolume = 0.0f;
    uint8_t enabled = 1;

private:
    void Update();
    void UpdateFade(float dt, float volume);
    void UpdateSpeedSound();
    int32_t RequestAmbience();

    AmbienceWorld::RoutingPair m_routing;
    uint32_t m_bundleCompletion = 0;
    uint32_t m_requestCompletion = 0;
};

// "GAMELOGIC\HL_%d.BNDL" named by entry n - 1 of the HL bundle list; false (an empty text) when
// the list has no such entry.
bool FormatHlBundleName(uint32_t bundleNumber, char (&out)[32]);

class HlBundleSlots
{
public:
    static constexpr uint32_t kSlots = 2;
    static constexpr uint32_t kFlags = 9;
    static constexpr uint32_t kDataType = 9;
    static constexpr uint32_t kHighWord = 0x01000000;
    static constexpr uint32_t kConstructed = 1, kWaiting = 3, kLoaded = 4;

    struct Slot
    {
        DovResource::THandle data;
        int32_t number = -1;
    };

    void Construct(void* gameLogic);
    // The load phase: bundle 1 into the current slot; true once loaded. A configuration without
    // an HL list loads nothing and answers true.
    bool Load();
    // The data of the current slot (the nitrous boost sounds are found in it).
    const DovResource::THandle& GetCurrentData() const { return slots[current].data; }

    BundleResourceRequest request;
    BundleUnloadList unload;
    Slot slots[kSlots];
    void* gameLogic = nullptr;
    uint8_t current = 0;
    uint32_t state = 0;

private:
    uint32_t m_completion = 0;
};
