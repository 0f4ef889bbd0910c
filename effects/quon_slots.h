#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The layouts of the global parameter slots the render interface writes. Their sizes are the
// parameter types' sizes; pointers are widened to 8 bytes within them.

struct QuonSimInterfaceSlot
{
    KoMathVPU::Matrix44 camera;
    KoMathVPU::Vector4 environment;
    KoMathVPU::Vector4 wind;
    float delta;
    float timeOfDay;
    float lightSwitch;
    float environmentFloat;
    float speed; // m/s
    uint8_t participants;
    uint8_t cutscene;
    uint8_t environmentByte;
    uint8_t pad[9];
};
static_assert(sizeof(QuonSimInterfaceSlot) == 128);

// Four matrices, each with one float of its own, as the graphics module hands them over.
struct QuonCameraBlock
{
    KoMathVPU::Matrix44 matrices[4];
    float values[4];
};

struct QuonRenderInterfaceSlot
{
    KoMathVPU::Matrix44 view;
    KoMathVPU::Matrix44 projection;
    KoMathVPU::Matrix44 inverseView;
    QuonCameraBlock cameraBlock;
    KoMathVPU::Vector4 frustumPlanes[6];
    float cameraFloats[5];
    float environmentFloat;
    float minusOne;
    float pad0;
    KoMathVPU::Vector4 ones;
    uint8_t cutscene;
    uint8_t photoMode;
    uint8_t pad1[6];
    uint64_t scratch;
    uint32_t scratchSize;
    uint32_t callerWords[2];
    float cameraSpeed;
    KoMathVPU::Vector4 previousPosition;
    uint64_t rendererState;
    float scaleFactor;
    uint32_t renderTargets[3];
    uint64_t output;
};
static_assert(sizeof(QuonRenderInterfaceSlot) == 688);

struct QuonTriCacheSlot
{
    static constexpr uint32_t kRecords = 20;
    uint8_t records[kRecords][160];
    uint8_t trailer[48];
};
static_assert(sizeof(QuonTriCacheSlot) == 3248);

struct QuonLightManagerSlot
{
    static constexpr uint32_t kLights = 16;
    struct Light
    {
        KoMathVPU::Vector4 position;
        KoMathVPU::Vector4 colour; // fourth component: radius
    } lights[kLights];
    uint32_t count;
    uint32_t pad[3];
};
static_assert(sizeof(QuonLightManagerSlot) == 528);

struct QuonBindingsSlot
{
    float values[9];
};
static_assert(sizeof(QuonBindingsSlot) == 36);

// Four lanes of a combined Tausworthe generator: component c of lane l in z[c][l].
struct alignas(16) QuonRandomSlot
{
    uint32_t z[4][4];
    uint32_t masks[4][4];
    uint32_t output[4];
    float uniform[4];
    uint32_t pad[4];

    void Seed();
    void Step();
};
static_assert(sizeof(QuonRandomSlot) == 176);

// One wheel contact list slot: 96 contacts and a count.
struct QuonWheelContactListSlot
{
    static constexpr uint32_t kContacts = 96;
    KoMathVPU::Vector4 contacts[kContacts][5];
    uint32_t count;
    uint32_t pad[3];
};
static_assert(sizeof(QuonWheelContactListSlot) == 7696);
