#pragma once
// The car-select screen's list of vehicles, the vehicle and colour each competitor chose, and the
// showroom that puts the chosen car into the world. The game-logic module holds it by value and
// steps it from its update; what it needs of the modules around it comes through its link
// tables, which the module fills in (tests fill them with fakes). Main thread only.
#include <cstdint>
#include <vector>

#include "app/modules/module_command_header.h"
#include "core/math/vector.h"
#include "racecar/car_controls.h"

class VehicleListSet;
struct VehicleListEntry;
namespace DovBinding
{
class BindingManager;
}

// One entry of the list; bound as "CarSelectVehicle".
struct CarSelectVehicle
{
    uint32_t vehicleId = 0;
    int32_t unlockBounty = 0;
    uint8_t locked = 0;
    uint8_t giftCar = 0;
    uint8_t isNew = 0;
    uint8_t available = 0;
    float distanceDriven = 0.0f;

    bool IsLocked() const { return locked != 0 && giftCar == 0; }
    // Gift car or unlocked: the player may drive it.
    bool IsUsable() const { return giftCar != 0 || locked == 0; }

    // "CarSelectVehicle" and its getters; once per manager.
    static bool RegisterBindingType(DovBinding::BindingManager& manager);
};

// Negative when a sorts before b, positive when after, 0 when they are equal in order.
int32_t CompareCarSelectVehicles(const CarSelectVehicle& a, const CarSelectVehicle& b);

class CarSelectManager
{
public:
    static constexpr uint32_t kMaxEntries = 256;
    static constexpr uint32_t kCompetitors = 8;
    static constexpr uint32_t kDefaultDataNumber = 649109;
    static constexpr uint32_t kMaxEventVehicles = 64;
    static constexpr int32_t kModeIdle = 0;
    static constexpr int32_t kModeHidden = 1;
    static constexpr int32_t kModeShown = 2;
    // Loading-screen reason of the car-select screen.
    static constexpr uint32_t kLoadingReason = 15;
    static constexpr float kNoonSeconds = 43200.0f;
    static constexpr uint32_t kMaxColours = 20;
    static constexpr uint32_t kCarStatSelected = 0;
    static constexpr uint32_t kCarStatDistance = 2;
    // Request-list states as the lists report them.
    static constexpr uint32_t kRequestInProgress = 2;
    static constexpr uint32_t kRequestIdle = 3;
    static constexpr uint32_t kCreateDone = 3;
    static constexpr uint32_t kCameraModeScripted = 10;
    static constexpr uint32_t kSelectionTelemetryEvent = 22;

    // What the list and the selection need of game logic. Every entry may be null: a missing
    // vehicle list holds nothing, a missing query answers 0 or false, a missing sender sends nothing.
    struct Links
    {
        void* context = nullptr;
        const VehicleListSet* (*vehicleList)(void* context) = nullptr;
        bool (*isUnlocked)(void* context, uint32_t vehicle) = nullptr;
        int32_t (*unlockBounty)(void* context, uint32_t vehicle) = nullptr;
        bool (*hasUnlockEntries)(void* context, uint32_t vehicle) = nullptr;
        // The profile's "carStats" value of the vehicle: kCarStatSelected or kCarStatDistance.
        uint32_t (*carStat)(void* context, uint32_t vehicle, uint32_t column) = nullptr;
        int32_t (*localCompetitor)(void* context) = nullptr;
        bool (*isCopCompetitor)(void* context, int32_t competitor) = nullptr;
        bool (*isRemoteCompetitor)(void* context, int32_t competitor) = nullptr;
        // Player slot of a competitor (-1 none) and the competitor of a player slot (-1 none).
        int32_t (*playerOfCompetitor)(void* context, int32_t competitor) = nullptr;
        int32_t (*competitorOfPlayer)(void* context, uint32_t player) = nullptr;
        // The event's "PlayerVehicles" into out (at most max); the count written.
        uint32_t (*eventVehicles)(void* context, uint32_t eventId, uint32_t* out, uint32_t max) = nullptr;
        bool (*onlineTierIsCop)(void* context) = nullptr;
        // Message "SetSelectedCarSelectVehicle" to the players of the mask.
        bool (*sendSelection)(void* context, uint32_t vehicle, uint32_t colour, uint8_t recipients) = nullptr;
    };

