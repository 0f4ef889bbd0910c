#include "gamelogic/ui_feedback_effects.h"

#include <cstring>

#include "camera/camera_entity_module.h"
#include "gamelogic/ai_drive_request.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/game_logic_module.h"
#include "app/modules/module_directory.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/roads/road_world.h"
#include "racecar/race_car_commands.h"
#include "resource/loader/resource_manager.h"
#include "resource/world_payload_types.h"
#include "vehicle/vehicle_world_module.h"
#include "ui/managers/ui_layout_manager.h"
#include "ui/managers/ui_managers.h"
#include "world/world_commands.h"
#include "world/world_module.h"

static_assert(GameLogicFeedbackEffects::kElementSlots == UILayoutManager::kSlots);

namespace
{
constexpr uint64_t kLowWord = 0xffffffffull;

bool IsCarIndex(int32_t car)
{
    return car >= 0 && car < CompetitorsManager::kCompetitors;
}
} // namespace

// The display element is a layout instance of the message's layout, made by the block's layout
// manager in the slot it takes; the layout's handle is kept here, by slot, while it lives. A
// message without a layout of its own gets no element: no default message layout is known.
int32_t GameLogicFeedbackEffects::CreateElement(DovResource::THandle layout, uint32_t group)
{
    UILayoutManager* layouts = Layouts();
    if (layouts == nullptr || layout.GetData() == nullptr)
        return kNoElement;
    uint32_t slot = 0;
    while (slot < UILayoutManager::kSlots && layouts->GetLayoutAt(slot) != nullptr)
        ++slot;
    if (slot == UILayoutManager::kSlots)
        return kNoElement;
    m_elementLayouts[slot] = layout;
    LayoutInstanceParams params;
    layouts->BuildParamsFromDefinition(&m_elementLayouts[slot], UILayouts::kDirectDefinitionId, params);
    params.orderIndex = group;
    const uint32_t created = layouts->CreateLayout(params);
    if (created != slot)
    {
        m_elementLayouts[slot] = DovResource::THandle();
        if (created != UILayoutManager::kNone)
            layouts->UnloadLayoutAt(created);
        return kNoElement;
    }
    return int32_t(slot);
}

void GameLogicFeedbackEffects::DestroyElement(int32_t element)
{
    UILayoutManager* layouts = Layouts();
    if (layouts == nullptr || !IsElementSlot(element))
        return;
    layouts->UnloadLayoutAt(uint32_t(element));
    m_elementLayouts[element] = DovResource::THandle();
}

void GameLogicFeedbackEffects::SetElementShown(int32_t element, uint8_t shown)
{
    if (UILayoutManager* layouts = Layouts(); layouts != nullptr && IsElementSlot(element))
        layouts->SetLayoutVisibleFlag(uint32_t(element), shown);
}

// State 1 activates the element's layout, 2 deactivates it.
void GameLogicFeedbackEffects::SetElementActive(int32_t element, uint8_t state)
{
    if (UILayoutManager* layouts = Layouts(); layouts != nullptr && IsElementSlot(element))
        layouts->SetLayoutVisibleAt(uint32_t(element), state == 1 ? 1 : 0);
}

// Once the layout is built: its intro and outro are the latest ends of its first and third
// animation lists.
bool GameLogicFeedbackEffects::GetElementTiming(int32_t element, float& intro, float& outro)
{
    intro = outro = 0.0f;
    UILayoutManager* layouts = Layouts();
    const LayoutInstance* layout =
        layouts != nullptr && IsElementSlot(element) ? layouts->GetLayoutAt(uint32_t(element)) : nullptr;
    if (layout == nullptr || !layout->IsBuilt())
        return false;
    intro = float(double(layout->latestEnds[0]) / 1000000.0);
    outro = float(double(layout->latestEnds[1]) / 1000000.0);
    return true;
}

UILayoutManager* GameLogicFeedbackEffects::Layouts() const
{
    return m_module != nullptr && m_module->uiManagers != nullptr ? &m_module->uiManagers->layouts : nullptr;
}

