#include "gamelogic/car_select_showroom_links.h"

#include <algorithm>

#include "app/modules/module_directory.h"
#include "camera/camera_entity_module.h"
#include "core/text/crc.h"
#include "core/time/date_time.h"
#include "gamelogic/challenge_manager.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/modes/game_modes.h"
#include "gamelogic/module_commands.h"
#include "network/network_module.h"
#include "network/telemetry_event.h"
#include "resource/vastrel_definition.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_record_reader.h"
#include "world/trigger_data.h"
#include "world/trigger_module.h"

namespace
{
UIMessageSequenceInstance* BackgroundSlot(void* context)
{
    UIManagers* ui = static_cast<GameLogicModuleData*>(context)->uiManagers;
    return ui != nullptr ? &ui->sequences.slots[kShowroomSequenceSlot] : nullptr;
}

CarSelectShowroomRequests& Requests(void* context)
{
    return static_cast<GameLogicModuleData*>(context)->showroomRequests;
}

const TriggerModule* Triggers()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Trigger);
    return handle != nullptr ? handle->Module<TriggerModule>() : nullptr;
}

// The data record, while the request handed one back that has its definition.
const VastrelInstance* DataRecord(const CarSelectShowroomRequests& r)
{
    if (r.data.GetBytes() < sizeof(VastrelInstance))
        return nullptr;
    const auto* record = reinterpret_cast<const VastrelInstance*>(r.data.GetData());
    return record->GetDefinition() != nullptr ? record : nullptr;
}

// The field names the test world's data gives the spawn lists and the repeat flag.
constexpr char kRacerSpawnField[] = "RacerSpawnTriggers";
constexpr char kCopSpawnField[] = "CopSpawnTriggers";
constexpr char kRepeatField[] = "RepeatPresentation";
// The presentation lists by side and kind ([cop][car]); each entry a reference to a record with
// the sequence's id and its time of day in hours.
constexpr const char* kSequenceLists[2][2] = {{"RacerIdleSequences", "RacerCarSequences"},
                                              {"CopIdleSequences", "CopCarSequences"}};
constexpr char kSequenceIdField[] = "SequenceId";
constexpr char kSequenceTimeField[] = "Time";
// The side's lists name the spawn by its trigger of the spawn kind, and the camera's and the idle
// places beside it by their triggers of two further kinds.
constexpr uint8_t kSpawnTriggerKind = 1;
constexpr uint8_t kCameraTriggerKind = 3;
constexpr uint8_t kIdleTriggerKind = 14;

// The first trigger of the side's list, of that kind: its box rotation and position.
bool SideTriggerTransform(void* c, bool cop, uint8_t kind, KoMathVPU::Matrix44& out)
{
    const VastrelInstance* record = DataRecord(Requests(c));
    const TriggerModule* triggers = Triggers();
    if (record == nullptr || triggers == nullptr)
        return false;
    const char* field = cop ? kCopSpawnField : kRacerSpawnField;
    if (record->GetElementCount(StringCrc32(field)) == 0)
        return false;
    uint16_t index = 0xFFFF;
    triggers->FindTrigger(&index, record->GetWordElement(field, 0), kind);
    const TriggerShape* trigger = index != 0xFFFF ? triggers->GetTrigger(index) : nullptr;
    if (trigger == nullptr)
        return false;
    trigger->GetOrientation(&out);
    return true;
}

// A request list's state as the showroom reads it: 2 in progress, 3 idle, else finished.
uint32_t StateOf(int32_t state)
{
    return uint32_t(state);
}
} // namespace

uint32_t CarSelectShowroomRequests::DataNumber() const
{
    return data.IsNull() || (data.entry->id.high & ResourceId::NumberedTag) == 0 ? 0u : data.entry->id.low;
}

const uint8_t* CarSelectShowroomRequests::TierPicture(uint32_t number) const
{
    const auto at = std::lower_bound(pictureNumbers.begin(), pictureNumbers.end(), number);
    if (number == 0 || at == pictureNumbers.end() || *at != number)
        return nullptr;
    const size_t i = size_t(at - pictureNumbers.begin());
    return i < pictures.size() ? pictures[i].GetData() : nullptr;
}

const uint8_t* CarSelectShowroomRequests::ColourPicture(uint32_t n) const
{
    return n < colourCount && colourNumbers[n] != 0 ? colours[n].GetData() : nullptr;
}

