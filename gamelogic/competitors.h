#pragma once
// The competitors of an event: eight slots, the local one among them, each with the race car it
// drives and who drives it. Least version of the competitors manager: what the module, the race
// cars and the vehicle world use of it today.
#include <cstdint>

#include "core/math/vector.h"
#include "racecar/car_controls.h"
#include "racecar/race_car_commands.h"

class NetworkMessage;

// The competitor kinds.
enum ECompetitorType : uint32_t
{
    kCompetitorLocalPlayer = 0,
    kCompetitorRemotePlayer = 1,
    kCompetitorAI = 2,
};

// Who drives a competitor's car.
enum ECompetitorController : int32_t
{
    kControllerNone = -1,
    kControllerHuman = 0,
    kControllerAI = 1,
    kControllerNetwork = 2,
};

// What a competitor does in the running challenge; the first member of every competitor.
struct ChallengeParticipant
{
    static constexpr int64_t kNoTime = INT64_MIN;
    // The time of its current part, kNoTime while it has none.
    int64_t partTime = kNoTime;
};

// The fields of a competitor record the vehicle world, the vehicle sounds and the race cars read:
// its kind, who drives it, the race car it drives (and the spawn request that brings it), the
// five reasons that lock its controls and the controls last received from its owning machine.
struct Competitor
{
    ChallengeParticipant participant;
    uint8_t active = 0;
    uint32_t competitorType = kCompetitorAI;
    int32_t controller = kControllerNone;
    int32_t index = -1;
    int32_t playerId = -1;
    int32_t grid = -1;
    int32_t raceCar = -1;
    uint8_t isCop = 0;
    // Competitors of one team are on the same side in collisions; kNoTeam is nobody's side.
    static constexpr uint8_t kNoTeam = 0xFF;
    uint8_t team = kNoTeam;
    // The AI record the AI module gave the competitor, -1 none.
    int32_t aiRecordId = -1;
    uint8_t controlLocks[5] = {};
    // Throttle, brake, handbrake, steering, nitrous amount; then the nitrous-on byte.
    float remoteControls[5] = {};
    uint8_t remoteNitrousOn = 0;
    RequestStatus carRequest{0, -1};

    // A fresh record in a slot, driven as its kind says (local by hand, remote from the network,
    // AI by its driver).
    void Construct(int32_t slot, ECompetitorType type, int32_t player, int32_t gridSlot, bool cop);
    // Binds the car a finished spawn request answered.
    void Update();
    // The car the competitor drives from now on.
    void SetCar(int32_t car) { raceCar = car; }
    // The controls for the competitor's car this step: from the local player's input, the AI
    // driver (none yet: all zero) or the last controls received; a control lock stops the car.
    void GatherControls(CarControls& controls) const;
};

class CompetitorsManager
{
public:
    static constexpr int32_t kCompetitors = 8;

    void Construct();
    // Takes the first free slot for a new competitor (a local one becomes the local competitor
    // and the camera's target); -1 when all eight are taken.
    int32_t AddCompetitor(ECompetitorType type, int32_t player, int32_t grid, bool isCop);
    // Frees the slot; the local and camera-target indices that named it go back to -1.
    void RemoveCompetitor(int32_t competitor);
    void Update();
    // The competitor messages (ids 13, 14 and 36); the least version only records them.
    void HandleMessage(NetworkMessage& message);
    void Release();
    // Asks the race cars for the competitor's car: a standing car with its engine on, streamed and
    // placed at once; the car is bound when the race cars answer. False when the slot is not an
    // active competitor or the race cars' inbox takes no command.
    bool SpawnCar(int32_t competitor, uint32_t vehicle, uint32_t variant, const KoMathVPU::Vector4& position,
                  const KoMathVPU::Vector4& direction);

    // Null for an index out of range.
    const Competitor* Get(int32_t competitor) const
    {
        return competitor >= 0 && competitor < kCompetitors ? &records[competitor] : nullptr;
    }
    Competitor* Get(int32_t competitor)
    {
        return competitor >= 0 && competitor < kCompetitors ? &records[competitor] : nullptr;
    }
    // The record when the slot holds an active competitor, else null.
    const Competitor* GetActive(int32_t competitor) const
    {
        const Competitor* c = Get(competitor);
        return c != nullptr && c->active != 0 ? c : nullptr;
    }
    // The active competitor that drives the race car, -1 none.
    int32_t FindCompetitorByRaceCar(int32_t car) const
    {
        for (int32_t i = 0; car >= 0 && i < kCompetitors; ++i)
            if (records[i].active != 0 && records[i].raceCar == car)
                return i;
        return -1;
    }
    int32_t GetCameraTargetIndex() const { return cameraTargetIndex; }

    Competitor records[kCompetitors];
    int32_t localIndex = -1;
    int32_t cameraTargetIndex = -1;
    int32_t activeCount = 0;
};
