#pragma once
// Least version of the full-screen movie controller: it stays Idle and has no player, so a play
// request is noted and no movie runs. The movie playback code replaces it.
#include <cstdint>

class MovieController
{
public:
    enum State : uint32_t
    {
        Idle = 0,
        Playing = 3,
    };

    bool Prepare() { return true; }
    void Update() {}
    bool Shutdown() { return true; }
    void Release()
    {
        state = Idle;
        ClearFrameTextures();
    }
    void RequestPlay(uint32_t movie, uint64_t soundId, uint32_t mode, uint8_t option)
    {
        lastRequest = {movie, soundId, mode, option};
        ++requests;
    }
    void Stop() { ++stops; }
    void ClearFrameTextures()
    {
        for (uint32_t& t : frameTextures)
            t = 0;
    }

    // The current frame's three plane textures; false (all three 0) while no frame is shown.
    bool GetCurrentFrame(uint32_t planes[3]) const
    {
        const bool shown = state == Playing && frameTextures[0] != 0;
        for (uint32_t i = 0; i < 3; ++i)
            planes[i] = shown ? frameTextures[i] : 0;
        return shown;
    }

    bool IsActive() const { return state != Idle || requestPending != 0; }
    bool IsPlaying(uint32_t movie) const { return state == Playing && currentMovie == movie && requestPending == 0; }

    struct Request
    {
        uint32_t movie;
        uint64_t soundId;
        uint32_t mode;
        uint8_t option;
    } lastRequest = {};
    uint32_t state = Idle;
    uint32_t currentMovie = 0;
    uint8_t requestPending = 0;
    uint32_t frameTextures[3] = {};
    uint32_t requests = 0;
    uint32_t stops = 0;
};
