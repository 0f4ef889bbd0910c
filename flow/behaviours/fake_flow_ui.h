#pragma once
// Test stand-ins for what the flow's UI states reach through their link table: layout instances,
// the HUD layout group and set, menus and language texts, the bind request, the handling wizard,
// photo mode, music, feedback groups and queues, sequences, movies and the page runner. Plain
// values the tests set and read; calls that matter for order are recorded in the game side's
// call list. One at a time, over a FakeFlowGame; it puts the links back when it goes.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "flow/behaviours/fake_flow_game.h"
#include "flow/behaviours/flow_ui_links.h"

class FakeFlowUI
{
public:
    explicit FakeFlowUI(FakeFlowGame& game);
    ~FakeFlowUI();
    FakeFlowUI(const FakeFlowUI&) = delete;
    FakeFlowUI& operator=(const FakeFlowUI&) = delete;

    struct Instance
    {
        uint32_t layoutId = 0;
        uint32_t bindingIndex = 0;
        std::string mode;   // "" for none
        std::string origin; // "" for none
        uint32_t flag = 0;
        uint32_t priority = 0;
        bool ready = false;
        bool visible = true;
        // Its hiding has finished; set by the test (or at once with `hideAtOnce`).
        bool hidden = false;
        int32_t drawOrder = -1;
        bool released = false;
    };
    // Every instance run, by handle (1 up); released ones stay listed.
    std::vector<Instance> instances;
    // New instances are ready at once; hiding finishes at once.
    bool readyAtOnce = false;
    bool hideAtOnce = false;
    Instance* Find(uint32_t handle);
    // The live instances of a layout id.
    std::vector<uint32_t> Live(uint32_t layoutId) const;
    std::vector<uint32_t> LiveHandles() const;

    uint32_t hudGroup = 0;
    uint32_t hudSet = 0;
    uint32_t groupChangeMarks = 0; // both marks set this many times
    bool loadedGroupValid = false;
    uint32_t loadedCompetitorLayout = 0;
    std::vector<uint32_t> loadedGroupLayouts;
    uint32_t modeHudGroup = 0;
    uint32_t activeLayoutSet = 0;
    // Competitor slots 0..7 with their car positions; the camera.
    struct Competitor
    {
        bool active = false;
        float position[3] = {};
    };
    Competitor competitors[8];
    float camera[3] = {};
    // Layout ids shown (true) or hidden by id, in order.
    std::vector<std::pair<uint32_t, bool>> visibilityById;

    struct Menu
    {
        std::vector<std::u16string> items;
        bool complete = false;
        uint32_t title = 0;
        bool hasTitle = false;
        uint32_t visibleEntries = 0;
        bool focused = false;
        int32_t highlighted = 0;
        int32_t selected = -1;
        uint32_t selectionResets = 0;
        std::vector<int32_t> blocked;
    };
    std::map<std::string, Menu> menus;
    // Menus beyond this many are not created.
    uint32_t menuRoom = 4;
    std::map<uint32_t, std::u16string> languageTexts;

    struct BindRequest
    {
        uint32_t slot = 99;
        bool active = false;
        bool anyButton = false;
    };
    BindRequest bindRequest;
    uint32_t bindRequestWrites = 0;
    bool localPlayerActive = false;
    std::string worldName;
    uint32_t acceptSoundId = 0x1234;
    uint32_t backSoundId = 0x5678;
    struct SoundRequest
    {
        uint32_t id;
        uint32_t tag;
        std::string requester;
        float volume;
    };
    std::vector<SoundRequest> sounds;

    int32_t wizardPage = 12;
    std::vector<int32_t> wizardPagesSet;
    bool wizardExitPending = false;

    uint32_t photoType = 0;
    uint32_t photoModeState = 0;
    uint32_t photoFlagClears = 0;
    uint32_t postFxResets = 0;
    uint32_t photoRequestState = 0;
    uint32_t photosTaken = 0;
    uint32_t groupMasks[4] = {};
    bool eliminated = false;
    bool hasCompetitorCar = true;
    float competitorCar[3] = {};
    bool hasRaceCar = true;
    float raceCar[3] = {};
    uint32_t vehicleId = 0;
    uint32_t colourId = 0;

    bool rivalryPlayback = false;
    bool group6Permit = true;
    bool musicSuppressed = false;
    struct SongRequest
    {
        uint32_t pending = 0;
        uint32_t track = 99;
    };
    SongRequest song;
    std::vector<uint32_t> musicPlayed;
    bool vantixPaused = false;
    uint32_t vantixResumes = 0;
    uint32_t pageChangeWord = 0;

    struct FeedbackGroup
    {
        uint32_t state = 0;
        uint32_t references = 0;
    };
    std::map<uint32_t, FeedbackGroup> feedbackGroups;
    // Groups load at once (state 3) when asked.
    bool groupsLoadAtOnce = true;
    std::map<std::string, std::vector<uint32_t>> queues;
    uint32_t nextMessage = 40;
    int32_t runningSequence = -1;
    int32_t nextSequence = 7;
    std::vector<uint32_t> sequencesStarted;
    uint32_t requestedMovie = 0;
    uint64_t movieSoundId = 0;
    std::vector<uint32_t> moviesPlayed;
    uint32_t movieStops = 0;

    // Contexts that exist without being open (suspended ones); pending exits by context.
    std::vector<std::string> suspendedContexts;
    std::map<std::string, uint64_t> contextExits;
    uint32_t displayState = 2;
    std::map<std::string, bool> session;
    uint32_t reconnects = 0;
    uint32_t manifestState = 0;

    FakeFlowGame& game;

private:
    FlowUILinks m_saved;
};