// An element this object made, whose layout still stands in its slot.
bool GameLogicFeedbackEffects::IsElementSlot(int32_t element) const
{
    return element >= 0 && element < int32_t(UILayoutManager::kSlots) &&
           m_elementLayouts[element].GetData() != nullptr;
}

// Adding keeps one id per low word; a full list takes no more.
void GameLogicFeedbackEffects::AddHighlight(uint64_t id)
{
    for (uint32_t i = 0; i < m_highlightCount; ++i)
        if ((m_highlights[i] & kLowWord) == (id & kLowWord))
            return;
    if (m_highlightCount < kHighlights)
        m_highlights[m_highlightCount++] = id;
}

void GameLogicFeedbackEffects::RemoveHighlight(uint64_t id)
{
    for (uint32_t i = 0; i < m_highlightCount; ++i)
        if ((m_highlights[i] & kLowWord) == (id & kLowWord))
        {
            for (uint32_t j = i + 1; j < m_highlightCount; ++j)
                m_highlights[j - 1] = m_highlights[j];
            m_highlights[--m_highlightCount] = 0;
            return;
        }
}

// Only the world's two switch commands go out.
void GameLogicFeedbackEffects::PostWorldSwitch(uint32_t command, uint32_t object, uint32_t nameHash)
{
    if (command == kWorldActivateComponents || command == kWorldDeactivateComponents)
        WorldCommands::SetMessageProp(object, nameHash, command == kWorldActivateComponents);
}

// The overlay is the camera's message sequence of the definition; it shares the request numbers of
// the takes, and only the latest request ends it.
uint32_t GameLogicFeedbackEffects::RequestCameraOverlay(DovResource::THandle definition)
{
    return m_module != nullptr ? uint32_t(m_module->cameraCommands.StartMessageCamera(definition)) : 0;
}

void GameLogicFeedbackEffects::EndCameraOverlay(uint32_t request)
{
    if (m_module != nullptr)
        m_module->cameraCommands.EndMessageCamera(int32_t(request));
}

// The take-name command for player 0: each name cut to 47 characters, with its flag.
void GameLogicFeedbackEffects::PostTakeNames(const char* const* names, const uint8_t* flags, uint32_t count)
{
    CameraTakeListCommand c{};
    c.header = ModuleCommandHeader(kCameraTakeList);
    c.player = 0;
    const uint32_t n = count < UIMessageDefinition::kTakeNameCount ? count : UIMessageDefinition::kTakeNameCount;
    for (uint32_t i = 0; i < n; ++i)
    {
        const char* name = names[i] != nullptr ? names[i] : "";
        const size_t length = strnlen(name, UIMessageDefinition::kTakeNameLength);
        std::memcpy(c.entries[i].data, name, length);
        c.entries[i].flag = flags != nullptr ? flags[i] : 0;
    }
    c.count = int32_t(n);
    CameraCommands::PostPrebuilt(c);
}

uint32_t GameLogicFeedbackEffects::SwitchToTakCamera(uint32_t take, int32_t competitor, uint8_t flag)
{
    if (m_module == nullptr)
        return 0;
    return uint32_t(m_module->cameraCommands.SwitchToTakCamera(0, take, uint32_t(competitor), 0, flag));
}

void GameLogicFeedbackEffects::StopUsingTakCamera(uint32_t player, uint32_t request)
{
    if (m_module != nullptr)
        m_module->cameraCommands.StopUsingTakCamera(player, int32_t(request));
}

// The authored take's length in the camera module's loaded camera list.
float GameLogicFeedbackEffects::GetTakeLength(uint32_t take)
{
    return CameraInterface::GetTakeDuration(take);
}

// The shot is the camera data the camera's bound behaviour plays (the 64 bits of its handle), the
// two take names its position and target paths; the reset that ends it returns the camera.
void GameLogicFeedbackEffects::PostCameraShot(uint64_t shot, uint8_t flag0, uint8_t flag1, const char* take0,
                                              const char* take1)
{
    static_assert(sizeof(DovResource::THandle) == sizeof shot);
    DovResource::THandle data;
    std::memcpy(static_cast<void*>(&data), &shot, sizeof shot);
    CameraCommands::Command5(data, take0, take1, flag0, flag1);
}

