#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "effects/effect_emitter_table.h"

// Three tyre-smoke layers of one wheel.
struct WheelSmokeLayers
{
    // Updates each layer's emitter has been alive (0 free), its effect's identity (0 none).
    uint32_t ages[3] = {};
    uint32_t effectKeys[3] = {};
    EffectEmitterHandle emitters[3] = {kEffectHandleNone, kEffectHandleNone, kEffectHandleNone};
};

// What the renderer, the lamps and the effects take from a race car besides its pose.
struct RaceCarRenderState
{
    static constexpr uint32_t kNoSkidMark = 4095;
    static constexpr float kNoFlicker = 6.0f;

    // Lamp condition bits.
    static constexpr uint32_t kLampHeadlights = 0xC1;
    static constexpr uint32_t kLampMainBeam = 0x10;
    static constexpr uint32_t kLampSiren = 0x08;
    static constexpr uint32_t kLampIdleSlow = 0x40000;
    static constexpr uint32_t kLampControlByte = 0x200;
    static constexpr uint32_t kLampControlValue = 0x100;
    static constexpr uint32_t kLampEmp = 0x80C7;
    static constexpr uint32_t kLampEmpFlicker = 0x8000;
    static constexpr uint32_t kLampNoDirection = 0x04;
    static constexpr uint32_t kLampControlTrigger = 0x02;
    static constexpr uint32_t kLampPulse = 0x4000;

    KoMathVPU::Vector4 localRefreshPosition = {};
    KoMathVPU::Vector4 surfaceTint = {};
    EffectEmitterHandle wheelEmitters[4] = {kEffectHandleNone, kEffectHandleNone, kEffectHandleNone,
                                            kEffectHandleNone};
    EffectEmitterHandle sparkEmitters[4] = {kEffectHandleNone, kEffectHandleNone, kEffectHandleNone,
                                            kEffectHandleNone};
    EffectEmitterHandle spareEmitter = kEffectHandleNone;
    EffectEmitterHandle disabledSmokeEmitter = kEffectHandleNone;
    uint32_t skidMarks[4] = {kNoSkidMark, kNoSkidMark, kNoSkidMark, kNoSkidMark};
    WheelSmokeLayers wheelSmoke[4];
    int32_t sparkEffectKeys[4] = {-1, -1, -1, -1};
    uint32_t sparkAges[4] = {};
    float sparkTimer = 0.0f;
    uint32_t lampFlags = 0;
    float lampIntensity = 1.0f;
    float flickerTime = kNoFlicker;
    // The flicker's rate factor, in [0.9, 1.1), set when the car is activated.
    float variation = 1.0f;
    float lampHoldTime = 0.0f;
    uint8_t pulseCount = 0;
};
