#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "platform/ptr32.h"
#include "resource/loader/resource_handle.h"

class EffectPrimitiveBatcher;
struct Material;

// Glow templates as loaded data: the element lists of each kind, the orientation and scale every
// element is placed with, and the limits on how far away the glow is drawn. The fields are laid
// out in the order the drawing code reads them.

// One element of a template: an offset from the glow's origin, its colour, its half extents
// (x right, y up, z the radius a corona query moves towards the camera) and, in the last float,
// the reference a halo of the ambient effect is matched against; then its material.
struct GlowElement
{
    float offset[4];
    float colour[4];
    float extents[4];
    DovResource::THandle material;
};
static_assert(sizeof(GlowElement) == 56, "an element is fourteen words");
static_assert(offsetof(GlowElement, material) == 48);

// The element kinds in the order a template lists them.
enum GlowElementKind : uint32_t
{
    kGlowSprites = 0,
    kGlowBeams = 1,
    kGlowHalos = 2,
    kGlowMode1 = 3, // evaluated like beams
    kGlowMode2 = 4, // evaluated like sprites
    kGlowMode3 = 5, // evaluated like sprites
    kGlowKinds = 6,
};

struct GlowElementList
{
    Ptr32<const GlowElement> elements;
    uint32_t count;
};
static_assert(sizeof(GlowElementList) == 8);

// A limit applies when its first float is above zero; its second is then the maximum distance.
// The first pair serves the main view, the second the other views.
struct GlowTemplate
{
    GlowElementList lists[kGlowKinds];
    float angles[3]; // degrees
    float scale;
    float value; // copied into every evaluation
    float limits[2][2];
    float size; // how far past a light a crowded list still draws it
};
static_assert(sizeof(GlowTemplate) == 88, "a template is twenty-two words");
static_assert(offsetof(GlowTemplate, angles) == 48 && offsetof(GlowTemplate, limits) == 68);

namespace GlowTemplates
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kDefaultMaximumDistance = 100000.0f;
// Feature bits: sprites, beams, halos, then the mode 1, 2 and 3 elements.
uint32_t Features(const GlowTemplate& t);
// The element kinds a mode draws, as a mask of 1 << kind.
uint32_t KindsOfMode(uint32_t mode);
} // namespace GlowTemplates

// An element evaluated for one pass: the oriented, scaled offset and extents, and the colour.
struct alignas(16) GlowEvaluatedElement
{
    KoMathVPU::Vector4 offset;
    KoMathVPU::Vector4 extents;
    KoMathVPU::Vector4 colour;
    float reference;
    float pad[3];
};

// The evaluation header; the kinds' arrays follow it in the same workspace, each 16-byte aligned.
struct alignas(16) GlowEvaluation
{
    KoMathVPU::Matrix44 orientation;
    float scale;
    uint32_t mode;
    float maximumDistance;
    float value;
    GlowEvaluatedElement* elements[kGlowKinds]; // null for a kind not drawn or that did not fit
    const Material** materials[kGlowKinds];
    uint32_t counts[kGlowKinds];
};

// Evaluates the template's kinds for the mode into `area` (at most `bytes`); answers the header
// at the start of the area, or null when not even the header fits. A kind whose elements do not
// fit the rest of the budget gets null arrays and a count of 0.
GlowEvaluation* EvaluateGlowTemplate(const GlowTemplate& t, uint32_t mode, uint8_t* area, uint32_t bytes);

// Materials seen in one pass, by index, so the batcher's keys can name them.
struct GlowMaterialTable
{
    static constexpr uint32_t kCapacity = 256;
    // The material's index, adding it when new; kCapacity when the table is full or it is null.
    uint32_t IndexOf(const Material* material);
    void Clear() { count = 0; }

    const Material* entries[kCapacity] = {};
    uint32_t count = 0;
};

// Draws one placed glow: its elements at origin + placement x offset, colours times intensity.
// A glow below the visible level is skipped. In the main view (mode 0) halos are only drawn
// when a corona texel is free, and a drawn halo adds the corona query. Answers whether any
// element was handed to the batcher.
struct GlowPlacement
{
    KoMathVPU::Vector4 origin;
    KoMathVPU::Vector4 axes[3]; // the rows offsets and extents are carried by
    float intensity;
    float extentScale = 1.0f;
};
bool DrawGlow(EffectPrimitiveBatcher& batcher, GlowMaterialTable& materials, const GlowEvaluation& evaluation,
              const GlowPlacement& placement, const KoMathVPU::Vector4& camera);
