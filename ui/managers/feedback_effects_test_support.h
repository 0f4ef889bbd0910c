/*
 * Lets tests run the feedback queue without a game behind it. Calls that change something append
 * to one list in the order they arrive, while queries answer mostly from public fields that a test
 * sets beforehand. Handles are predictable, with elements counting up from 40, so whole lines can
 * be matched afterwards. Some arguments are left out of the text and kept in fields instead, such
 * as the drive speed and the reset direction.
 */
#pragma once
// A stand-in for the game logic's side of the feedback messages: it records every effect as a
// line of text and plays the local car, the display element and the competitors.
#include <string>
#include <vector>

#include "ui/managers/feedback_message_presentation.h"

// Records every effect as a line of text, and plays the local car and the element.
struct FakeEffects final : UIFeedbackEffects
{
    std::vector<std::string> calls;
    bool elementReady = false;
    float intro = 0.0f;
    float outro = 0.0f;
    int32_t nextElement = 40;
    bool slotsFull = false;
    UIFeedbackLocalCar car;
    bool haveCar = true;
    bool boosting = false;
    bool inSet = false;
    bool routePoint = false;
    KoMathVPU::Vector4 route{0, 0, 1, 0};
    float takeLength = 0.0f;
    float leastSpeed = 0.0f;
    uint32_t currentPath = 0;
    // StartPathDisplay returns this and makes it current. A test that changes currentPath
    // afterwards plays another display taking over, and the queue then sends no end for its own.
    uint32_t nextPath = 7;
    std::vector<std::string> takeNames;
    std::vector<uint8_t> takeFlags;
    // The last drive request and reset.
    float driveSpeed = -1.0f;
    uint32_t nitrous = 0;
    float resetSpeed = -1.0f;
    int32_t gridIndexes[8] = {5, -1, 3, -1, -1, -1, -1, -1};
    int32_t localSlot = 0;
    // Slot 0, which is also the default localSlot, is the only one not ready.
    bool readySlots[8] = {false, true, true, true, true, true, true, true};
    bool inSkipArea = false;
    float lastSkipArea = 0.0f;
    KoMathVPU::Vector4 resetDirection{0, 0, 0, 0};

