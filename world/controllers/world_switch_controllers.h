#pragma once
#include <cstdint>

#include "world/controllers/world_object_controller.h"

#include "audio/module/voice_pool.h"

// Parameter keys of a world object's table that the switch and light behaviours write.
namespace WorldObjectParameters
{
constexpr uint8_t kLightIntensity = 15;
// Red, green and blue of light slots 0 to 3 (one slot per lane), then of slots 4 to 7.
constexpr uint8_t kLowSlotColour = 17;
constexpr uint8_t kHighSlotColour = 20;
constexpr uint8_t kSwitch = 100;
} // namespace WorldObjectParameters

// Turns a light or sign on: the switch parameter is (1, 1, 1, 1) while running, zero after a
// stop or a trigger. Several on one object share the one parameter.
class ParameterSwitchController final : public WorldObjectController
{
public:
    static constexpr uint32_t kTypeId = 151021;
    static constexpr uint32_t kStartFlagAt = 42;

    static ParameterSwitchController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                             WorldEntity* object, const WorldControllerContext* context);

    void Start() override;
    bool Stop() override;
    void OnTrigger() override;

private:
    using WorldObjectController::WorldObjectController;
};

// Writes the intensity and colour of the object's lights each step, scaled by the night-light
// factor of the time of day.
class LightColourController final : public WorldObjectController
{
public:
    static constexpr uint32_t kTypeId = 226002;
    static constexpr uint32_t kColourAt = 32;
    static constexpr uint32_t kScaleAt = 56;
    static constexpr uint32_t kSlotAt = 60;
    static constexpr uint32_t kWriteIntensityAt = 66;
    static constexpr uint32_t kStartFlagAt = 67;
    static constexpr uint32_t kWriteColourAt = 68;
    static constexpr uint32_t kSlots = 8;
    // The night lights' switch: the factor as it stands, with the always-on bit.
    static constexpr uint32_t kSwitchFlags = 5;

    static LightColourController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                         WorldEntity* object, const WorldControllerContext* context);

    bool Update(float dt) override;

    KoMathVPU::Vector4 colour = {};
    float scale = 0.0f;
    uint8_t writeIntensity = 0;
    uint8_t writeColour = 0;
    uint32_t slot = 0;

private:
    using WorldObjectController::WorldObjectController;
};

// Carries data only, so that data can mark objects; every operation does nothing.
class MarkerController final : public WorldObjectController
{
public:
    static constexpr uint32_t kTypeId = 164086;
    static constexpr uint32_t kStartFlagAt = 42;

    static MarkerController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref, WorldEntity* object,
                                    const WorldControllerContext* context);

private:
    using WorldObjectController::WorldObjectController;
};

// A sound heard as something passes by, within a window of hours. Without the self-played flag
// it registers in its object's sound sources while the hour is in the window, and the world's
// audio code plays it.
class PassBySoundController final : public WorldObjectController
{
public:
    static constexpr uint32_t kTypeId = 265064;
    static constexpr uint32_t kBankNameAt = 40;       // self-relative offset of a string
    static constexpr uint32_t kSoundReferenceAt = 48; // a handle: its data's float word 5 is the length in ms
    static constexpr uint32_t kEndHourAt = 56;
    static constexpr uint32_t kStartHourAt = 60;
    static constexpr uint32_t kMinimumSpeedAt = 64;
    static constexpr uint32_t kTimeFactorAt = 68;
    static constexpr uint32_t kStartFlagAt = 74;
    static constexpr uint32_t kSelfPlayedAt = 75;
    static constexpr float kFarthestApproach = 500.0f;

    static PassBySoundController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                         WorldEntity* object, const WorldControllerContext* context);
    ~PassBySoundController() override;

    bool Update(float dt) override;

    // Whether the hour of the time of day (seconds) lies in [start, end), wrapping past midnight
    // when start > end.
    static bool InWindow(float timeOfDay, uint32_t startHour, uint32_t endHour);
    bool InWindow() const;
    // The pass-by test for the listener at p relative to the object (listener - object) and the
    // object's velocity relative to the listener w; on success the closest distance is |p|.
    bool PassesBy(const KoMathVPU::Vector4& p, const KoMathVPU::Vector4& w);
    // Where the voice sits: toward the listener by how much nearer it has come than its closest.
    KoMathVPU::Vector4 VoicePosition(const KoMathVPU::Vector4& object, const KoMathVPU::Vector4& listener);
    // The two words of the instance's sound reference; false when the instance is gone.
    bool GetSoundReference(uint32_t words[2]) const;
    // The instance's bank name, or null when it has none or its string leaves the block.
    const char* GetBankName() const;

    ControllerInstanceRef instanceRef = {};
    WorldEntitySoundEmitter emitter = {};
    VoicePool* voices = nullptr;
    uint32_t voice = 0;
    uint8_t registered = 0;
    uint8_t selfPlayed = 0;
    uint32_t startHour = 0;
    uint32_t endHour = 0;
    float minimumSpeed = 0.0f;
    float timeFactor = 0.0f;
    float leadTime = 0.0f;
    float closestDistance = 0.0f;

private:
    using WorldObjectController::WorldObjectController;
};

// Sound data an object carries for the world's audio code. It keeps its owner, its instance and
// one data word and plays nothing itself: Start, Stop and Update do nothing. The sound reference
// and bank name answer from its instance as a pass-by sound's do.
class SoundSourceRecord final : public WorldObjectController
{
public:
    static constexpr uint32_t kTypeId = 265065;
    static constexpr uint32_t kBankNameAt = 40;       // self-relative offset of a string
    static constexpr uint32_t kSoundReferenceAt = 48; // two words
    static constexpr uint32_t kDataWordAt = 56;
    static constexpr uint32_t kStartFlagAt = 62;

    static SoundSourceRecord* Create(MemoryHeap& heap, const ControllerInstanceRef& ref, WorldEntity* object,
                                     const WorldControllerContext* context);

    // The two words of the instance's sound reference; false when the instance is gone.
    bool GetSoundReference(uint32_t words[2]) const;
    // The instance's bank name, or null when it has none or its string leaves the block.
    const char* GetBankName() const;

    ControllerInstanceRef instanceRef = {};
    uint32_t dataWord = 0;

private:
    using WorldObjectController::WorldObjectController;
};

// Sets the object's query-flags word in the collision scene's partition: one value on Start,
// the other on Stop.
class QueryFlagsController : public WorldObjectController
{
public:
    static constexpr uint32_t kStartFlagAt = 42;
    static constexpr uint32_t kFlags = 9408;

    void Start() override { Post(startFlags); }
    bool Stop() override
    {
        Post(stopFlags);
        return false;
    }

    uint32_t startFlags = 0;
    uint32_t stopFlags = 0;

protected:
    using WorldObjectController::WorldObjectController;
    ~QueryFlagsController() = default;

    // Command 14 to the scene's inbox, with the inbox marked while it is written; nothing when
    // there is no inbox or it is full.
    void Post(uint32_t flags);
};

class QueryFlagsOnStartController final : public QueryFlagsController
{
public:
    static constexpr uint32_t kTypeId = 164244;

    static QueryFlagsOnStartController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                               WorldEntity* object, const WorldControllerContext* context);

private:
    using QueryFlagsController::QueryFlagsController;
};

class QueryFlagsOffStartController final : public QueryFlagsController
{
public:
    static constexpr uint32_t kTypeId = 224290;

    static QueryFlagsOffStartController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                                WorldEntity* object, const WorldControllerContext* context);

    // A trigger stops it unless it starts on triggers.
    void OnTrigger() override;

private:
    using QueryFlagsController::QueryFlagsController;
};