    // What the showroom needs of the modules. A request's state is the list's number (2 in
    // progress, 3 idle, else finished); a missing link answers idle or false and posts nothing.
    struct ShowroomLinks
    {
        void* context = nullptr;
        // The data instance of a number (type 13): acquire, its state, and the number it holds.
        void (*acquireData)(void* context, uint32_t number) = nullptr;
        uint32_t (*dataState)(void* context) = nullptr;
        uint32_t (*dataNumber)(void* context) = nullptr;
        void (*releaseData)(void* context) = nullptr;
        // The presentation's repeat flag of the data.
        bool (*dataRepeats)(void* context) = nullptr;
        // The first spawn trigger of the side's list, kind 1: false when there is none.
        bool (*spawnTransform)(void* context, bool cop, KoMathVPU::Matrix44& out) = nullptr;
        bool (*triggersRunning)(void* context) = nullptr;
        void (*postWorldFocus)(void* context, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction) = nullptr;
        bool (*isStreamedIn)(void* context, const KoMathVPU::Vector4& position) = nullptr;
        bool (*isWorldReady)(void* context) = nullptr;
        // The tier bundle: load by name, unload, and their states.
        void (*loadBundle)(void* context, const char* name) = nullptr;
        uint32_t (*loadState)(void* context) = nullptr;
        void (*unloadBundle)(void* context, const char* name) = nullptr;
        uint32_t (*unloadState)(void* context) = nullptr;
        // The tier's pictures (type 1): a sorted table of numbers, and the acquire's state.
        void (*acquirePictures)(void* context, const uint32_t* numbers, uint32_t count) = nullptr;
        uint32_t (*picturesState)(void* context) = nullptr;
        void (*releasePictures)(void* context) = nullptr;
        // One picture per colour; 0 where a colour has none. Its state.
        void (*acquireColours)(void* context, const uint32_t* numbers, uint32_t count) = nullptr;
        uint32_t (*coloursState)(void* context) = nullptr;
        void (*resetColours)(void* context) = nullptr;
        // The race-car module: create (its answer, state 3 and the car taken, written back into the
        // reply), change vehicle, remove, set colour; what it knows of a car.
        void (*postCreate)(void* context, uint32_t vehicle, const KoMathVPU::Matrix44& transform,
                           RequestStatus* reply) = nullptr;
        void (*postChangeVehicle)(void* context, int32_t slot, uint32_t vehicle) = nullptr;
        void (*postRemove)(void* context, int32_t slot) = nullptr;
        void (*postColour)(void* context, int32_t slot, uint32_t colour) = nullptr;
        bool (*isCarLoaded)(void* context, int32_t slot) = nullptr;
        uint32_t (*carVehicle)(void* context, int32_t slot) = nullptr;
        uint32_t (*carColourCount)(void* context, int32_t slot) = nullptr;
        // The picture resource number of colour n (0 none) and the car's current colour id.
        uint32_t (*carColourPicture)(void* context, int32_t slot, uint32_t n) = nullptr;
        uint32_t (*carCurrentColour)(void* context, int32_t slot) = nullptr;
        // The loading-screen manager.
        void (*requestLoadingScreen)(void* context, uint32_t reason) = nullptr;
        bool (*loadingReasonSet)(void* context, uint32_t reason) = nullptr;
        void (*clearLoadingReason)(void* context, uint32_t reason) = nullptr;
        // The background sequence slot: its running sequence (0 none), clearing what is pending,
        // starting one at a transform, and a feedback trigger's state.
        uint32_t (*runningSequence)(void* context) = nullptr;
        void (*clearPendingSequence)(void* context) = nullptr;
        void (*startSequence)(void* context, uint32_t sequence, const KoMathVPU::Matrix44& at) = nullptr;
        bool (*isTriggerActive)(void* context, uint32_t triggerId) = nullptr;
        void (*setTimeOfDay)(void* context, float seconds) = nullptr;
        uint32_t (*cameraMode)(void* context) = nullptr;
        void (*postScriptedPlacement)(void* context, const char* cameraFunction, const char* spawnFunction,
                                      int32_t slot) = nullptr;
        // Telemetry event 22 with the side and the selected vehicle and colour.
        void (*sendSelectionTelemetry)(void* context, bool cop, uint32_t vehicle, uint32_t colour) = nullptr;
        // The cutscene manager drives the showroom car while it plays (its state 3).
        bool (*cutscenePlaying)(void* context) = nullptr;
        void (*driveCutsceneCar)(void* context, CarControls& controls) = nullptr;
    };

    // Inline, as the modules below game logic build the module's data in their tests.
    CarSelectManager() = default;

    Links links;
    ShowroomLinks showroom;

    // --- The list. ---
    void BuildFromEvent(uint32_t eventId, uint32_t dataNumber);
    void BuildFromTier(uint32_t tier, uint32_t dataNumber);
    void BuildFromList(const uint32_t* vehicles, uint32_t count, uint32_t dataNumber);
    void Reset();

    uint32_t GetEntryCount() const { return m_count; }
    const CarSelectVehicle* GetEntry(uint32_t i) const { return i < m_count ? &m_entries[i] : nullptr; }
    const CarSelectVehicle* FindEntry(uint32_t vehicle) const;
    bool IsCopSide() const { return m_copSide != 0; }
    uint32_t GetDataNumber() const { return m_dataNumber; }
    int32_t GetMode() const { return m_mode; }

