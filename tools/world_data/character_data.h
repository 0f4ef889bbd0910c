#pragma once
// The drivers of the test world: the character list the character module loads once the game
// flow lets everything load ("CHARACTERS/CHARACTERLIST.BNDL"), and one bundle per known driver
// ("CHARACTERS/CHR_<id>_GR.BNDL", as the loader asks for it) with its character record, a small skeleton with the three
// seatbelt bones, a set of the twenty clips the driver's animation plays and the driver's mesh
// with the render records it is drawn with.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/world_data/render_data.h"
#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr char kCharacterListBundle[] = "CHARACTERS/CHARACTERLIST.BNDL";
// The drivers the character module asks for at start-up, in its order.
constexpr uint32_t kDriverCharacters[3] = {117042, 283195, 283199};
// The skeleton: a root and the three seatbelt bones under it, each with its palette slot.
constexpr uint32_t kDriverBones = 4;
constexpr uint32_t kDriverClips = 20;
// Every clip: a second of keys at 30 a second.
constexpr uint32_t kDriverClipKeys = 31;
constexpr float kDriverClipKeysPerSecond = 30.0f;

// A rotation key as the clips pack it: the real part left out (rebuilt from the others), each of
// x, y and z a 10-bit code, the middle 511 meaning 0, one step sqrt(2) / 1023; the codes given as
// steps off the middle (clamped to the code's range).
uint32_t PackedRotation(int32_t x, int32_t y, int32_t z);
// An animation set of `clips` clips of one shape: a 64-byte header each (key count, channel
// count, key stride, the clip word = the clip's slot, keys per second), zero root translations,
// every channel's weight 1, no translation slots, then the rotation words rotation(clip, key,
// channel).
Resource ClipSet(const std::string& name, uint32_t clips, uint32_t keys, uint32_t channels, float keysPerSecond,
                 const std::function<uint32_t(uint32_t clip, uint32_t key, uint32_t channel)>& rotation);

// Every driver's mesh: a box round the seated driver (its shoulders to its hips), drawn under the
// shader and pass names below, to 50 m. Its level table names the one renderable at every detail
// level a driver is drawn at (0 to 4).
constexpr uint32_t kDriverMeshLevels = 5;
// The driver's seat, in the car's frame (x to the left, y up, z forward): where the hips sit, left
// of the middle under the in-car eye and on the car's floor; and the box's half extents (0.5 m
// from the hips to the shoulders, the head left out, so that the eye above them sees past).
constexpr float kDriverSeat[3] = {0.38f, 0.4f, -0.1f};
constexpr float kDriverHalfExtents[3] = {0.2f, 0.25f, 0.15f};
constexpr uint32_t kDriverVertexType = 2; // float3
constexpr uint32_t kTriangleList = 4;
constexpr char kDriverShaderName[] = "Character_Driver_Opaque";
constexpr char kDriverPassName[] = "Opaque";
MeshSource DriverMesh();

// "CHARACTERS/CHR_<id>_GR.BNDL".
std::string CharacterBundlePath(uint32_t id);
std::vector<Bundle> BuildCharacterDataSet();
bool WriteCharacterData(const std::string& folder, std::string* error);
} // namespace WorldData