void GameLogicFeedbackEffects::PostCameraReset()
{
    CameraCommands::Command6();
}

// A path display is a cutscene: the path's handle names the scene's data, the position and
// direction place it, the slot values order its cast and the value is the scene time it starts
// from. Its id counts up from 1; 0 when the handle names no readable scene.
uint32_t GameLogicFeedbackEffects::StartPathDisplay(uint64_t path, const KoMathVPU::Vector4& position,
                                                    const KoMathVPU::Vector4& direction, const uint32_t* slots,
                                                    uint32_t mode, float value)
{
    if (m_module == nullptr)
        return 0;
    DovResource::THandle scene;
    // The entry is the low word, the offset the high one.
    scene.entry.SetRaw(uint32_t(path));
    scene.offset = uint32_t(path >> 32);
    // Only a loaded cutscene's data is read as one.
    if (scene.IsNull() || ResourceTypeOf(scene.entry.Get()) != CutsceneDataTypeId)
        return 0;
    const uint32_t id = m_pathDisplay + 1 != 0 ? m_pathDisplay + 1 : 1;
    DovViewModels::CutsceneScene& record = m_pathScenes[id % 2];
    if (!DovViewModels::ReadLoadedCutsceneScene(scene, record))
        return 0;
    m_pathDisplay = id;
    m_module->cutscenes.PlayCutscene(&record, position, direction, slots, mode != 0, value);
    return id;
}

// Only the path display the manager still plays is ended.
void GameLogicFeedbackEffects::EndPathDisplay(uint32_t id)
{
    if (m_module != nullptr && id != 0 && id == CurrentPathDisplay())
        m_module->cutscenes.StopCutscene();
}

uint32_t GameLogicFeedbackEffects::CurrentPathDisplay()
{
    if (m_module == nullptr || m_pathDisplay == 0)
        return 0;
    return m_module->cutscenes.Requested() == &m_pathScenes[m_pathDisplay % 2] ? m_pathDisplay : 0;
}

float GameLogicFeedbackEffects::GetPathDuration(uint32_t id)
{
    return id != 0 && id == m_pathDisplay ? m_pathScenes[id % 2].duration : 0.0f;
}

// The local competitor and its race car.
bool GameLogicFeedbackEffects::GetLocalCar(UIFeedbackLocalCar& car)
{
    car = UIFeedbackLocalCar();
    const Competitor* c = m_module != nullptr ? m_module->competitors.GetLocalCompetitor() : nullptr;
    if (c == nullptr)
        return false;
    car.competitor = m_module->competitors.localIndex;
    car.carIndex = IsCarIndex(c->car) ? c->car : -1;
    car.active = c->active;
    car.hasAIDriver = c->aiDriver != -1 ? 1 : 0;
    car.scripted = c->controller == kControllerAI ? 1 : 0;
    if (car.carIndex != -1)
    {
        const CompetitorServices::CarState state = CompetitorServices::ReadCar(car.carIndex);
        car.physical = state.physical;
        car.eliminated = state.wrecked;
        car.speed = state.speed;
        car.position = state.position;
        car.direction = state.direction;
    }
    return true;
}

// No least speed is kept for a taken-over car: the stored speed stands.
float GameLogicFeedbackEffects::GetCompetitorsLeastSpeed()
{
    return 0.0f;
}

// Scripted control is the competitor driven by an AI driver in the default drive mode.
void GameLogicFeedbackEffects::SetScriptedControl(int32_t competitor)
{
    Competitor* c = m_module != nullptr ? m_module->competitors.GetActive(competitor) : nullptr;
    if (c != nullptr && c->controller != kControllerAI)
        c->SetController(kControllerAI, Competitor::kDefaultDriveMode, nullptr);
}

// The competitor keeps no hand-back value: handing back returns a scripted competitor to its
// player, whatever the value.
void GameLogicFeedbackEffects::SetHandBackValue(int32_t competitor, float)
{
    Competitor* c = m_module != nullptr ? m_module->competitors.GetActive(competitor) : nullptr;
    if (c != nullptr && c->controller == kControllerAI)
        c->SetController(kControllerHuman, Competitor::kDefaultDriveMode, nullptr);
}

