#pragma once
// For the tests of the cutscene manager's readers in libraries below the view models: puts a
// manager into a playing scene with actors placed by hand, inline, without linking the manager.
#include "ui/viewmodels/managers/cutscene_manager.h"

namespace DovViewModels
{
struct CutsceneTestStage
{
    // The scene becomes requested, current and playing, with no actors yet.
    static void Play(CutsceneManager& m, const CutsceneScene* scene)
    {
        m.requested = m.current = scene;
        m.playState = CutsceneManager::kPlaying;
        m.playback = CutscenePlayback{scene, 0.0f, 1, scene != nullptr ? scene->paused : uint8_t(0)};
        for (CutsceneActor*& slot : m.actorSlots)
            slot = nullptr;
        m.carCount = m.genericCount = 0;
    }
    // An actor at the slot: a car actor with the competitor (kinds 17, 18, 19, 27), else a
    // generic one, placed at the transform.
    static CutsceneActor& AddActor(CutsceneManager& m, uint32_t slot, uint32_t kind, int32_t competitor,
                                   const KoMathVPU::Matrix44& at)
    {
        const bool car = kind == 17 || kind == 18 || kind == 19 || kind == 27;
        CutsceneActor& a = car ? m.carActors[m.carCount++] : m.genericActors[m.genericCount++];
        a = CutsceneActor();
        a.kind = kind;
        a.slot = slot;
        a.competitor = car ? competitor : -1;
        a.current = a.previous = at;
        a.owner = &m;
        m.actorSlots[slot] = &a;
        return a;
    }
    // The bundle and the models count as loaded: nothing is asked of the loader.
    static void SkipLoads(CutsceneManager& m)
    {
        m.bundleState = 3;
        m.modelsState = 2;
    }
    static void SetTime(CutsceneManager& m, float time) { m.playback.time = time; }
    static void SetOrigin(CutsceneManager& m, const KoMathVPU::Matrix44& origin) { m.origin = origin; }
    // The scene ends: nothing is current any more.
    static void Stop(CutsceneManager& m)
    {
        m.requested = m.current = nullptr;
        m.playState = CutsceneManager::kIdle;
        m.playback = CutscenePlayback();
    }
};
} // namespace DovViewModels
