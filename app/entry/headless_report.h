#pragma once
// What a player at the headless window is told, since nothing is drawn: each screen the game
// flow enters (a screen layout or a page context), each message the online and notification
// queues put up (a player who left, an online game that is gone), each game error as it is raised
// (the text the error screen shows), and when an event has been run,
// its results (each finisher's position, driver and race time), one line each; after a pursuit,
// first how the local player's pursuit ended; each full-screen movie as it starts and as it
// goes, with how far it was shown; each cutscene as it starts and as it ends, with how far
// it played and how far its camera moved; each roadblock the local player meets, as it hits
// the player or the player gets through it; and each weapon the local player fires.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "player/save/event_stats.h"

class GameApplication;
class HierarchicalStateMachine;
class HSMBehaviour;
class UIManagers;
class UIMessageQueue;

class HeadlessReport
{
public:
    explicit HeadlessReport(std::FILE* out) : m_out(out) {}
    // Follows the flow's own state changes, so a screen entered and left within one frame (a
    // frame that catches up many steps) is still told. Any trace the machine had is still told
    // first.
    void Follow(HierarchicalStateMachine& flow);
    // Prints a "screen: NAME" line for each screen entered since the last call, in the order they
    // were entered; true when there was one.
    bool TellScreens();
    // After every frame of a lifetime: reports what came up in it.
    void AfterFrame(GameApplication& application);
    // The line of one finisher: "result: position 1, driver NAME, time 0:27.43".
    static std::string ResultLine(int32_t position, const char* driver, uint64_t microseconds);
    // The line of a message: "notice: TEXT", or its definition's number when it has no text.
    static std::string NoticeLine(const char16_t* text, uint32_t definitionId);
    // The notice lines of the messages the queues hold that were not held after the last frame,
    // in queue order; `held` (the handles held then) becomes the handles held now.
    static std::vector<std::string> NewNotices(const std::vector<const UIMessageQueue*>& queues,
                                               std::vector<int32_t>& held);
    // The line of a game error: "error: TEXT", or its text's number when the language has no text.
    static std::string ErrorLine(const char16_t* text, uint32_t textId);
    // The line of a game error in the words its screen shows: the UI language's text of it; its
    // number without a UI, a language or a text.
    static std::string GameErrorLine(UIManagers* ui, uint32_t error);
    // The line of a pursuit's end, from the outcome's text: "outcome: busted".
    static std::string OutcomeLine(const char* outcome);
    // The lines of a movie: "movie: 1" as it starts, "movie: 1 shown to frame 45 of 150" as it
    // goes (frames counted from 1; the last frame shown).
    static std::string MovieStartLine(uint32_t movie);
    static std::string MovieEndLine(uint32_t movie, uint32_t shown, uint32_t frames);
    // The lines of a cutscene: "cutscene: 8.00 s, 1 actor" as it starts, "cutscene: ended at 4.95
    // of 8.00 s, the camera 27.4 m from its start" as it ends (the scene time of its last frame,
    // the straight distance its first camera actor moved).
    static std::string CutsceneStartLine(float duration, uint32_t actors);
    static std::string CutsceneEndLine(float time, float duration, float cameraMoved);
    // The line of a roadblock the local player met: "roadblock: hit" or "roadblock: got through".
    static std::string RoadblockLine(bool hit);
    // The line of a weapon the local player fired, by its type's name: "weapon: fired
    // RacerSpikeStrip" (its number for a type without a name).
    static std::string WeaponFiredLine(uint32_t weaponType);
    // The lines of the weapons the event's record counts as the local player's shots (by the
    // side's weapon places) beyond those `told` already holds, which then holds them all; a
    // record that counts fewer (a new event's) is told from its own count on.
    static std::vector<std::string> NewWeaponLines(const VantixStats& shots,
                                                   uint32_t (&told)[VantixStats::kWeaponSlots]);

private:
    static void NoteState(void* context, const HSMBehaviour& behaviour);

    std::FILE* m_out;
    std::vector<uint64_t> m_entered; // the screens entered since the last frame, in order, by node id
    void (*m_chained)(void*, const HSMBehaviour&) = nullptr;
    void* m_chainedContext = nullptr;
    std::vector<int32_t> m_notices;  // the messages queued after the last frame, by handle
    bool m_resultsReported = false;
    uint32_t m_gameError = 0; // the system's game error after the last frame (0 none)
    bool m_pursued = false; // the local player was in a pursuit in the running event
    // The movie playing after the last frame (0 for none), how far it was shown and its length.
    uint32_t m_movie = 0;
    uint32_t m_movieShown = 0;
    uint32_t m_movieFrames = 0;
    // The cutscene playing after the last frame, its time then and its length, and where its
    // first camera actor began and was then.
    bool m_cutscene = false;
    float m_cutsceneTime = 0.0f;
    float m_cutsceneDuration = 0.0f;
    float m_cameraStart[3] = {};
    float m_cameraLast[3] = {};
    // The roadblocks already told, by their weapons' instance ids.
    std::vector<uint32_t> m_roadblocksMet;
    // The local player's shots already told, by the side's weapon place.
    uint32_t m_weaponsFired[VantixStats::kWeaponSlots] = {};
};
