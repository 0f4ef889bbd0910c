/*
 * Takes one block of UI managers through its life: wiring, arena handover and loading, per-frame
 * work, stepped shutdown and release. State records the stage: 1 wired, 2 preparing, 3 ready, 4
 * shutting down, 5 and 6 around compaction, 7 and 8 around the draw-list rebuild, 9 and 10 around
 * the update, 0 released. Initialise must come first, then Prepare is repeated until it returns
 * true. The layouts, repeating lists and layout elements share one element pool and one services
 * record, which each update refills. ShutdownStep is likewise repeated until true.
 */
#include "ui/managers/ui_managers.h"

#include "app/modules/module_command_buffer.h"
#include "core/time/date_time.h"
#include "ui/managers/ui_record_reader.h"
#include "ui/managers/ui_road_map_data.h"

// The binding manager is not known yet, so the tree starts with none and Initialise constructs it
// again in place.
UIManagers::UIManagers() : bindingTree(nullptr) {}

namespace
{
// The layouts' palette colours are the UI configuration's named colours, keyed by name CRC.
uint32_t FindConfigColour(void* palette, uint32_t nameCrc)
{
    // The pointer arrives untyped through the layout services; the cast holds because
    // FillLayoutServices sets this function and &config as a pair.
    const UIConfigManager* config = static_cast<const UIConfigManager*>(palette);
    // The hashes and colours are parallel arrays, so a match at index i answers with colour i.
    // With duplicate hashes the first one wins.
    for (uint32_t i = 0; i < config->colourHashCount; ++i)
        if (config->colourHashes[i] == nameCrc)
            return config->coloursA[i];
    return UIConfigManager::kDefaultColour;
}
// The local time that seeds the song shuffle.
uint64_t LocalFileTimeForSongs()
{
    DateTime now;
    now.SetUseLocalTime(1);
    now.SetToNow();
    return now.GetFileTime();
}
} // namespace

void UIManagers::Initialise(void* logic, DovBinding::BindingManager* bindings, IUILanguageLifecycle* lang)
{
    gameLogic = logic;
    bindingManager = bindings;
    language = lang;
    config.Initialise(bindings);
    menus.Initialise(bindings);
    messages.Initialise(bindings,
                        UIMessageServices{&feedbackGroups, &formatter, &sounds, &rumbles, feedbackEffects, &layouts,
                                          &video, &messages, nullptr},
                        logic);
    elements.Empty();
    layouts.Initialise(&elements, &repeatingLists, logic);
    layoutElements = UILayouts::ElementPool();
    layoutElementArena.Clear();
    // The pool and the repeating lists receive this record's address while its heap is still null;
    // Prepare fills the heap in later without touching either of them.
    layoutBindingHeap = UIAllocationPoolRecord{0, nullptr};
    layoutElements.blocks = &layoutElementArena;
    layoutElements.bindingHeap = &layoutBindingHeap;
    layoutServices = UILayouts::LayoutServices();
    layouts.elementPool = &layoutElements;
    layouts.repeatingLists = &repeatingLists;
    layouts.services = &layoutServices;
    if (language != nullptr)
        language->Initialise(logic);
    loadingScreens.Initialise();
    GetUIRoadMapData().Initialise(roadMapMeshes);
    signals.Initialise(bindings);
    video.movie = 0;
    video.movieId = 0;
    // The strings are asked for only now, after the language's own Initialise has run above.
    formatter.Initialise(language != nullptr ? language->GetStrings() : nullptr, bindings, messageCompetitors);
    sounds.Initialise(bindings);
    video.Reset();
    video.active = 0;
    palette.Initialise(bindings, &config);
    feedbackTable.Initialise(&config);
    colourCubes.Initialise();
    cameras.Initialise(&config);
    parameters.ResetAll();
    repeatingLists.Initialise(&layouts.layoutDefinitions, &layoutBindingHeap);
    songs.Initialise(bindings, LocalFileTimeForSongs());
    sequences.Initialise(logic, UISequenceServices{&feedbackGroups, &messages, bindings, &formatter, feedbackEffects});
    rumbles.Initialise();
    feedbackGroups.Initialise();
    // Building the tree in place keeps its address, which the watch table below and the layout
    // services both hold.
    new (&bindingTree) DovBinding::BindingTree(bindings);
    watchTable.Init(bindings, &bindingTree);
    // Clearing the three handover flags makes the next Prepare give out the arenas again, even
    // when this block was prepared before.
    bindingTreeReady = 0;
    layoutHeapGiven = 0;
    layoutElementsGiven = 0;
    State = 1;
}

