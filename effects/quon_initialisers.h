#pragma once
#include <cstdint>

#include "effects/quon_images.h"

// The initialiser modules of the particle effects (module numbers 5 to 18): each gives the
// particles a spawn has just made their first values, visiting the range the runner hands it
// in slot order. Creates return null when the effect's memory is full or the parameters name a
// value or table element that is not there.
namespace QuonInitialisers
{
uint8_t* Create2dRotation(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                          const QuonCreationContext& c);
bool Execute2dRotation(uint8_t* instance, QuonModuleContext* context);
uint8_t* Create3dRotation(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                          const QuonCreationContext& c);
bool Execute3dRotation(uint8_t* instance, QuonModuleContext* context);
uint8_t* CreateAgeAndLifetime(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                              const QuonCreationContext& c);
bool ExecuteAgeAndLifetime(uint8_t* instance, QuonModuleContext* context);
// One create for both light modules.
uint8_t* CreateLight(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                     const QuonCreationContext& c);
bool ExecuteLight(uint8_t* instance, QuonModuleContext* context);
bool ExecuteLightLocalSpace(uint8_t* instance, QuonModuleContext* context);
uint8_t* CreateBakedLighting(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                             const QuonCreationContext& c);
bool ExecuteBakedLighting(uint8_t* instance, QuonModuleContext* context);
uint8_t* CreateCollisionRadius(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                               const QuonCreationContext& c);
bool ExecuteCollisionRadius(uint8_t* instance, QuonModuleContext* context);
uint8_t* CreateColourBasedOnIntensity(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                      const QuonCreationContext& c);
bool ExecuteColourBasedOnIntensity(uint8_t* instance, QuonModuleContext* context);
uint8_t* CreateIntensity(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                         const QuonCreationContext& c);
bool ExecuteIntensity(uint8_t* instance, QuonModuleContext* context);
uint8_t* CreateRadius(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                      const QuonCreationContext& c);
bool ExecuteRadius(uint8_t* instance, QuonModuleContext* context);
uint8_t* CreatePosOffset(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                         const QuonCreationContext& c);
bool ExecutePosOffset(uint8_t* instance, QuonModuleContext* context);
uint8_t* CreatePosVelToWorldSpace(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                  const QuonCreationContext& c);
bool ExecutePosVelToWorldSpace(uint8_t* instance, QuonModuleContext* context);
uint8_t* CreatePosVelToWorldSpaceWithLocalTransform(LinearArena* arena, const uint8_t* parameters,
                                                    uint32_t bytes, const QuonCreationContext& c);
bool ExecutePosVelToWorldSpaceWithLocalTransform(uint8_t* instance, QuonModuleContext* context);
uint8_t* CreateVelocityInheritance(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                   const QuonCreationContext& c);
bool ExecuteVelocityInheritance(uint8_t* instance, QuonModuleContext* context);
} // namespace QuonInitialisers