void LinkShowroomSequences(GameLogicModuleData& module)
{
    CarSelectManager::ShowroomLinks& s = module.carSelect.showroom;
    s.context = &module;
    s.triggersRunning = [](void*) {
        const TriggerModule* triggers = Triggers();
        return triggers != nullptr && triggers->IsRunning();
    };
    // The id of the sequence the slot is asked to play, 0 when none: a start that waits for the
    // slot's next update already counts, so the showroom does not start it twice.
    s.runningSequence = [](void* c) -> uint32_t {
        const UIMessageSequenceInstance* slot = BackgroundSlot(c);
        const uint8_t* definition = slot != nullptr ? slot->requested.GetData() : nullptr;
        return definition != nullptr ? UIRecord::U32(definition, UISequenceDefinition::kId) : 0u;
    };
    // The pending sequence reference and its companion word cleared: the slot stops at its next
    // update.
    s.clearPendingSequence = [](void* c) {
        if (UIMessageSequenceInstance* slot = BackgroundSlot(c))
            slot->requested = DovResource::THandle{};
    };
    // Placed at the spawn transform: its position row and its forward row; played with time, for
    // the local player's competitor.
    s.startSequence = [](void* c, uint32_t sequence, const KoMathVPU::Matrix44& at) {
        UIMessageSequenceInstance* slot = BackgroundSlot(c);
        if (slot == nullptr)
            return;
        const int32_t local = static_cast<GameLogicModuleData*>(c)->competitors.localIndex;
        slot->Start(sequence, nullptr, 0, local, 0, 1, &at.rows[3], &at.rows[2], nullptr);
    };
    s.isTriggerActive = [](void* c, uint32_t trigger) {
        const UIManagers* ui = static_cast<GameLogicModuleData*>(c)->uiManagers;
        return ui != nullptr && ui->sequences.IsTriggerActive(trigger);
    };
}

void LinkShowroomResources(GameLogicModuleData& module)
{
    CarSelectManager::ShowroomLinks& s = module.carSelect.showroom;
    s.context = &module;

    s.acquireData = [](void* c, uint32_t number) {
        CarSelectShowroomRequests& r = Requests(c);
        r.dataRequest.ResetAndAddByNumber(number, CarSelectShowroomRequests::kDataTable, &r.data, 0, 0);
        r.dataRequest.Submit();
    };
    s.dataState = [](void* c) { return StateOf(Requests(c).dataRequest.state); };
    s.dataNumber = [](void* c) { return Requests(c).DataNumber(); };
    s.releaseData = [](void* c) { Requests(c).data = DovResource::THandle{}; };
    s.dataRepeats = [](void* c) {
        const VastrelInstance* record = DataRecord(Requests(c));
        return record != nullptr && record->GetByteElement(kRepeatField, 0) != 0;
    };
    s.spawnTransform = [](void* c, bool cop, KoMathVPU::Matrix44& out)
    { return SideTriggerTransform(c, cop, kSpawnTriggerKind, out); };

    s.loadBundle = [](void* c, const char* name) {
        CarSelectShowroomRequests& r = Requests(c);
        r.tierLoad.ResetAndAddBundle(name, CarSelectShowroomRequests::kPictureTable, &r.tierLoadCompletion, 0);
        r.tierLoad.Submit();
    };
    s.loadState = [](void* c) { return StateOf(Requests(c).tierLoad.state); };
    s.unloadBundle = [](void* c, const char* name) {
        CarSelectShowroomRequests& r = Requests(c);
        r.tierUnload.ResetAndAddBundle(name, CarSelectShowroomRequests::kPictureTable, &r.tierUnloadCompletion);
        r.tierUnload.Submit();
    };
    s.unloadState = [](void* c) { return StateOf(Requests(c).tierUnload.state); };

    // The handles are sized before the request names them, so none moves while it is answered.
    s.acquirePictures = [](void* c, const uint32_t* numbers, uint32_t count) {
        CarSelectShowroomRequests& r = Requests(c);
        r.pictureNumbers.assign(numbers, numbers + count);
        r.pictures.assign(count, DovResource::THandle{});
        r.pictureRequest.Reset();
        for (uint32_t i = 0; i < count; ++i)
            r.pictureRequest.AddResourceByNumber(numbers[i], CarSelectShowroomRequests::kPictureTable, &r.pictures[i],
                                                 0, 0);
        r.pictureRequest.Submit();
    };
    s.picturesState = [](void* c) { return StateOf(Requests(c).pictureRequest.state); };
    s.releasePictures = [](void* c) {
        CarSelectShowroomRequests& r = Requests(c);
        r.pictureRequest.Reset();
        r.pictureNumbers.clear();
        r.pictures.clear();
    };

    s.acquireColours = [](void* c, const uint32_t* numbers, uint32_t count) {
        CarSelectShowroomRequests& r = Requests(c);
        r.colourRequest.Reset();
        r.colourCount = std::min(count, CarSelectShowroomRequests::kColours);
        for (uint32_t n = 0; n < CarSelectShowroomRequests::kColours; ++n)
        {
            r.colourNumbers[n] = n < r.colourCount ? numbers[n] : 0;
            r.colours[n] = DovResource::THandle{};
            if (r.colourNumbers[n] != 0)
                r.colourRequest.AddResourceByNumber(r.colourNumbers[n], CarSelectShowroomRequests::kPictureTable,
                                                    &r.colours[n], 0, 0);
        }
        r.colourRequest.Submit();
    };
    s.coloursState = [](void* c) { return StateOf(Requests(c).colourRequest.state); };
    s.resetColours = [](void* c) {
        CarSelectShowroomRequests& r = Requests(c);
        r.colourRequest.Reset();
        r.colourCount = 0;
        for (uint32_t n = 0; n < CarSelectShowroomRequests::kColours; ++n)
        {
            r.colourNumbers[n] = 0;
            r.colours[n] = DovResource::THandle{};
        }
    };
}

