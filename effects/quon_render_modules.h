#pragma once
#include <cstdint>

#include "effects/quon_images.h"

// The particle render modules and the trail update: create from the stored parameter block
// (null when the block is cut short or the instance memory is full), execute over a stretch.
namespace QuonRenderModules
{
uint8_t* CreateRenderSprite(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                            const QuonCreationContext& context);
uint8_t* CreateRenderSpriteSubUV(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                 const QuonCreationContext& context);
uint8_t* CreateRender3dSprite(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                              const QuonCreationContext& context);
uint8_t* CreateRender3dSpriteSubUV(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                   const QuonCreationContext& context);
bool ExecuteSprite(uint8_t* instance, QuonModuleContext* context);

uint8_t* CreateRenderSpriteMotionBlur(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                      const QuonCreationContext& context);
bool ExecuteRenderSpriteMotionBlur(uint8_t* instance, QuonModuleContext* context);

uint8_t* CreateUpdateTrail(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                           const QuonCreationContext& context);
bool ExecuteUpdateTrail(uint8_t* instance, QuonModuleContext* context);
uint8_t* CreateRenderTrail(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                           const QuonCreationContext& context);
bool ExecuteRenderTrail(uint8_t* instance, QuonModuleContext* context);

uint8_t* CreateRenderLightBeam(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                               const QuonCreationContext& context);
bool ExecuteRenderLightBeam(uint8_t* instance, QuonModuleContext* context);

uint8_t* CreateRenderMesh(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                          const QuonCreationContext& context);
uint8_t* CreateRenderMeshNoPaintColour(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                       const QuonCreationContext& context);
bool ExecuteRenderMesh(uint8_t* instance, QuonModuleContext* context);

// The module instance reserved from the arena at the alignment, or null.
uint8_t* ReserveInstance(LinearArena* arena, uint32_t bytes, uint32_t alignment);
} // namespace QuonRenderModules
