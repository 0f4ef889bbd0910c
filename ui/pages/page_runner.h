#pragma once
// The page runner: runs the rivalry feature's data-described screen pages. It keeps the page
// contexts, derives each frame which page should be on screen, owns the members that load and
// run a page, and publishes its state to bindings as the root "PageRunner" and through its own
// node "Vantix". The save-game block initialises, starts, updates, stops and resets it. Members
// never fail loudly: bad documents, unresolved names and failed requests raise pageError (or
// imageError) and leave the rest of the page working. Main thread only.
#include <cstdint>
#include <string>

#include "core/text/fixed_string.h"
#include "network/network_request.h"
#include "network/telemetry_event.h"
#include "resource/binding/binding_manager.h"
#include "ui/pages/adapter_set.h"
#include "ui/pages/feature_memory.h"
#include "ui/pages/page_contexts.h"
#include "ui/pages/page_controls.h"
#include "ui/pages/page_document_loader.h"
#include "ui/pages/page_game_links.h"
#include "ui/pages/page_loader.h"
#include "ui/pages/page_screen_links.h"
#include "ui/pages/page_script_host.h"
#include "ui/pages/page_text_entry.h"
#include "ui/pages/page_timers.h"
#include "ui/pages/screen_bundle_cache.h"
#include "ui/pages/server_manifest.h"
#include "ui/pages/session_store.h"
#include "ui/pages/training_sequence_player.h"
#include "ui/pages/vantix_data_requests.h"
#include "ui/pages/vantix_image_cache.h"

class MemoryHeap;
struct NetworkModuleState;

class PageRunner : public DovBinding::IBindingNamedSource
{
public:
    enum ManifestState : uint32_t
    {
        kManifestNeverFetched = 0,
        kManifestFetching = 1,
        kManifestFetched = 2,
        kManifestFetchAgain = 3,
    };
    static constexpr uint32_t kPageNameChars = 16;
    static constexpr uint32_t kCommandLinkChars = 511;
    // A binding path inside braces holds fewer characters than this.
    static constexpr uint32_t kExpansionPathChars = 255;

    // Clears every member, creates the empty session root in the session heap and registers the
    // runner with the binding manager (type, root object, "FirstVisit" and the "Vantix" node).
    // False when the session root cannot be made.
    bool Init(DovBinding::BindingManager* manager, MemoryHeap* sessionHeap);
    void Start();
    void Update(float frameSeconds);
    void Stop();
    void Reset();

    // Navigation.
    bool OpenContext(const char* name, const char* firstPage);
    bool AdvancePage(const char* text);
    bool ChangePage(const char* text);
    void GoBackAPage() { contexts.GoBack(); }
    void CloseTopContext() { contexts.PopTopContext(); }
    // Discards the context of that name at once (no hide step); null when none is active.
    PageContext* CloseContextIfActive(const char* name);
    void SuspendTopContext();
    void HideAllPages() { hideAll = 1; }
    bool ShowPages();
    void SetContextExitPoint(uint64_t id);
    bool HasContextExitPoint(const char* name) const;
    uint64_t TakeContextExitPoint(const char* name);

    // What the game flow asks beside the contexts' stacks. The named context is suspended or
    // closed only while it is the top one (the flow acts on the context it opened); false, and
    // nothing done, otherwise.
    bool SuspendContext(const char* name);
    bool CloseContext(const char* name);
    // kDisplaySettled while the loader shows what the stacks ask for, or is idle with nothing to
    // show; kDisplayChanging while it loads, unloads or has still to follow a change.
    static constexpr uint32_t kDisplayChanging = 1;
    static constexpr uint32_t kDisplaySettled = 2;
    uint32_t GetPageDisplayState();
    // The flow's hold on the rivalry pages: resuming works the offline flag out again.
    void PauseRivalry() { rivalryPaused = 1; }
    void ResumeRivalry()
    {
        rivalryPaused = 0;
        RefreshOfflineFlag();
    }

    // Queries.
    bool IsContextActive(const char* name) const { return contexts.FindContextFromTop(name) != nullptr; }
    bool IsContextVisible(const char* name) const;
    const char* GetPreviousPageName() const { return contexts.GetPreviousPageName(); }
    // The name of the top page of the lowest loaded context; null when none is loaded.
    const char* GetCurrentPageName() const;
    void GetPageState(PageState& out);
    bool IsOnlineAvailable() const;
    // The rivalry service is up for this player (logged in, connected, the server active and the
    // pages allowed online): the photo requests then show their second sharing notice.
    bool IsRivalryServiceActive() const { return IsOnlineAvailable(); }
    void RefreshOfflineFlag();
    void DisallowOnline() { onlineAllowed = 0; }
    void RefreshServerManifest();
    void GetLentImageMemory(void** base, uint32_t* size) const;
    bool LendImageMemory() { return memory.LendImageMemory(imageCache); }
    void ReturnImageMemory() { memory.ReturnImageMemory(imageCache); }
    void DumpContexts(std::string& out) const { contexts.Dump(out); }

