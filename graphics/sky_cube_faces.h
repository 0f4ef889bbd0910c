#pragma once
#include <cstdint>

struct RenderPacketBuffer;

// The sky-only cube's six faces are drawn after the environment faces, one at a time into the
// bound face. Each face's dome goes through effects slot 21: the one slot of the effects view
// that no other pass draws, reserved for a single primitive, so it holds exactly the face being
// drawn and is emptied again once the face is done.
constexpr uint32_t kSkyCubeFaceSlot = 21;
constexpr uint32_t kSkyCubeFaces = 6;

// Empties the slot for the next face, reusing its reserved array when it has one.
void EmptySkyCubeFaceSlot(RenderPacketBuffer& slot);
