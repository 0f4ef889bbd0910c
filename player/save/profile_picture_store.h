#pragma once
// The profile picture block the save game carries in the profile file for the image manager:
// 28,688 bytes, handed back only when its first byte (the block's marker) is 0.
#include <cstdint>

class ProfilePictureStore
{
public:
    static constexpr uint32_t kBlockBytes = 28688;
    // The block changed since it was last written into a profile.
    virtual bool NeedsSave() const = 0;
    // Writes the block (kBlockBytes) and clears the changed flag.
    virtual void SaveToProfile(void* destination) = 0;
    // Takes a stored block (kBlockBytes) when its marker is 0.
    virtual void LoadFromProfile(const void* source) = 0;

protected:
    ~ProfilePictureStore() = default;
};