    // Texts. A text that starts with '{' is a template: its first braced group (nested groups
    // expanded first) is a binding path, replaced by the text of its value. False when the path
    // does not parse or resolve; an unterminated group or a path of 255 or more characters gives
    // the empty text and true. The closing brace's position goes to *close when asked.
    bool ExpandBindingText(char* out, uint32_t capacity, const char* text, uint32_t* close = nullptr) const;
    // The page name of a text: a template expanded into 16 characters, or the text cut to 16.
    bool ResolvePageName(const char* text, FixedString& out);

    // Session variables.
    bool WriteSessionString(const char* name, const char* value, const char* scope);
    bool WriteSessionInt(const char* name, int64_t value, const char* scope) { return session.SetInt(name, value, scope); }
    bool WriteSessionBool(const char* name, bool value, const char* scope) { return session.SetBool(name, value, scope); }
    bool WriteSessionDouble(const char* name, double value, const char* scope)
    {
        return session.SetDouble(name, value, scope);
    }
    bool DeleteSessionVariable(const char* name, const char* scope) { return session.DeleteVariable(name, scope); }
    bool DeleteSessionNamespace(const char* path) { return session.DeleteNamespace(path); }
    void ResetSession() { session.Clear(); }
    bool SetCommandLink(const char* text);
    // The page document's deferred view model of that name (an object member of
    // "deferredViewmodels") handed to the data requests, its old data set replaced once the new
    // one has arrived. An online page waits while online data is not available: the document is
    // marked for an update and nothing is asked. False, with pageError, for a missing or malformed
    // entry.
    bool UpdateDeferredViewModel(const char* name);

    // The "Vantix" node.
    const char* GetName() override { return "Vantix"; }
    bool Evaluate(const DovBinding::BindingPath& path, uint32_t one, DovBinding::BindingReader& reader) override;
    // Listing is the data requests' (their data sets).
    bool EnumerateMembers(const DovBinding::BindingPath& path, uint32_t one, MemberCallback callback,
                          void* context) override
    {
        return dataRequests.EnumerateMembers(path, one, callback, context);
    }

    static const NetworkModuleState* NetworkState();
    static bool IsConnectedAndLoggedIn();

    uint8_t active = 0;
    uint8_t offline = 0;
    uint8_t requestedPageDocumentUpdate = 0;
    uint8_t disconnected = 0;
    uint8_t online = 0;
    uint8_t hideAll = 0;
    FeatureMemory memory;
    SessionStore session;
    ContextManager contexts;
    ServerManifestFetch manifest;
    uint32_t serverManifestState = kManifestNeverFetched;
    FixedStringN<17> transitionDestination;
    PageLoader loader;
    PageDocumentLoader document;
    VantixDataRequests dataRequests;
    PageControlSet controls;
    VantixImageCache imageCache;
    PageScriptHost scriptHost;
    ScreenBundleCache downloads;
    PageTimers timers;
    AdapterSet adapters;
    TextEntry textEntry;
    TrainingSequencePlayer training;
    uint8_t trainingPlaying = 0;
    uint8_t trainingPaused = 0;
    uint8_t trainingWaiting = 0;
    uint8_t pageError = 0;
    uint8_t imageError = 0;
    uint8_t onlineAllowed = 0;
    uint8_t textSet = 0;
    char text[kCommandLinkChars + 1] = {};
    uint8_t pageLoaded = 0;
    DovBinding::BindingManager* bindingManager = nullptr;
    // What the data requests and the image cache read of the game: set by the game logic before
    // Start.
    VantixGameServices* vantixServices = nullptr;
    DovBinding::IImageTable* imagePalettes = nullptr;
    VantixProfilePictures* profilePictures = nullptr;
    // The screen around the pages (layouts, post-processing, movie, messages); the game logic's.
    PageScreenLinks* screen = nullptr;
    // The message sequences, feedback groups, unlocks and profile the training player reaches.
    TrainingSequenceLinks* trainingLinks = nullptr;
    // The game records, UI managers and view models the game actions reach; the game logic's.
    PageGameLinks* game = nullptr;
    // The one telemetry event the page scripts build and send, and the disconnect they ask for.
    TelemetryEvent uiTelemetry;
    NetworkRequest disconnectRequest;
    uint8_t advanced = 0;
    // Set by the game flow: the rivalry pages are held, and a reconnection is asked for.
    uint8_t rivalryPaused = 0;
    uint8_t reconnectRequested = 0;
    // Members note their release here ("adapters;timers;..."), for the order of Stop.
    std::string memberLog;

private:
    bool ResolvePageProperty(const DovBinding::BindingPath& path, uint32_t p, DovBinding::BindingReader& reader);
    void ManifestStep();
};