// The competitor's AI driver drives at the speed (metres per second) in the nitrous mode.
void GameLogicFeedbackEffects::PushDriveRequest(int32_t competitor, uint32_t type, float speed, uint32_t nitrousMode)
{
    const Competitor* c = m_module != nullptr ? m_module->competitors.GetActive(competitor) : nullptr;
    if (c == nullptr || c->aiDriver == -1)
        return;
    AIDriveRequest request = DefaultAIDriveRequest();
    request.first = speed;
    request.words[2] = nitrousMode;
    AICommands::PushDriveRequest(&request, uint32_t(c->aiDriver), type);
}

bool GameLogicFeedbackEffects::IsBoosting(int32_t competitor)
{
    return m_module != nullptr && m_module->nitrous.IsBoosting(competitor);
}

void GameLogicFeedbackEffects::ResetPursuitProximity(const KoMathVPU::Vector4&) {}

bool GameLogicFeedbackEffects::IsVehicleInSet(int32_t carIndex)
{
    const VehicleWorldModule* world = FindModule<VehicleWorldModule>(HandleSlot::VehicleWorld);
    return world != nullptr && world->IsVehicleInSet(carIndex);
}

// The competitor's AI route point, through the road code's AI link.
bool GameLogicFeedbackEffects::GetDriverRoutePoint(int32_t competitor, KoMathVPU::Vector4& point)
{
    const Competitor* c = m_module != nullptr ? m_module->competitors.GetActive(competitor) : nullptr;
    const RoadWorld::Links& links = RoadWorld::GetLinks();
    return c != nullptr && c->aiRecordId != -1 && links.driverRoutePoint != nullptr &&
           links.driverRoutePoint(c->aiRecordId, point);
}

// Through the module's road resets: the first flags word is the traffic option, the second the
// reset's flags.
void GameLogicFeedbackEffects::ResetAlongRoad(int32_t competitor, const KoMathVPU::Vector4& position,
                                              const KoMathVPU::Vector4& direction, float speed, float distance,
                                              uint32_t flagsA, uint32_t flagsB)
{
    if (m_module != nullptr && m_module->competitors.GetActive(competitor) != nullptr)
        m_module->roadResets.ResetAlongRoad(competitor, position, direction, speed, distance, flagsA != 0, flagsB);
}

void GameLogicFeedbackEffects::PostResetCommand(const KoMathVPU::Vector4&, float, float, uint32_t) {}

int32_t GameLogicFeedbackEffects::GetStartingGridIndex(int32_t competitor)
{
    const Competitor* c = m_module != nullptr ? m_module->competitors.GetActive(competitor) : nullptr;
    return c != nullptr ? c->grid : -1;
}

int32_t GameLogicFeedbackEffects::LocalCompetitorSlot()
{
    return m_module != nullptr ? m_module->competitors.localIndex : -1;
}

// A slot without an active competitor, or with an AI driver, never holds a skip back.
bool GameLogicFeedbackEffects::CountsAsReadyToSkip(int32_t slot)
{
    return m_module == nullptr || m_module->competitors.GetActive(slot) == nullptr ||
           m_module->competitors.IsAI(slot);
}

// Whether the world about the position, as far as the area value reaches, is streamed in.
bool GameLogicFeedbackEffects::IsInSkipArea(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& area)
{
    return WorldStreamingInterface::IsPositionStreamedIn(position, area);
}

void GameLogicFeedbackEffects::SetRaceCarInvulnerable(int32_t carIndex, uint8_t flag)
{
    if (IsCarIndex(carIndex))
        RaceCarCommands::SetRaceCarInvulnerable(uint32_t(carIndex), flag);
}

void GameLogicFeedbackEffects::ExtendInvulnerability(int32_t carIndex, float seconds)
{
    if (!IsCarIndex(carIndex))
        return;
    RaceCarCommands::ExtendInvulnerabilityCommand c{};
    c.head = {RaceCarCommands::kExtendInvulnerability, 0};
    c.seconds = seconds;
    c.car = carIndex;
    GameLogicPost::Post(InboxSlot::RaceCar, c, true);
}