    void Add(const std::string& s) { calls.push_back(s); }
    // std::to_string prints six decimals, so 4.0 becomes "4.000000" and expected lines must spell
    // it that way.
    static std::string N(double v) { return std::to_string(v); }
    int32_t CreateElement(DovResource::THandle layout, uint32_t group) override
    {
        Add("create " + std::to_string(group) + (layout.GetData() != nullptr ? " layout" : " default"));
        // A refused creation is still recorded but uses up no handle, so the next success
        // continues the numbering without a gap.
        return slotsFull ? kNoElement : nextElement++;
    }
    void DestroyElement(int32_t e) override { Add("destroy " + std::to_string(e)); }
    void SetElementShown(int32_t e, uint8_t s) override { Add("shown " + std::to_string(e) + " " + std::to_string(s)); }
    void SetElementActive(int32_t e, uint8_t s) override { Add("active " + std::to_string(e) + " " + std::to_string(s)); }
    bool GetElementTiming(int32_t, float& i, float& o) override
    {
        // The times are written even when the answer is false, so a caller has to go by the return
        // value.
        i = intro;
        o = outro;
        return elementReady;
    }
    void AddHighlight(uint64_t id) override { Add("highlight+ " + std::to_string(id)); }
    void RemoveHighlight(uint64_t id) override { Add("highlight- " + std::to_string(id)); }
    void PostWorldSwitch(uint32_t c, uint32_t o, uint32_t h) override
    {
        Add("world " + std::to_string(c) + " " + std::to_string(o) + " " + std::to_string(h));
    }
    uint32_t RequestCameraOverlay(DovResource::THandle) override
    {
        Add("overlay");
        return 91;
    }
    void EndCameraOverlay(uint32_t r) override { Add("overlay end " + std::to_string(r)); }
    void PostTakeNames(const char* const* names, const uint8_t* flags, uint32_t count) override
    {
        Add("take names " + std::to_string(count));
        for (uint32_t i = 0; i < count; ++i)
        {
            // The names are copied into strings because the queue passes pointers into a buffer
            // local to UpdateCamera, which is gone once that returns.
            takeNames.push_back(names[i]);
            takeFlags.push_back(flags[i]);
        }
    }
    uint32_t SwitchToTakCamera(uint32_t take, int32_t competitor, uint8_t flag) override
    {
        Add("take " + std::to_string(take) + " " + std::to_string(competitor) + " " + std::to_string(flag));
        return 55;
    }
    void StopUsingTakCamera(uint32_t player, uint32_t request) override
    {
        Add("take stop " + std::to_string(player) + " " + std::to_string(request));
    }
    float GetTakeLength(uint32_t) override { return takeLength; }
    void PostCameraShot(uint64_t shot, uint8_t f0, uint8_t f1, const char* t0, const char* t1) override
    {
        Add("shot " + std::to_string(shot) + " " + std::to_string(f0) + " " + std::to_string(f1) + " " + t0 + " " + t1);
    }
    void PostCameraReset() override { Add("camera reset"); }
    uint32_t StartPathDisplay(uint64_t path, const KoMathVPU::Vector4& p, const KoMathVPU::Vector4&,
                              const uint32_t* slots, uint32_t mode, float value) override
    {
        // Only the x of the position and the second slot are recorded; the direction is not. An
        // example line is "path 9 x1.000000 s2 m1 v0.500000".
        Add("path " + std::to_string(path) + " x" + N(p.x) + " s" + std::to_string(slots[1]) + " m" +
            std::to_string(mode) + " v" + N(value));
        currentPath = nextPath;
        return nextPath;
    }
    // currentPath is left as it was, so CurrentPathDisplay still answers the ended id.
    void EndPathDisplay(uint32_t id) override { Add("path end " + std::to_string(id)); }
    uint32_t CurrentPathDisplay() override { return currentPath; }
    float GetPathDuration(uint32_t) override { return 4.0f; }
    bool GetLocalCar(UIFeedbackLocalCar& out) override
    {
        out = car;
        return haveCar;
    }
    float GetCompetitorsLeastSpeed() override { return leastSpeed; }
    void SetScriptedControl(int32_t c) override
    {
        Add("scripted " + std::to_string(c));
        // The next GetLocalCar reports the car as scripted, which is what makes HandBackCar send
        // its hand-back value.
        car.scripted = 1;
    }
    void SetHandBackValue(int32_t c, float v) override { Add("hand back " + std::to_string(c) + " " + N(v)); }
    void PushDriveRequest(int32_t c, uint32_t type, float speed, uint32_t mode) override
    {
        // The speed and mode stay out of the text, so a test compares them as numbers through
        // driveSpeed and nitrous.
        Add("drive " + std::to_string(c) + " " + std::to_string(type));
        driveSpeed = speed;
        nitrous = mode;
    }
    bool IsBoosting(int32_t) override { return boosting; }
    void ResetPursuitProximity(const KoMathVPU::Vector4&) override { Add("pursuit reset"); }
    bool IsVehicleInSet(int32_t) override { return inSet; }
    bool GetDriverRoutePoint(int32_t, KoMathVPU::Vector4& p) override
    {
        p = route;
        return routePoint;
    }
    void ResetAlongRoad(int32_t c, const KoMathVPU::Vector4&, const KoMathVPU::Vector4& d, float speed, float distance,
                        uint32_t a, uint32_t b) override
    {
        Add("road reset " + std::to_string(c) + " " + N(distance) + " " + std::to_string(a) + " " + std::to_string(b));
        resetSpeed = speed;
        resetDirection = d;
    }
    void PostResetCommand(const KoMathVPU::Vector4&, float value, float step, uint32_t flag) override
    {
        Add("reset command " + N(value) + " " + N(step) + " " + std::to_string(flag));
    }
    int32_t GetStartingGridIndex(int32_t competitor) override
    {
        // A competitor outside 0 to 7 gets -1, the same answer as one without a grid place, and
        // never reaches the array.
        return competitor >= 0 && competitor < 8 ? gridIndexes[competitor] : -1;
    }
    int32_t LocalCompetitorSlot() override { return localSlot; }
    bool CountsAsReadyToSkip(int32_t slot) override { return slot >= 0 && slot < 8 && readySlots[slot]; }
    bool IsInSkipArea(const KoMathVPU::Vector4&, const KoMathVPU::Vector4& area) override
    {
        lastSkipArea = area.x;
        return inSkipArea;
    }
    void SetRaceCarInvulnerable(int32_t car, uint8_t flag) override
    {
        // This line and the one from ExtendInvulnerability start with a number instead of a word,
        // for example "27 2 1" for car 2 and flag 1.
        Add("27 " + std::to_string(car) + " " + std::to_string(flag));
    }
    void ExtendInvulnerability(int32_t car, float s) override { Add("28 " + std::to_string(car) + " " + N(s)); }

    size_t Count(const std::string& s) const
    {
        size_t n = 0;
        // Whole lines are compared, so a prefix such as "destroy" alone matches nothing.
        for (const auto& c : calls)
            n += c == s ? 1 : 0;
        return n;
    }
    bool Has(const std::string& s) const { return Count(s) > 0; }
    int Index(const std::string& s) const
    {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == s)
                return int(i);
        // When checking order with two indexes, check that both lines exist as well: the -1 of an
        // absent line compares as earlier than any recorded one.
        return -1;
    }
};

