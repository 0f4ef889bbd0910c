// The reporter's line-of-sight probes: the rays and blocked tests it posts into the scene's query
// lists, the results it reads back one frame later, the gamer tag and damage bar flags they
// decide, and the new cop's introduction.
#include <cmath>
#include <cstring>

#include "collision/volumes/scene_queries.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/hud/hud_world.h"
#include "gamelogic/hud/pursuit_reporter.h"
#include "gamelogic/pursuit/feedback_sequences.h"
#include "animation/runtime/geometry.h"
#include "ui/managers/ui_message_manager.h"

namespace
{
using KoMathVPU::Vector4;

// Bounds the subject taken from a result tag before it indexes a per-competitor array, and bounds
// the slot loops below.
constexpr int32_t kProbeSlots = 8;
// The scene's query kinds the probes use: a ray reporting every hit, and a blocked test.
constexpr uint32_t kRayAllHits = 14;
constexpr uint32_t kBlockedTest = 2;
constexpr uint32_t kProbeFilter = 0xFF;
constexpr uint16_t kNoIgnoredObject = 0xFFFF;
// A hit the eye sees through carries bit 3 in its flag byte.
constexpr uint32_t kSeeThrough = 0x08;

// The difference gets w = 0, which makes it a direction; Length and Dot ignore w altogether.
Vector4 Sub(const Vector4& a, const Vector4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
float Length(const Vector4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Null for an inactive competitor and for one without a car, so a caller that gets a pointer can
// read the car at once.
const Competitor* ActiveWithCar(const GameLogicModuleData* module, int32_t c)
{
    const Competitor* r = module->competitors.GetActive(c);
    return r != nullptr && r->car != -1 ? r : nullptr;
}

CompetitorServices::CarState Car(const Competitor* c)
{
    return c != nullptr && c->car != -1 ? CompetitorServices::ReadCar(c->car) : CompetitorServices::CarState{};
}

// False when there is no query buffer or the list hands back no request. Any type other than
// kRayAllHits goes to the blocked-test list. The buffer is marked busy around the append, so no
// early return may be added between SetBusy and ClearBusy.
bool PostSegment(uint32_t type, uint32_t tag, const Vector4& start, const Vector4& end)
{
    VX::Scene::SceneQueryBuffer* queries = HudWorld::SceneQueries();
    if (queries == nullptr)
        return false;
    VX::Scene::SetBusy(&queries->state);
    VX::Scene::SegmentRequest* posted =
        type == kRayAllHits
            ? VX::Scene::SceneQueryList::AddSegment(queries->segmentContacts, tag, kProbeFilter, 0, start, end,
                                                    kNoIgnoredObject, 0)
            : VX::Scene::SceneQueryList::AddSegment(queries->segmentBlocked, tag, kProbeFilter, 0, start, end,
                                                    kNoIgnoredObject, 0);
    VX::Scene::ClearBusy(&queries->state);
    return posted != nullptr;
}
} // namespace

// The owner starts at bit 16, the purpose fills bits 8 to 15 and the subject the low byte: purpose
// 2 with subject 5 gives 0x0205 in the low half. ProcessVisibilityResults takes the same fields
// apart to route each answer.
uint32_t PursuitReporter::ProbeTag(uint32_t purpose, uint32_t subject)
{
    return kProbeOwner << 16 | (purpose & 0xFFu) << 8 | (subject & 0xFFu);
}

// Posts a blocked test from the camera to the point. The return value only says whether the
// request was taken; the answer arrives later through ProcessVisibilityResults. Both ends are
// raised by the same amount, so the segment keeps its slope.
bool PursuitReporter::PostVisibilityProbe(uint32_t tag, const KoMathVPU::Vector4& point)
{
    Vector4 camera{};
    if (!HudWorld::CameraPosition(camera))
        return false;
    const Vector4 start{camera.x, camera.y + kProbeLift, camera.z, camera.w};
    const Vector4 end{point.x, point.y + kProbeLift, point.z, point.w};
    // The caller's owner byte is replaced, because a result carrying any other owner would be
    // skipped when it is read back. The remaining tag bits pass through unchanged.
    return PostSegment(kBlockedTest, (tag & ~(0xFFu << 16)) | kProbeOwner << 16, start, end);
}

// Contact lists settle a competitor's visible flag, and clear blocked tests move an introduction
// to state 3. A blocked line changes nothing here: the waiting state falls back in its own update.
void PursuitReporter::ProcessVisibilityResults()
{
    ManagerCallLog::Record("Reporter", "ProcessVisibilityResults");
    const VX::Scene::SceneOutput* output = HudWorld::SceneResults();
    if (output == nullptr)
        return;
    const auto& stream = output->results;
    for (int32_t at = stream.First(); at >= 0; at = stream.Next(at))
    {
        const uint32_t kind = stream.Kind(at);
        const uint32_t size = stream.Size(at);
        const uint8_t* p = stream.Payload(at);
        uint32_t tag = 0;
        // The tag takes bytes 0 to 3 and byte 4 is read further down, so shorter records are
        // passed over before anything is copied.
        if (size < 8)
            continue;
        std::memcpy(&tag, p, 4);
        if ((tag >> 16 & 0xFFu) != kProbeOwner)
            continue;
        const uint32_t purpose = tag >> 8 & 0xFFu;
        const uint32_t subject = tag & 0xFFu;
        if (kind == VX::Scene::kResultContacts && purpose == kProbeGamerTag && subject < uint32_t(kProbeSlots))
        {
            uint32_t n = 0;
            if (size < 16)
                continue;
            std::memcpy(&n, p + 4, 4);
            // Never past the bytes the record holds.
            if (n > (size - 16) / sizeof(VX::Scene::ResultContact))
                continue;
            // A ray without contacts counts as seen, while a single contact lacking the
            // see-through bit is enough to hide the competitor, whatever the other contacts say.
            bool seen = true;
            for (uint32_t i = 0; i < n; ++i)
            {
                VX::Scene::ResultContact c;
                std::memcpy(&c, p + 16 + i * sizeof c, sizeof c);
                if ((c.word & kSeeThrough) == 0)
                    seen = false;
            }
            visible[subject] = seen ? 1 : 0;
        }
        else if (kind == VX::Scene::kResultBlocked && p[4] == 0)
        {
            // The line is clear here. A new cop's answer counts only while its slot is still in
            // state 2; one that arrives after the slot fell back to 1 is dropped.
            if (purpose == kProbeNewCop && subject < uint32_t(kProbeSlots) && newCopState[subject] == 2)
                newCopState[subject] = 3;
            else if (purpose == kProbeWeaponIntro && subject == weaponIntroType)
                weaponIntroState = 3;
            else if (purpose == kProbeWeaponHit)
                weaponHitState = 3;
            else if (purpose == kProbeJammedStrip)
                jammedStripState = 3;
        }
    }
}

// Deals with one slot per call, so at most one ray is posted each time. A competitor's visible
// flag keeps its last value until its next turn settles it directly or its ray is answered.
void PursuitReporter::ProbeNextCompetitorVisibility()
{
    // The cursor runs from 0 to 7, then rests at -1 for one call that probes nothing, and starts
    // again at 0, so a full round takes nine calls.
    probeCursor = probeCursor + 1 >= kProbeSlots ? -1 : probeCursor + 1;
    const int32_t c = probeCursor;
    const Competitor* competitor = c >= 0 ? ActiveWithCar(module, c) : nullptr;
    if (competitor == nullptr)
        return;
    const uint32_t mode = HudWorld::CameraMode();
    const bool inCar = mode == kInCarModeA || mode == kInCarModeB;
    Vector4 eye{};
    HudWorld::CameraPosition(eye);
    const Competitor* local = ActiveWithCar(module, module->competitors.localIndex);
    // In the in-car modes the ray starts ahead of the local car's origin along its forward row.
    // Without a local car the camera position read above stays in use.
    if (inCar && local != nullptr)
    {
        const KoMathVPU::Matrix44 m = Car(local).transform;
        eye = {m.rows[3].x + kInCarEyeAhead * m.rows[2].x, m.rows[3].y + kInCarEyeAhead * m.rows[2].y,
               m.rows[3].z + kInCarEyeAhead * m.rows[2].z, 1.0f};
    }
    const Vector4 target = Car(competitor).position;
    const Vector4 v = Sub(target, eye);
    Vector4 forward{};
    // A negative dot product means the target lies behind the camera, so no ray is needed: forward
    // (0, 0, 1) with v (3, 0, -4) gives -4. The in-car modes skip this test.
    if (!inCar && HudWorld::CameraForward(forward) && Dot(v, forward) < 0.0f)
    {
        visible[c] = 0;
        return;
    }
    if (Length(v) > kGamerTagFarthest)
    {
        visible[c] = 0;
        return;
    }
    const Vector4 raised{target.x, target.y + kRayLift, target.z, target.w};
    const Vector4 back = Sub(raised, eye);
    const float length = Length(back);
    Vector4 end = raised;
    // The ray stops kRayPullBack short of the raised point, measured along its own direction. The
    // length test keeps an eye exactly on that point from causing a division by zero.
    if (length > 0.0f)
        end = {raised.x - back.x / length * kRayPullBack, raised.y - back.y / length * kRayPullBack,
               raised.z - back.z / length * kRayPullBack, raised.w};
    PostSegment(kRayAllHits, ProbeTag(kProbeGamerTag, uint32_t(c)), eye, end);
}

// The flag from the ray may be several calls old, so it is only one of the conditions; distance,
// participation and status are all read afresh.
bool PursuitReporter::IsGamerTagVisible(int32_t i) const
{
    const Competitor* c = module->competitors.GetActive(i);
    if (!playerList.IsEnabledAt(i) || c == nullptr)
        return false;
    if (module->challenges.IsChallengeRunning() && !module->challenges.IsCompetitorParticipating(i))
        return false;
    const CompetitorServices::CarState car = Car(c);
    // The competitor the camera follows gets no tag of its own.
    if (car.active == 0 || i == module->competitors.GetCameraTargetIndex())
        return false;
    Vector4 camera{};
    if (visible[i] == 0 || !HudWorld::CameraPosition(camera))
        return false;
    // Measured from the camera itself, even in the in-car modes, where the probe used a different
    // eye point.
    const float d = Length(Sub(car.position, camera));
    if (d < kGamerTagNearest || d > kGamerTagFarthest)
        return false;
    const PlayerStatusManager* status = module->modes.playerStatusManager;
    if (status != nullptr && status->IsHidden(i))
        return false;
    return !c->IsBeingBustedOrWrecked();
}

// While the camera follows the local competitor, a bar needs a gamer tag and an opponent from the
// other side. When it follows someone else, both of those conditions are waived.
bool PursuitReporter::IsDamageBarVisible(int32_t i) const
{
    const int32_t local = module->competitors.localIndex;
    const bool watchingLocal = local != -1 && module->competitors.GetCameraTargetIndex() == local;
    if (watchingLocal && shouldShowGamerTag[i] == 0)
        return false;
    const Competitor* c = module->competitors.GetActive(i);
    if (c == nullptr || c->IsBeingBustedOrWrecked())
        return false;
    // Equal flags mean the same side, so a cop sees no bar on another cop and a racer none on
    // another racer.
    if (watchingLocal && module->competitors.IsCop(i) == module->competitors.IsCop(local))
        return false;
    const PlayerStatusManager* status = module->modes.playerStatusManager;
    return !(status != nullptr && status->IsEliminated(i));
}

void PursuitReporter::UpdateGamerTagFlags()
{
    for (int32_t i = 0; i < kProbeSlots; ++i)
    {
        // The tag flag has to be written first, because IsDamageBarVisible reads it; in the other
        // order the bar would follow the tag of the previous call.
        shouldShowGamerTag[i] = IsGamerTagVisible(i) ? 1 : 0;
        shouldShowDamageBar[i] = IsDamageBarVisible(i) ? 1 : 0;
    }
}

// ---- The new cop ---------------------------------------------------------------------------

bool PursuitReporter::IsSequenceRunning() const { return FeedbackSequences::IsMainRunning(module); }

// Messages waiting in the Hud queue are dropped when a sequence starts. A missing manager or queue
// skips only the clearing, not the sequence.
void PursuitReporter::StartSequence(uint32_t sequence)
{
    FeedbackSequences::StartOnMain(module, sequence);
    UIMessageManager* messages = GetUIMessageManager(module->uiManagers);
    if (UIMessageQueue* hud = messages != nullptr ? messages->FindQueue("Hud") : nullptr)
        hud->Clear();
}

// State 0 is the one UpdateNewCopIntro passes over, and index -1 stands for no cop. As the index
// is cleared here, the next update sees no previous cop and plays no closing speech for it.
void PursuitReporter::ResetNewCopIntro()
{
    for (uint32_t& s : newCopState)
        s = 0;
    newCopIndex = -1;
    hasSeenAnyCop = 0;
    newCopPositionTransform = newCopLookAtTransform = HudWorld::IdentityRotation();
}

// Steps each slot through its states: 1 waits for a cop, 2 has a probe out, 3 has a clear line, 4
// is in the sequence and 0 is idle. Probe answers have to be processed between two calls, because
// a slot still in state 2 falls back to 1 here. The index and both transforms are rebuilt from
// scratch every time.
void PursuitReporter::UpdateNewCopIntro()
{
    const int32_t previous = newCopIndex;
    newCopIndex = -1;
    newCopPositionTransform = newCopLookAtTransform = HudWorld::IdentityRotation();
    const int32_t l = module->competitors.localIndex;
    const Competitor* local = module->competitors.GetActive(l);
    if (local != nullptr && local->isCop == 0)
    {
        const Vector4 localCar = Car(local).position;
        Vector4 sum{};
        int32_t count = 0;
        const float dl = module->raceTracker.GetDistanceToTarget(l);
        // A local competitor with no distance to a target counts as early, so the proximity limit
        // applies only where there is a target.
        const bool early = dl == GameMode::kNoDistance || module->raceTracker.GetTargetProximity(l) <= kNewCopLatest;
        for (int32_t i = 0; i < kProbeSlots; ++i)
        {
            switch (newCopState[i])
            {
            case 1:
            {
                // Once it is too late the request is dropped for good, not kept waiting.
                if (!early)
                {
                    newCopState[i] = 0;
                    break;
                }
                const Competitor* cop = ActiveWithCar(module, i);
                // One waiting slot is taken up per call: after an earlier slot has claimed
                // newCopIndex, later ones stay in state 1 for a following call.
                if (cop == nullptr || newCopIndex != -1 || !module->competitors.IsCop(i))
                    break;
                const Vector4 at = Car(cop).position;
                const float d = Length(Sub(at, localCar));
                newCopDistance = {d, d, d, d};
                newCopIndex = i;
                // The cop claims the index and has its distance refreshed even out of range; only
                // the probe depends on being near.
                if (d < kNewCopProbeRange)
                {
                    PostVisibilityProbe(ProbeTag(kProbeNewCop, uint32_t(i)), at);
                    // The state advances even if the post failed. With no answer the slot drops
                    // back to 1 on the next call and tries again on the one after.
                    newCopState[i] = 2;
                }
                break;
            }
            case 2:
                // A clear answer would have made this 3, so the line was blocked or no answer
                // came. While that lasts, a slot alternates between 1 and 2 and probes on every
                // second call.
                newCopState[i] = 1;
                break;
            case 3:
                if (IsSequenceRunning())
                {
                    // If the running sequence is the new-cop one, this cop joins it, gets its
                    // chase order at once and is finished. Any other sequence sends the slot back
                    // to 1.
                    const bool ours = FeedbackSequences::MainSequenceId(module) == kNewCopSequence;
                    if (ours)
                        OrderIntroCopChase(i);
                    newCopState[i] = ours ? 0 : 1;
                }
                else
                {
                    StartSequence(kNewCopSequence);
                    newCopState[i] = 4;
                    newCopIndex = i;
                }
                break;
            case 4:
                // The chase is ordered only after the sequence has ended, so the cop is not sent
                // off while it is being shown.
                if (!IsSequenceRunning())
                {
                    OrderIntroCopChase(i);
                    newCopState[i] = 0;
                }
                else
                {
                    const Vector4 at = Car(module->competitors.GetActive(i)).position;
                    sum = {sum.x + at.x, sum.y + at.y, sum.z + at.z, 0.0f};
                    ++count;
                    newCopIndex = i;
                }
                break;
            default:
                break;
            }
        }
        // With no cop in state 4 this avoids a division by zero and leaves both transforms at
        // identity. Two cops at x = 10 and x = 20 place the position transform at x = 15.
        if (count > 0)
        {
            const Vector4 mean{sum.x / float(count), sum.y / float(count), sum.z / float(count), 1.0f};
            newCopPositionTransform.rows[3] = mean;
            AnimationRuntime::Matrix44LookAt(newCopLookAtTransform, mean, localCar, Vector4{0.0f, 1.0f, 0.0f, 0.0f});
        }
    }
    if (newCopIndex != -1)
        hasSeenAnyCop = 1;
    // The speech is given the previous index because newCopIndex is already -1 at this point.
    if (previous != -1 && newCopIndex == -1)
        module->speechEvents.PlaySpeech(kNewCopOverSpeech, previous, -1, 0);
}

void PursuitReporter::GetNewCopDistance(KoMathVPU::Vector4& out) const { out = newCopDistance; }

// Does nothing for an inactive cop, one without an AI driver, or one that HudWorld::IntroCopChases
// turns down. The request names the local competitor and keeps the defaults otherwise.
void PursuitReporter::OrderIntroCopChase(int32_t cop)
{
    const Competitor* c = module->competitors.GetActive(cop);
    if (c == nullptr || c->aiDriver == -1 || !HudWorld::IntroCopChases(module, cop))
        return;
    AIDriveRequest request = DefaultAIDriveRequest();
    request.index = module->competitors.localIndex;
    AICommands::PushDriveRequest(&request, uint32_t(c->aiDriver), kChaseDriveRequest);
}

// ---- The jammed spike strip ------------------------------------------------------------------

void PursuitReporter::StartJammedSpikeStripIntro(int32_t weapon)
{
    // A call during a running introduction is ignored, so the first weapon is kept until the state
    // returns to 0. Online games never start one.
    if (jammedStripState != 0 || HudWorld::IsOnlineGame())
        return;
    jammedStripState = 1;
    jammedStripWeapon = weapon;
    jammedSpikeStripTransform = jammedSpikeStripLookAtTransform = HudWorld::IdentityRotation();
}

// Only the success of the lookup matters; the matrix it fills is thrown away.
bool PursuitReporter::IsJammedSpikeStripAlive() const
{
    KoMathVPU::Matrix44 unused;
    return HudWorld::WeaponDisplayTransform(module, jammedStripWeapon, unused);
}

// On failure both transforms keep their last values, so a strip that disappears does not make them
// jump.
bool PursuitReporter::RefreshJammedSpikeStripTransforms()
{
    KoMathVPU::Matrix44 display;
    if (!HudWorld::WeaponDisplayTransform(module, jammedStripWeapon, display))
        return false;
    const Competitor* local = module->competitors.GetActive(module->competitors.localIndex);
    jammedSpikeStripTransform = display;
    AnimationRuntime::Matrix44LookAt(jammedSpikeStripLookAtTransform, display.rows[3], Car(local).position,
                                     Vector4{0.0f, 1.0f, 0.0f, 0.0f});
    return true;
}

// Follows the same state numbers as the new cop, but for a single strip, and a clear probe answer
// has to arrive between two calls to bring it to 3.
void PursuitReporter::UpdateJammedSpikeStripIntro()
{
    const Competitor* local = module->competitors.GetActive(module->competitors.localIndex);
    switch (jammedStripState)
    {
    case 1:
    {
        KoMathVPU::Matrix44 display;
        if (!HudWorld::WeaponDisplayTransform(module, jammedStripWeapon, display))
        {
            // A weapon without a display transform ends the introduction, and clearing the state
            // lets another strip start one.
            jammedStripState = 0;
            jammedStripWeapon = -1;
        }
        else if (local != nullptr && Length(Sub(display.rows[3], Car(local).position)) < kJammedStripRange)
        {
            PostVisibilityProbe(ProbeTag(kProbeJammedStrip, 0), display.rows[3]);
            jammedStripState = 2;
            RefreshJammedSpikeStripTransforms();
        }
        break;
    }
    case 2:
        // No clear answer came since the last call, so the range test and the probe are repeated
        // on the next one.
        jammedStripState = 1;
        break;
    case 3:
        // Unlike a new cop, a strip that finds any sequence running is given up, not tried again.
        if (IsSequenceRunning())
            jammedStripState = 0;
        else
        {
            StartSequence(kJammedStripSequence);
            jammedStripState = 4;
        }
        break;
    case 4:
        // The transforms are rebuilt on each call while the sequence runs, so they keep up with
        // the strip and the local car.
        if (IsSequenceRunning())
            RefreshJammedSpikeStripTransforms();
        else
            jammedStripState = 0;
        break;
    default:
        break;
    }
}