    // --- The selection. ---
    void SetSelectedVehicle(uint32_t vehicle);
    void SetSelectedColour(uint32_t colour);
    uint32_t GetSelectedVehicleId() const;
    uint32_t GetSelectedColourId() const;
    uint32_t GetSelectedVehicleOf(int32_t competitor) const;
    uint32_t GetSelectedColourOf(int32_t competitor) const;
    uint32_t GetShownVehicle() const { return m_shownVehicle; }
    void ClearSelectionOf(int32_t competitor);
    void OnCompetitorJoined(int32_t competitor);
    // A "SetSelectedCarSelectVehicle" from a player slot: true when it was acted on (a message
    // whose player has a competitor). Only vehicles of the list's vehicle list are taken; a
    // colour the vehicle cannot be known to have is kept as sent, 0 meaning its first.
    bool OnSelectionMessage(uint32_t player, uint32_t vehicle, uint32_t colour);

    // --- The showroom. ---
    void Show(bool withLoadingScreen);
    void Hide(bool withLoadingScreen);
    void SetShowing(bool showing);
    void SetPresentation(uint32_t sequence, float timeOfDay);
    void SetShownVehicle(uint32_t vehicle) { m_shownVehicle = vehicle; }
    void SetPreload(bool preload) { m_preload = preload ? 1 : 0; }
    bool IsPreloadSet() const { return m_preload != 0; }
    bool IsPresentationDone() const;
    bool IsIdle() const { return m_cameraState == 0 && m_loadingState == 0; }
    bool IsReleased() const { return (m_preload != 0 || m_cameraState == 0) && m_loadingState == 0; }
    // The showroom car's race-car slot once it is active and loaded, else -1.
    int32_t GetShowroomCar() const;
    uint32_t GetCameraState() const { return m_cameraState; }
    uint32_t GetLoadingState() const { return m_loadingState; }
    uint16_t GetLoadedTier() const { return m_loadedTier; }
    bool IsPresentationStarted() const { return m_presentationStarted != 0; }
    const KoMathVPU::Matrix44& GetSpawnTransform() const { return m_spawn; }
    float GetTimeOfDay() const { return m_timeOfDay; }
    // The tier picture table: sorted numbers, each once.
    uint32_t GetTierPictureCount() const { return uint32_t(m_pictures.size()); }
    uint32_t GetTierPictureNumber(uint32_t i) const { return i < m_pictures.size() ? m_pictures[i] : 0; }
    bool HasTierPicture(uint32_t number) const;
    // The tier bundle's file name, e.g. "UI\IMAGES\CARSELECT\RACERTIER3.BNDL".
    static void TierBundleName(bool cop, uint32_t tier, char* out, uint32_t size);
    // The race cars fill a car's controls through this while the screen shows.
    void DriveShowroomCar(CarControls& controls);
    void Update();

private:
    void StartBuild(bool cop);
    void FinishBuild(bool fromEvent);
    void ChooseDefault();
    bool Append(uint32_t vehicle, bool available);
    bool Contains(uint32_t vehicle) const { return FindEntry(vehicle) != nullptr; }
    bool AnyUsableAvailable() const;
    void Sort();
    void SendSelection(uint8_t recipients) const;
    const VehicleListSet* Vehicles() const;
    const VehicleListEntry* VehicleRecord(uint32_t vehicle) const;
    uint16_t TierOf(uint32_t vehicle) const;
    int32_t Local() const;

    void StepCamera();
    void StepCameraTearDown();
    void StepLoading();
    void StepTearDown();
    void StepPresentation();
    void ClearLoadingReason();
    void LoadTierBundle();
    void UnloadTierBundle();
    void GatherTierPictures();
    bool AddTierPicture(uint32_t number);
    void ReleaseTierPictures();
    void ResetColours();
    void ForgetCar();
    bool TakeCreatedSlot();

    CarSelectVehicle m_entries[kMaxEntries];
    uint32_t m_count = 0;
    uint32_t m_selectedVehicle[kCompetitors] = {};
    uint32_t m_selectedColour[kCompetitors] = {};
    uint32_t m_shownVehicle = 0;
    uint8_t m_copSide = 0;
    uint32_t m_dataNumber = kDefaultDataNumber;
    int32_t m_mode = kModeIdle;

    uint8_t m_preload = 0;
    uint32_t m_cameraState = 0;
    uint32_t m_loadingState = 0;
    int32_t m_slot = -1;
    RequestStatus m_create;
    uint16_t m_loadedTier = 0;
    uint32_t m_presentationSequence = 0;
    float m_timeOfDay = kNoonSeconds;
    uint8_t m_showing = 0;
    uint8_t m_presentationStarted = 0;
    uint8_t m_colourRequests = 0;
    KoMathVPU::Matrix44 m_spawn = {};
    // The tier picture table, sorted, grown to 1.5 times the needed count when full.
    std::vector<uint32_t> m_pictures;
    char m_loadedBundle[64] = {};

public:
    CarSelectManager(const CarSelectManager&) = delete;
    CarSelectManager& operator=(const CarSelectManager&) = delete;
};
