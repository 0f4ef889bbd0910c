#pragma once
// What the feedback messages do in the game beyond their texts, as the UI managers block asks it
// of game logic: the display element (a layout of the block's layout manager), the highlight list, world switches, the camera overlay, the authored camera takes
// and the camera reset, the local player's car taken over and handed back, the AI drive request,
// the route point and the road reset, a path display (a cutscene of the cutscene manager), nitrous, the competitors' grid and the race cars'
// invulnerability. The block holds this through its effects interface; it is built with the block
// in the module's bytes. Main thread only.
#include <cstdint>

#include "ui/managers/feedback_message_presentation.h"
#include "ui/viewmodels/managers/cutscene_manager.h"

class GameLogicModule;
class UILayoutManager;

class GameLogicFeedbackEffects final : public UIFeedbackEffects
{
public:
    // The highlight list the render step reads: at most three ids, one per low word.
    static constexpr uint32_t kHighlights = 3;
    // One display element per layout slot of the block's layout manager.
    static constexpr uint32_t kElementSlots = 70;

    explicit GameLogicFeedbackEffects(void* gameLogic) : m_module(static_cast<GameLogicModule*>(gameLogic)) {}

    int32_t CreateElement(DovResource::THandle layout, uint32_t group) override;
    void DestroyElement(int32_t element) override;
    void SetElementShown(int32_t element, uint8_t shown) override;
    void SetElementActive(int32_t element, uint8_t state) override;
    bool GetElementTiming(int32_t element, float& intro, float& outro) override;

    void AddHighlight(uint64_t id) override;
    void RemoveHighlight(uint64_t id) override;
    void PostWorldSwitch(uint32_t command, uint32_t object, uint32_t nameHash) override;
    uint32_t RequestCameraOverlay(DovResource::THandle definition) override;
    void EndCameraOverlay(uint32_t request) override;
    void PostTakeNames(const char* const* names, const uint8_t* flags, uint32_t count) override;
    uint32_t SwitchToTakCamera(uint32_t take, int32_t competitor, uint8_t flag) override;
    void StopUsingTakCamera(uint32_t player, uint32_t request) override;
    float GetTakeLength(uint32_t take) override;
    void PostCameraShot(uint64_t shot, uint8_t flag0, uint8_t flag1, const char* take0, const char* take1) override;
    void PostCameraReset() override;

    uint32_t StartPathDisplay(uint64_t path, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction,
                              const uint32_t* slots, uint32_t mode, float value) override;
    void EndPathDisplay(uint32_t id) override;
    uint32_t CurrentPathDisplay() override;
    float GetPathDuration(uint32_t id) override;

    bool GetLocalCar(UIFeedbackLocalCar& car) override;
    float GetCompetitorsLeastSpeed() override;
    void SetScriptedControl(int32_t competitor) override;
    void SetHandBackValue(int32_t competitor, float value) override;
    void PushDriveRequest(int32_t competitor, uint32_t type, float speed, uint32_t nitrousMode) override;
    bool IsBoosting(int32_t competitor) override;
    void ResetPursuitProximity(const KoMathVPU::Vector4& position) override;
    bool IsVehicleInSet(int32_t carIndex) override;
    bool GetDriverRoutePoint(int32_t competitor, KoMathVPU::Vector4& point) override;
    void ResetAlongRoad(int32_t competitor, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction,
                        float speed, float distance, uint32_t flagsA, uint32_t flagsB) override;
    void PostResetCommand(const KoMathVPU::Vector4& position, float value, float step, uint32_t flag) override;
    int32_t GetStartingGridIndex(int32_t competitor) override;
    int32_t LocalCompetitorSlot() override;
    bool CountsAsReadyToSkip(int32_t slot) override;
    bool IsInSkipArea(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& area) override;
    void SetRaceCarInvulnerable(int32_t carIndex, uint8_t flag) override;
    void ExtendInvulnerability(int32_t carIndex, float seconds) override;

    // The highlight list as {low word, high word} pairs, in the order they were added.
    uint32_t HighlightCount() const { return m_highlightCount; }
    uint64_t HighlightAt(uint32_t index) const { return index < m_highlightCount ? m_highlights[index] : 0; }

private:
    UILayoutManager* Layouts() const;
    bool IsElementSlot(int32_t element) const;

    GameLogicModule* m_module;
    // The path displays: each start reads its scene into the next of two records, so that a scene
    // asked for while another plays is a new request the manager tells apart; the id of the last
    // one started (0 none).
    DovViewModels::CutsceneScene m_pathScenes[2];
    uint32_t m_pathDisplay = 0;
    DovResource::THandle m_elementLayouts[kElementSlots] = {};
    uint64_t m_highlights[kHighlights] = {};
    uint32_t m_highlightCount = 0;
};