bool UIManagers::Prepare(const UIEnvironment& env, const UIManagerArenas& arenas)
{
    if (State >= 3)
        return true;
    State = 2;
    // Each call stands to the left of "&& all", so it runs even when an earlier step has failed.
    // All steps therefore advance together over repeated calls instead of one after another.
    bool all = elements.SetArena(arenas.elementStore.base, arenas.elementStore.size, 0);
    all = config.Load(kConfigCategory, kFurtherCategory, env) && all;
    // The flag is set only on success, so a refused handover is tried again on the next call and
    // an accepted one is not repeated.
    if (layoutHeapGiven == 0 && layouts.SetArena(arenas.layoutHeap.base, arenas.layoutHeap.size))
        layoutHeapGiven = 1;
    all = layoutHeapGiven != 0 && all;
    if (layoutElementsGiven == 0 && arenas.layoutElements.base != nullptr && arenas.layoutElements.size != 0)
    {
        // The size is rounded down to a multiple of 16: 1000 bytes become 992.
        layoutElementArena.Initialise(arenas.layoutElements.base, arenas.layoutElements.size & ~15u);
        layoutElementsGiven = 1;
    }
    all = layoutElementsGiven != 0 && all;
    palette.resourceType = kImageResourceType;
    // This follows config.Load so that a configuration arriving in this call is resolved in the
    // same call.
    all = feedbackTable.Resolve() && all;
    all = cameras.Prepare(env) && all;
    // The tree and the pool's allocation record take the same heap in one go, so a single flag
    // covers both.
    if (bindingTreeReady == 0 && arenas.bindingHeap != nullptr)
    {
        bindingTree.Init(arenas.bindingHeap);
        layoutBindingHeap.heap = arenas.bindingHeap;
        bindingTreeReady = 1;
    }
    all = bindingTreeReady != 0 && all;
    // The language table's handle is read from the configuration record, so the language is not
    // asked to load before that record is there. It is then asked on each call until the whole
    // block is ready.
    if (config.IsLoaded())
        all = language != nullptr && language->Load(config.GetRecordHandle(kLanguageTableOffset), arenas.bindingHeap) &&
              all;
    else
        all = false;
    if (all)
        State = 3;
    return all;
}

// Elements and layouts may change address here. Ids and slots stay valid, but a pointer taken
// earlier must be fetched again.
void UIManagers::CompactStores()
{
    State = 5;
    layouts.Compact();
    elements.Compact();
    layoutElements.Compact();
    State = 6;
}

void UIManagers::RebuildDrawLists()
{
    State = 7;
    // The layouts' items file their players again whenever the store's drawables do, after
    // the store has emptied the lists.
    const bool rebuild = elements.rebuild != 0;
    // The flag was copied first because this call clears it; reading it afterwards would skip the
    // layout elements.
    elements.RebuildDrawList(parameters);
    if (rebuild)
        layoutElements.RebuildDrawList(parameters);
    State = 8;
}

