#pragma once
#include <cstdint>

#include "effects/quon_images.h"

// The emitter modules of the particle effects: the cone emitter, the null and trail emitters and
// the two wheel-contact emitters (module numbers 0 to 4). Each create reserves its instance in
// the effect's memory from the stored parameters, or returns null when the memory is full or the
// parameters name a value or element that is not there.
namespace QuonEmitters
{
uint8_t* CreateConePlus(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                        const QuonCreationContext& c);
bool ExecuteConePlus(uint8_t* instance, QuonModuleContext* context);
uint8_t* CreateNull(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                    const QuonCreationContext& c);
bool ExecuteNull(uint8_t* instance, QuonModuleContext* context);
uint8_t* CreateTrail(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                     const QuonCreationContext& c);
bool ExecuteTrail(uint8_t* instance, QuonModuleContext* context);
uint8_t* CreateWheelContacts(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                             const QuonCreationContext& c);
bool ExecuteWheelContacts(uint8_t* instance, QuonModuleContext* context);
uint8_t* CreateWheelContactPlus(LinearArena* arena, const uint8_t* parameters, uint32_t bytes,
                                const QuonCreationContext& c);
bool ExecuteWheelContactPlus(uint8_t* instance, QuonModuleContext* context);
} // namespace QuonEmitters
