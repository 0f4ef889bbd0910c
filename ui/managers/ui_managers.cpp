#include "ui/managers/ui_managers.h"

#include "app/modules/module_command_buffer.h"
#include "ui/managers/ui_record_reader.h"

UIManagers::UIManagers() : bindingTree(nullptr) {}

void UIManagers::Initialise(void* logic, DovBinding::BindingManager* bindings, IUILanguageLifecycle* lang)
{
    gameLogic = logic;
    bindingManager = bindings;
    language = lang;
    config.Initialise(bindings);
    menus.Initialise(bindings);
    messages.Initialise(bindings, UIMessageServices{&feedbackGroups, &formatter, &sounds, &rumbles}, logic);
    elements.Empty();
    layouts.Initialise(&elements, nullptr, logic);
    if (language != nullptr)
        language->Initialise(logic);
    loadingScreens.Initialise();
    signals.Initialise(bindings);
    video.movie = 0;
    video.movieId = 0;
    formatter.Initialise(nullptr, bindings, nullptr);
    sounds.Initialise(bindings);
    video.Reset();
    video.active = 0;
    palette.Initialise(bindings, &config);
    feedbackTable.Initialise(&config);
    colourCubes.Initialise();
    cameras.Initialise(&config);
    parameters.ResetAll();
    songs = Songs();
    rumbles.Initialise();
    feedbackGroups.Initialise();
    new (&bindingTree) DovBinding::BindingTree(bindings);
    watchTable.Init(bindings, &bindingTree);
    bindingTreeReady = 0;
    layoutHeapGiven = 0;
    State = 1;
}

bool UIManagers::Prepare(const UIEnvironment& env, const UIManagerArenas& arenas)
{
    if (State >= 3)
        return true;
    State = 2;
    bool all = elements.SetArena(arenas.elementStore.base, arenas.elementStore.size, 0);
    all = config.Load(kConfigCategory, kFurtherCategory, env) && all;
    if (layoutHeapGiven == 0 && layouts.SetArena(arenas.layoutHeap.base, arenas.layoutHeap.size))
        layoutHeapGiven = 1;
    all = layoutHeapGiven != 0 && all;
    palette.resourceType = kImageResourceType;
    all = feedbackTable.Resolve() && all;
    all = cameras.Prepare(env) && all;
    if (bindingTreeReady == 0 && arenas.bindingHeap != nullptr)
    {
        bindingTree.Init(arenas.bindingHeap);
        bindingTreeReady = 1;
    }
    all = bindingTreeReady != 0 && all;
    if (config.IsLoaded())
        all = language != nullptr && language->Load(config.GetRecordHandle(kLanguageTableOffset), arenas.bindingHeap) &&
              all;
    else
        all = false;
    if (all)
        State = 3;
    return all;
}

void UIManagers::CompactStores()
{
    State = 5;
    layouts.Compact();
    elements.Compact();
    State = 6;
}

void UIManagers::RebuildDrawLists()
{
    State = 7;
    elements.RebuildDrawList(parameters);
    State = 8;
}

void UIManagers::Update(const UIEnvironment& env)
{
    State = 9;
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
    messages.Update(env.gameClock);
    layouts.Update(*this, env);
    if (cameras.ScreenSizeChanged(env))
        cameras.Rebuild(env);
    cameras.Update(bindingManager, env);
    parameters.UpdateAll(bindingManager);
    elements.Update(gameLogic, env.LayoutsUpdate());
    menus.Update();
    if (language != nullptr)
        language->Update(config.GetRecordHandle(kLanguageTableOffset));
    sounds.Update(config.subtitlesFlag, nullptr, env.voices, env.simulationClockRunning != 0);
    video.Step(env);
    palette.Update();
    colourCubes.Update(env.colourCubeList);
    rumbles.Update();
    if (inbox != nullptr)
        inbox->flags = uint8_t(inbox->flags & ~ModuleCommandBuffer::kPosting);
    State = 10;
}

bool UIManagers::ShutdownStep()
{
    if (State == 1)
        return true;
    State = 4;
    if (!layouts.Shutdown())
        return false;
    if (!elements.Shutdown())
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
    formatter.Reset();
    sounds.Release();
    video.Reset();
    palette.Release();
    colourCubes.Release();
    parameters.ResetAll();
    songs.requestedTrack = 0;
    songs.currentTrack = 0;
    rumbles.Release();
    feedbackGroups.Release();
    bindingTree.Clear();
    watchTable.ResetAll();
    State = 0;
}
