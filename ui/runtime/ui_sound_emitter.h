#pragma once
// One UI sound request carried from "requested" through its resource loads to "playing": an
// entity of kind 10 whose id is the emitter handle the posters hold.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"
#include "ui/runtime/ui_element.h"

class UISoundEmitter : public UIEntity
{
public:
    enum State : uint32_t
    {
        Free = 0,
        Requested = 1,
        LoadingSound = 2,
        LoadingSpeechLine = 3,
        WaitingForVoice = 4,
        CancelRequested = 5,
        CancelWhileWaiting = 6,
        Playing = 7,
        Cued = 8,
    };
    static constexpr uint32_t kNoVoice = 0x7fffffff;
    static constexpr int32_t kNoGroup = 7;
    static constexpr uint32_t kDefaultSpeechType = 6;
    // Flag bits.
    static constexpr uint8_t kPlayCompanion = 1;
    static constexpr uint8_t kModulateSpeech = 2;
    static constexpr uint8_t kCue = 4;
    static constexpr uint8_t kAlternateLine = 8;

    // The id, then a reset.
    void SetEntityId(uint32_t id) override;
    // Free, every field at its reset value.
    void Reset();
    bool IsUsed() const { return state != Free; }
    bool HoldsStreamBuffer() const { return streamData != nullptr && streamSize != 0; }

    KoMathVPU::Vector4 position = {};
    uint32_t state = Free;
    DovResource::THandle sound;
    DovResource::THandle bank;
    uint64_t soundId = 0;
    uint32_t voice = kNoVoice;
    int32_t group = kNoGroup;
    float level = 1.0f;
    uint32_t speechType = kDefaultSpeechType;
    uint32_t speechLine = 0;
    uint32_t speechLineInfo = 0;
    float modulationPhase = 0.0f;
    float modulationDepth = 0.0f;
    DovResource::THandle speechBank;
    int32_t priority = 0;
    int32_t variant = -1;
    uint32_t retried = 0;
    uint32_t streamRecord = 0;
    uint8_t* streamData = nullptr;
    uint32_t streamSize = 0;
    uint8_t flags = kPlayCompanion;
};
