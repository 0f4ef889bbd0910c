#pragma once
// The car-select showroom's data in the test world: the screen's data record (its spawn trigger
// lists for either side and the presentation's repeat flag), the spawn triggers themselves, the
// cars the vehicle list names with their tiers and pictures, and the tier picture bundles
// (UI/IMAGES/CARSELECT/<side>TIER<n>.BNDL) that hold the selection, name and manufacturer
// pictures.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
// The data record's number (the game's default) and the names the showroom reads its fields by.
constexpr uint32_t kCarSelectDataNumber = 649109;
constexpr char kRacerSpawnField[] = "RacerSpawnTriggers";
constexpr char kCopSpawnField[] = "CopSpawnTriggers";
constexpr char kRepeatPresentationField[] = "RepeatPresentation";

// The presentation: four lists of the record, an idle and a car list for either side, each of
// references to sequence entries {the feedback sequence's id, the "Time" of day in hours}. Each
// sequence is a feedback message sequence of the car-select feedback group: one track of one
// message whose trigger is "Star", so the showroom places its camera while it plays.
constexpr char kRacerIdleSequencesField[] = "RacerIdleSequences";
constexpr char kRacerCarSequencesField[] = "RacerCarSequences";
constexpr char kCopIdleSequencesField[] = "CopIdleSequences";
constexpr char kCopCarSequencesField[] = "CopCarSequences";
constexpr char kSequenceIdField[] = "SequenceId";
constexpr char kSequenceTimeField[] = "Time";
constexpr char kPresentationTrigger[] = "Star";
constexpr uint32_t kCarSelectFeedbackGroup = 649160;
constexpr char kCarSelectFeedbackGroupBundle[] = "EN_US/FEEDBACKGROUPS/649160.BNDL";
struct PresentationSequence
{
    const char* list;
    uint32_t id;
    float hours;
    uint32_t messageId;
};
constexpr uint32_t kPresentationSequenceCount = 4;
constexpr PresentationSequence kPresentationSequences[kPresentationSequenceCount] = {
    {kRacerIdleSequencesField, 649161, 18.5f, 649171},
    {kRacerCarSequencesField, 649162, 21.0f, 649172},
    {kCopIdleSequencesField, 649163, 9.0f, 649173},
    {kCopCarSequencesField, 649164, 22.25f, 649174},
};
// The message shows for a second; the sequence ends after two.
constexpr float kPresentationMessageSeconds = 1.0f;
constexpr float kPresentationSequenceSeconds = 2.0f;

// The spawn triggers: boxes of kind 1 on the road west of the grid, each turned a quarter round
// y (the quaternion below), so the car stands facing +x.
constexpr uint8_t kSpawnTriggerKind = 1;
constexpr uint32_t kRacerSpawnTrigger = 50;
constexpr uint32_t kCopSpawnTrigger = 51;
constexpr float kRacerSpawn[3] = {-20.0f, 0.5f, 10.0f};
constexpr float kCopSpawn[3] = {-30.0f, 0.5f, 10.0f};
constexpr float kSpawnQuaternion[4] = {0.0f, 0.70710677f, 0.0f, 0.70710677f};
constexpr float kSpawnBoxSize[3] = {4.0f, 2.0f, 6.0f};

// A box trigger of the world's trigger data.
struct SpawnTriggerBox
{
    uint32_t id;
    uint8_t kind;
    float position[3];
    float quaternion[4];
    float size[3];
};
std::vector<SpawnTriggerBox> CarSelectSpawnTriggers();

// The cars of the vehicle list, sorted by id: the race car, the police car, a second racer of
// tier 1 and a racer of tier 2. Each has a selection picture and a name picture; the one
// manufacturer has a picture of its own.
struct ListedVehicle
{
    uint32_t id;
    uint8_t police;
    uint8_t selectable;
    int16_t tier;
    uint32_t image;
    uint32_t nameImage;
};
constexpr uint32_t kSecondRacerVehicleId = 2103;
constexpr uint32_t kTierTwoRacerVehicleId = 2104;
constexpr uint32_t kListedVehicleCount = 4;
constexpr ListedVehicle kListedVehicles[kListedVehicleCount] = {
    {2101, 0, 0, 1, 649201, 649202},
    {2102, 1, 0, 1, 649211, 649212},
    {kSecondRacerVehicleId, 0, 1, 1, 649221, 649222},
    {kTierTwoRacerVehicleId, 0, 1, 2, 649231, 649232},
};
constexpr uint32_t kManufacturerId = 3;
constexpr uint32_t kManufacturerImage = 649241;

// The picture records: 4 x 4 32-bit rasters, their texels in the disposable block.
constexpr uint32_t kPictureType = 0x1;
constexpr uint16_t kPictureSize = 4;
constexpr uint32_t kPictureFormat = 21;

// The data record's definition and the record, for the gameplay bundle.
std::vector<Resource> CarSelectDataResources();
// The presentation's entry definition and its four entries, for the gameplay bundle beside the
// record.
std::vector<Resource> CarSelectPresentationResources();
// The feedback group that holds the presentation sequences.
Bundle CarSelectFeedbackGroup();
// The tier picture bundles of every side and tier the vehicle list names.
std::vector<Bundle> BuildCarSelectDataSet();
bool WriteCarSelectData(const std::string& folder, std::string* error);
} // namespace WorldData