void UIManagers::Update(const UIEnvironment& env)
{
    State = 9;
    // The posting bit is held from here to the end of the update, so commands posted in between
    // need a form that leaves the bit alone, such as the video request's unlocked ones.
    ModuleCommandBuffer* inbox = env.uiInbox;
    if (inbox != nullptr)
        inbox->flags = uint8_t(inbox->flags | ModuleCommandBuffer::kPosting);
    signals.Update(env.gameClock);
    bindingTree.Update();
    watchTable.Update(env.LayoutsUpdate());
    config.Update(env, &cameras);
    loadingScreens.Update(layouts, config, env);
    feedbackGroups.language = env.language;
    feedbackGroups.Update();
    sounds.inboxes = UISoundRequestManager::Inboxes{inbox, env.audioInbox};
    rumbles.uiInbox = inbox;
    rumbles.peripheralsInbox = env.peripheralsInbox;
    messages.services.uiInbox = inbox;
    UIMessageFrame frame;
    frame.gameClock = env.gameClock;
    // Without a simulation clock the messages, sequences and songs run on the game clock.
    frame.simulationClock = env.simulationClock != nullptr ? env.simulationClock : env.gameClock;
    frame.simulationClockRunning = env.simulationClockRunning;
    frame.env = &env;
    sequences.Update(frame);
    messages.Update(frame);
    // The layouts read this record during their update, so it has to be current before they run.
    FillLayoutServices(env);
    layouts.Update(*this, env);
    if (cameras.ScreenSizeChanged(env))
        cameras.Rebuild(env);
    cameras.Update(bindingManager, env);
    // The cameras have moved since the first fill, so the record is refreshed for the repeating
    // lists and elements that follow.
    FillLayoutServices(env);
    repeatingLists.Update(&layoutElements, &layoutServices);
    parameters.UpdateAll(bindingManager);
    elements.Update(gameLogic, env.LayoutsUpdate());
    if (env.LayoutsUpdate())
        layoutElements.UpdateAll(layoutServices);
    menus.Update();
    if (language != nullptr)
        language->Update(config.GetRecordHandle(kLanguageTableOffset));
    UISongFrame songFrame;
    songFrame.gameClock = frame.gameClock;
    songFrame.simulationClock = frame.simulationClock;
    songFrame.simulationClockRunning = frame.simulationClockRunning;
    songFrame.sounds = &sounds;
    songFrame.messages = &messages;
    songFrame.services = songServices;
    songs.Update(songFrame);
    sounds.Update(config.subtitlesFlag, language != nullptr ? language->GetStrings() : nullptr, env.voices, env.simulationClockRunning != 0);
    video.Step(env);
    palette.Update();
    colourCubes.Update(env.colourCubeList);
    rumbles.Update();
    if (inbox != nullptr)
        inbox->flags = uint8_t(inbox->flags & ~ModuleCommandBuffer::kPosting);
    State = 10;
}

void UIManagers::FillLayoutServices(const UIEnvironment& env)
{
    UILayouts::LayoutServices& s = layoutServices;
    s.bindings = bindingManager;
    s.gameLogicState = env.gameLogicState;
    s.tree = &bindingTree;
    s.watcher = &watchTable;
    s.drawList = &parameters;
    s.graphicsElapsedUs = env.graphicsElapsedUs;
    s.graphicsClockPaused = env.clockPaused;
    s.gameClock = env.gameClock;
    s.activeCamera = env.activeCamera;
    s.uiDefaultCamera = &cameras.GetDefaultCamera()->cameraToWorld;
    // The matrix, the selected flag and the camera pointer all come from this one result, so they
    // cannot disagree; with no camera selected they are null, 0 and null.
    const RenderCamera* blended = cameras.GetActiveCamera();
    s.uiBlendedCamera = blended != nullptr ? &blended->cameraToWorld : nullptr;
    s.uiCameraSelected = blended != nullptr ? 1 : 0;
    s.uiActiveCamera = blended;
    s.roadMap = &GetUIRoadMapData();
    s.findColour = &FindConfigColour;
    s.palette = &config;
    // The texts come from the block's language, whose string heap holds their buffers.
    s.strings = language != nullptr ? language->GetStrings() : nullptr;
}

// Each call starts again from the top and stops at the first part that is not done yet. The
// layouts go first because destroying them empties the element pool.
bool UIManagers::ShutdownStep()
{
    // State 1 means never prepared or already shut down, so a further call does not shut the
    // language down twice.
    if (State == 1)
        return true;
    State = 4;
    if (!layouts.Shutdown())
        return false;
    if (!elements.Shutdown())
        return false;
    // The pool is only checked here, not emptied: its elements go with the layouts that own them.
    if (layoutElements.ElementCount() != 0)
        return false;
    bindingTree.Clear();
    if (language != nullptr && !language->Shutdown())
        return false;
    State = 1;
    return true;
}

void UIManagers::Release()
{
    menus.Reset();
    if (language != nullptr)
        language->Release();
    messages.Reset();
    loadingScreens.Initialise();
    loadingScreens.persistentLayout = 0;
    GetUIRoadMapData().Release();
    formatter.Reset();
    sounds.Release();
    video.Reset();
    palette.Release();
    colourCubes.Release();
    parameters.ResetAll();
    // The lists are given the pool and the binding tree to reset against, so this comes before the
    // tree is cleared below.
    repeatingLists.Reset(&layoutElements, &bindingTree);
    songs.Reset();
    sequences.Reset();
    rumbles.Release();
    feedbackGroups.Release();
    bindingTree.Clear();
    watchTable.ResetAll();
    State = 0;
}
