#pragma once
// The test world's particle effects: the shared interfaces every effect reads (the global
// parameters of the global effects bundle), the sprite and chunk materials the effects draw with,
// and two effects the surfaces name: tyre smoke (its wheel-contact emitter throws smoke off the
// contacts of sliding wheels, a second one grit, tumbling stones drawn as mesh particles, and its
// trail emitter follows a wheel's emitter record) and sparks (a trail of hot, falling sparks where
// a car scrapes a wall, each smeared along its path on the screen, and a glowing ribbon along the
// scrape, with the crash's chunks: bits of the car's body in its paint colour thrown off the
// wall, grey shards flung along it and a puff of dust). The district's surface list gives every
// surface both.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr char kQuonGlobalParametersName[] = "QuonGlobalParameters";
constexpr uint32_t kQuonEffectType = 0x301;
constexpr uint32_t kQuonGlobalParametersType = 0x302;

// The material the particles draw with, in the global effects bundle under the number its
// resource's import table gives it (import 0, the effects' material resource 0); drawn by the
// UI's textured, vertex-coloured shader.
constexpr uint32_t kParticleMaterialNumber = 234050;
constexpr char kParticleMaterialName[] = "gamedb://vornex/GlobalMaterials/Vfx_ParticleSprite?ID=234050";
Resource ParticleMaterialRecord();
// The particle material's shader and programs.
std::vector<Resource> ParticleShaderRecords();

// The material mesh particles draw with, the effects' material resource 1 (the global effects
// bundle's second import number): the graphics module's replicated chunk, each copy placed by
// its instancing matrix, in its paint colour by the face's shade.
constexpr uint32_t kParticleChunkMaterialNumber = 234051;
constexpr char kParticleChunkMaterialName[] = "gamedb://vornex/GlobalMaterials/Vfx_ParticleChunk?ID=234051";
Resource ParticleChunkMaterialRecord();
std::vector<Resource> ParticleChunkShaderRecords();

// The material the capsule quads draw with (the light beams', smeared sprites' and trails'), the
// effects' material resource 2 (the global effects bundle's third import number): their corners
// are already on the screen, each with its offsets from the two disc centres, and its pixels
// shade the capsule between the discs.
constexpr uint32_t kParticleCapsuleMaterialNumber = 234052;
constexpr char kParticleCapsuleMaterialName[] = "gamedb://vornex/GlobalMaterials/Vfx_ParticleCapsule?ID=234052";
constexpr uint32_t kParticleCapsuleMaterialResource = 2;
Resource ParticleCapsuleMaterialRecord();
std::vector<Resource> ParticleCapsuleShaderRecords();

// The material the sprites on frames of a texture atlas draw with (the spin smoke's puffs, the
// wall hit's shard cards, the rotor wash's grit flecks), the effects' material resource 3 (the
// global effects bundle's fourth import number): the particle atlas, 4 x 4 cells of 32 x 32
// texels, each a different lumpy blob, white, its alpha falling to nothing before the cell's
// edge; a sprite shows cell (frame modulo 16), its texels times its corners' colour, blended
// over the scene as the flat sprites are.
constexpr uint32_t kParticleFrameMaterialNumber = 234053;
constexpr char kParticleFrameMaterialName[] = "gamedb://vornex/GlobalMaterials/Vfx_ParticleFrames?ID=234053";
constexpr uint32_t kParticleFrameMaterialResource = 3;
constexpr char kParticleAtlasName[] = "VFX_PARTICLE_ATLAS";
constexpr char kParticleAtlasSamplerName[] = "VFX_PARTICLE_ATLAS_SAMPLER";
constexpr uint32_t kParticleAtlasSize = 128;
constexpr uint32_t kParticleAtlasCells = 4; // a side
// The atlas's texels, A8R8G8B8 (alpha in the top byte), row by row.
std::vector<uint32_t> ParticleAtlasTexels();
Resource ParticleFrameMaterialRecord();
// The atlas, its sampler state, and the material's shader and programs.
std::vector<Resource> ParticleFrameShaderRecords();

constexpr char kTyreSmokeEffectName[] = "Vfx_TyreSmoke";
constexpr char kSparksEffectName[] = "Vfx_Sparks";

// The shared interfaces: "RenderInterface", "SimInterface", "TriCache", "LightManager", "Random"
// and "Bindings", each on its own written bit, in a 4816-byte value area.
Resource QuonGlobalParametersRecord();
Resource TyreSmokeEffect();
Resource SparksEffect();

// The helicopter searchlight's beam, an aimed effect: its inputs are "IsEmitting" and
// "ConeParams" (the start and the direction the tracking light gives), its one emitter draws a
// shaft of the colour, length and radii below, with the capsule material.
constexpr char kSearchlightBeamEffectName[] = "Vfx_SearchlightBeam";
constexpr float kSearchlightBeamColour[4] = {0.9f, 0.9f, 0.8f, 0.35f};
constexpr float kSearchlightBeamLength = 55.0f;
constexpr float kSearchlightBeamRadii[2] = {0.4f, 3.0f};
Resource SearchlightBeamEffect();

// The searchlight's light: a spot light record (a data-definition record whose type descriptor
// names the animated spot kind) lighting the road where the beam falls, of the colour, cone,
// reach and intensity below; first its type descriptor, then the record.
constexpr char kSearchlightLightName[] = "COP_HEL_SEARCHLIGHT_LIGHT";
constexpr uint32_t kSpotLightType = 0x513B4;
constexpr float kSearchlightLightColour[4] = {0.95f, 0.95f, 0.85f, 1.0f};
constexpr float kSearchlightLightReach = 60.0f;
constexpr float kSearchlightLightCone = 14.0f; // degrees
constexpr float kSearchlightLightIntensity = 6.0f;
std::vector<Resource> SearchlightLightRecords();

// The helicopter's rotor dust, its ground effect: dust blown outwards over the ground under the
// rotor, from a flat disc about the effect's place, while the effect is on.
constexpr char kRotorDustEffectName[] = "Vfx_RotorDust";
Resource RotorDustEffect();

// The surface list (under the world's surface-list number) whose surface indexes 0 to 3 all name
// one surface, whose definition names the sparks (a wall scrape, local car and others), the contact smoke and the
// tyre smoke at offsets 0x20, 0x28, 0x40, 0x48, 0x58, 0x60 and turns both on for front and rear
// wheels; then the two effects it imports.
std::vector<Resource> SurfaceListRecords();
// The world's surface-list bundle with those records, in place of the world start data's plain
// one: a folder with it has surfaces whose wheels and scrapes start effects.
std::vector<Bundle> BuildSurfaceEffectsDataSet();
bool WriteSurfaceEffectsData(const std::string& folder, std::string* error);
} // namespace WorldData