void LinkShowroomCamera(GameLogicModuleData& module)
{
    CarSelectManager::ShowroomLinks& s = module.carSelect.showroom;
    s.context = &module;
    // The player camera's current behaviour as the camera module publishes it; none (all bits
    // set) without a module or a behaviour.
    s.cameraMode = [](void*) -> uint32_t {
        const auto* camera =
            static_cast<const CameraEntityModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
        const int32_t behaviour = camera != nullptr ? camera->GetCurrentBehaviourIndex() : -1;
        return behaviour >= 0 ? uint32_t(behaviour) : kNoCameraBehaviour;
    };
    s.postScriptedPlacement = [](void*, const char* cameraFunction, const char* spawnFunction, int32_t slot) {
        CameraCommands::SetBoundCamera(cameraFunction, spawnFunction, uint32_t(slot));
    };
    s.sendSelectionTelemetry = [](void* c, bool cop, uint32_t vehicle, uint32_t colour) {
        const GameLogicModuleData& owner = *static_cast<GameLogicModuleData*>(c);
        ModuleDirectory& directory = GetModuleDirectory();
        const auto* network = static_cast<const NetworkModuleState*>(directory.GetInboxSlot(InboxSlot::NetworkHandle));
        TelemetryEvent event = TelemetryEvent::Create(CarSelectManager::kSelectionTelemetryEvent, network);
        event.AddStringParameter("vhsl", cop ? "cop" : "racer");
        event.AddStringParameter("posn", "0.0.0");
        // The first mode object, the challenge mode, holds an event while its challenge runs.
        const ChallengeGameMode* challenge = owner.modes.challengeMode;
        if (challenge == nullptr || challenge->challengeManager == nullptr ||
            !challenge->challengeManager->IsChallengeRunning())
            event.AddIntParameter("evid", 0);
        event.AddIntParameter("vhid", int32_t(vehicle));
        event.AddIntParameter("vhco", int32_t(colour));
        event.Send(network, static_cast<NetworkModuleInput*>(directory.GetInboxSlot(InboxSlot::NetworkInput)));
    };
}

void LinkCarSelectSequences(GameLogicModuleData& module, DovViewModels::CarSelectViewModel::Links& links)
{
    links.context = &module;
    // The entries of the side's list in order; an entry whose reference names no record with a
    // definition is passed over.
    links.sequences = [](void* c, bool car, bool cop, DovViewModels::CarSelectViewModel::Sequence* out,
                         uint32_t max) -> uint32_t {
        const VastrelInstance* record = DataRecord(Requests(c));
        if (record == nullptr || out == nullptr)
            return 0;
        const char* list = kSequenceLists[cop ? 1 : 0][car ? 1 : 0];
        const uint32_t count = record->GetElementCount(StringCrc32(list));
        uint32_t written = 0;
        for (uint32_t i = 0; i < count && written < max; ++i)
        {
            const VastrelInstance* entry = record->GetReferenceField(list, i).container.Get();
            if (entry == nullptr || entry->GetDefinition() == nullptr)
                continue;
            DovViewModels::CarSelectViewModel::Sequence& s = out[written++];
            s.id = entry->GetWordElement(kSequenceIdField, 0);
            s.hours = 0.0f;
            entry->CopyFieldElement(kSequenceTimeField, 0, &s.hours, sizeof s.hours);
        }
        return written;
    };
    // The camera's (0) and the idle (1) places beside the spawn, on the side the screen shows.
    links.companionTransform = [](void* c, uint32_t which, KoMathVPU::Matrix44& out)
    {
        if (which > 1)
            return false;
        const bool cop = static_cast<GameLogicModuleData*>(c)->carSelect.IsCopSide();
        return SideTriggerTransform(c, cop, which == 0 ? kCameraTriggerKind : kIdleTriggerKind, out);
    };
    // The presentation's random ring is reseeded from the clock when the screen is built.
    links.systemTime = [](void*)
    {
        DateTime now;
        now.SetToNow();
        return now.GetFileTime();
    };
}

void LinkCarSelectPictures(GameLogicModuleData& module, DovViewModels::CarSelectViewModel::Links& links)
{
    links.context = &module;
    links.tierPicture = [](void* c, uint32_t number) -> const void* { return Requests(c).TierPicture(number); };
    links.colourPicture = [](void* c, uint32_t n) -> const void* { return Requests(c).ColourPicture(n); };
}
