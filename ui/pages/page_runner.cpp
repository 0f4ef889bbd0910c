/*
 * Runs the UI pages. Script commands and other callers edit a stack of contexts, each with its own
 * stack of pages, and the loader works towards the state that GetPageState derives from it. Init
 * prepares the members and registers the object for bindings, Start gives the members their heaps,
 * Update steps them once a frame, Stop takes them down before the heaps go, and Reset drops the
 * remaining state, after which Init is needed again. Binding paths come in through Evaluate, which
 * picks a member by root name. Text that begins with a brace is a template, expanded through those
 * same bindings before use.
 */
#include "ui/pages/page_runner.h"

#include <cstring>

#include "app/modules/module_directory.h"
#include "network/network_module.h"
#include "player/save/json_document.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/text_binding_readers.h"
#include "ui/pages/page_keys.h"
#include "ui/pages/ui_action_table.h"

namespace
{
// Deepest nesting of braced groups in one template.
constexpr uint32_t kMaxExpansionDepth = 8;

// Reports 1 until the first AdvancePage call. Init clears the flag behind it, while Start, Stop
// and Reset do not assign it, so the answer outlasts a stop and restart of the pages.
bool FirstVisitGetter(void* object, void* out, uint32_t)
{
    *static_cast<uint8_t*>(out) = static_cast<PageRunner*>(object)->advanced != 0 ? 0 : 1;
    return true;
}

// Expands the group that opens at text[0] into out. *close is the closing brace's position, or 0
// when the text ends inside the group.
bool ExpandGroup(const DovBinding::BindingManager* manager, char* out, uint32_t capacity, const char* text,
                 uint32_t* close, uint32_t depth)
{
    // The output is emptied before any check, so each early return below leaves a valid empty
    // string.
    if (out != nullptr && capacity != 0)
        out[0] = 0;
    *close = 0;
    // The outermost group has depth 0, so eight levels expand and a ninth makes the whole template
    // fail.
    if (text == nullptr || text[0] != '{' || depth >= kMaxExpansionDepth)
        return false;
    char path[PageRunner::kExpansionPathChars + 1];
    uint32_t length = 0;
    uint32_t i = 1;
    // Collects the path up to the closing brace. With "{a{b}c}" where {b} reads as "x", the path
    // becomes "axc" and *close ends up 6.
    for (;;)
    {
        const char c = text[i];
        // Text that ends inside the group is not an error: the result is true with empty output
        // and *close at 0.
        if (c == 0)
            return true;
        if (c == '}')
            break;
        if (c == '{')
        {
            uint32_t inner = 0;
            // The inner value is written straight onto the end of the path. length cannot exceed
            // kExpansionPathChars here, so at least one byte is left for the terminator.
            if (!ExpandGroup(manager, path + length, sizeof(path) - length, text + i, &inner, depth + 1))
                return false;
            // A closed group cannot report 0, because position 0 holds its opening brace. 0
            // therefore means the inner group was unterminated or too long, and the outer group
            // ends the same way.
            if (inner == 0)
                return true;
            length += uint32_t(std::strlen(path + length));
            // inner counts from the inner brace. In "{a{b}c}" i is 2 and inner is 2, so i moves to
            // 5, the "c".
            i += inner + 1;
            continue;
        }
        if (length >= PageRunner::kExpansionPathChars)
            return true;
        path[length++] = c;
        ++i;
    }
    path[length] = 0;
    // A path that exactly fills the buffer is refused too, since an inner value that was cut to
    // fit would look the same. The result is again true with empty output.
    if (length >= PageRunner::kExpansionPathChars)
        return true;
    DovBinding::BindingPath parsed;
    parsed.Parse(path, manager);
    if (!parsed.IsValid() || manager == nullptr)
        return false;
    DovBinding::BufferTextBindingReader reader(&parsed, manager);
    reader.Read(out, capacity);
    if (reader.HasFailed())
    {
        // Drops whatever the reader wrote before it failed, so a caller cannot pick up partial
        // text.
        if (out != nullptr && capacity != 0)
            out[0] = 0;
        return false;
    }
    *close = i;
    return true;
}

// Copies as much of text as fits and always terminates it: a capacity of 4 turns "abcdef" into
// "abc". capacity must be at least 1, as 0 would wrap in the subtraction, and text must not be
// null.
void CopyCut(char* out, uint32_t capacity, const char* text)
{
    const size_t length = strnlen(text, capacity - 1);
    std::memcpy(out, text, length);
    out[length] = 0;
}
} // namespace

// The slot is cast without a check, so it has to hold a NetworkModuleState. It may be empty, and
// IsConnectedAndLoggedIn counts null as not connected.
const NetworkModuleState* PageRunner::NetworkState()
{
    return static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}

bool PageRunner::IsConnectedAndLoggedIn()
{
    const NetworkModuleState* state = NetworkState();
    return state != nullptr && state->IsLoggedInToServer();
}

// The result is that of the session store alone. The binding registration below happens even when
// the store could not be made.
bool PageRunner::Init(DovBinding::BindingManager* manager, MemoryHeap* sessionHeap)
{
    active = offline = requestedPageDocumentUpdate = disconnected = online = hideAll = 0;
    session = SessionStore{};
    contexts.Init();
    manifest = ServerManifestFetch{};
    serverManifestState = kManifestNeverFetched;
    transitionDestination.Truncate(0);
    loader.Construct(this);
    document.Reset();
    trainingPlaying = trainingPaused = trainingWaiting = 0;
    training.Construct(this);
    dataRequests.Init();
    imageCache.Init();
    pageError = imageError = onlineAllowed = textSet = pageLoaded = advanced = 0;
    rivalryPaused = reconnectRequested = 0;
    text[0] = 0;
    bindingManager = manager;
    scriptHost.Construct(this);
    // The table is reset before the UI actions go in; the other way round the fresh registrations
    // would be lost.
    scriptHost.ResetActions();
    RegisterUiActions(scriptHost);
    controls.Init(this, nullptr, manager);
    const bool made = session.Init(sessionHeap);
    if (manager != nullptr)
    {
        manager->RegisterType("PageRunner", sizeof(PageRunner), "PageRunner");
        manager->RegisterObject("PageRunner", "PageRunner", this, "Page Runner State");
        manager->RegisterMethod("PageRunner", "FirstVisit", nullptr, FirstVisitGetter, 1,
                                DovBinding::EBindingValueType::Bool, 1,
                                "Is this the first time we have been to vantix this gameplay session?");
        // Init can run again on the same object after Reset, and this check avoids registering it
        // as the named source twice.
        if (manager->FindNamedSource(DovCore::StringCrc32Constant("Vantix")) != this)
            manager->RegisterNamedSource(this);
    }
    return made;
}

// Needs Init first, which supplies the binding manager handed to the adapters. A second call while
// active does nothing.
void PageRunner::Start()
{
    if (active != 0)
        return;
    // Comes first because the members below take their heaps from it.
    memory.Create();
    onlineAllowed = 1;
    imageCache.Start(this, memory.GetImageHeap(), memory.GetSharedHeap(), imagePalettes, profilePictures);
    // Set ahead of dataRequests.Start, so the services are in place when it runs.
    dataRequests.services = vantixServices;
    dataRequests.Start(memory.GetSharedHeap(), &imageCache, this);
    document.Start(memory.GetSharedHeap(), this);
    scriptHost.Start(memory.GetScriptHeap(), memory.GetSharedHeap());
    controls.Start(memory.GetSharedHeap());
    downloads.Start(this, memory.GetSharedHeap(), memory.GetBundleRegion());
    timers.Start(this, memory.GetSharedHeap());
    adapters.Start(this, memory.GetSharedHeap(), bindingManager);
    textEntry.Start(&memberLog);
    training.Start();
    // With online at 0, the first Update that finds a login treats it as a new one, so a manifest
    // fetched before a Stop is fetched again.
    online = 0;
    hideAll = 0;
    active = 1;
}

void PageRunner::Update(float frameSeconds)
{
    if (active == 0)
        return;
    // 1: online state.
    if (!IsConnectedAndLoggedIn())
        online = 0;
    else if (online == 0)
    {
        // Reached once per login, on the change from offline to online. It allows online use again
        // and asks for a manifest; a fetch or refetch already under way keeps its state.
        online = 1;
        onlineAllowed = 1;
        if (serverManifestState == kManifestNeverFetched)
            serverManifestState = kManifestFetching;
        else if (serverManifestState == kManifestFetched)
            serverManifestState = kManifestFetchAgain;
    }
    // 2: the server manifest.
    ManifestStep();
    // 3: a dying context the loader has hidden goes.
    if (contexts.dying != nullptr && contexts.dying->visible == 0)
    {
        // The context is freed once it is no longer visible, and the pointer is cleared because
        // IsContextVisible still looks at it.
        contexts.dying->Free();
        contexts.dying = nullptr;
    }
    // 4 and 5: the members.
    downloads.Update();
    document.Update();
    loader.Update(frameSeconds);
    dataRequests.Update();
    imageCache.Update();
    textEntry.Update();
    // A disconnect the scripts asked for takes its answer; nobody waits on it.
    if (disconnectRequest.state == NetworkRequest::kPending)
        disconnectRequest.Update();
    scriptHost.Update(loader.state != 0);
    training.Update();
    // 6: controls and timers run only on the page the stacks ask for.
    PageState wanted;
    // Asked for after the scripts have run, so page changes made earlier in this frame count.
    GetPageState(wanted);
    // In state 2 the comparison uses what the loader shows, otherwise what it was asked for. While
    // that differs from the wanted state, the controls and timers of the outgoing page stand
    // still, as they do during paused training.
    const PageState& current = loader.state == 2 ? loader.shown : loader.requested;
    if (loader.state != 0 && current.Equals(wanted) && !(trainingPlaying != 0 && trainingPaused != 0))
    {
        controls.Update(frameSeconds, trainingPlaying != 0);
        timers.Update(frameSeconds);
    }
}

// Advances the manifest by at most one state per call. A refetch first repeats Reset until it
// reports true and starts fetching on the next call, so it takes at least two frames. The
// never-fetched and fetched states do nothing here.
void PageRunner::ManifestStep()
{
    if (serverManifestState == kManifestFetching)
    {
        if (manifest.Update(memory.GetSharedHeap(), this))
            serverManifestState = kManifestFetched;
    }
    else if (serverManifestState == kManifestFetchAgain)
    {
        if (manifest.Reset())
            serverManifestState = kManifestFetching;
    }
}

// The members stop before memory.Release, since they were started on its heaps, and dataRequests
// stops before the image cache it was given. The context stack and session store are not released
// here, which is left to Reset. memberLog notes the steps passed.
void PageRunner::Stop()
{
    if (active == 0)
        return;
    textEntry.Release();
    adapters.Release();
    memberLog += "adapters;";
    timers.Release();
    downloads.Release();
    memberLog += "downloads;";
    controls.Stop();
    memberLog += "controls;";
    scriptHost.Stop();
    memberLog += "script host;";
    document.Stop();
    memberLog += "page document;";
    dataRequests.Stop();
    memberLog += "data requests;";
    imageCache.Release();
    memberLog += "image cache;";
    loader.Reset();
    training.Stop();
    manifest.Reset();
    memory.Release();
    pageError = 0;
    imageError = 0;
    active = 0;
}

// Leaves the binding manager null and does not register the UI actions again, so Init has to run
// before the next Start.
void PageRunner::Reset()
{
    bindingManager = nullptr;
    textSet = 0;
    text[0] = 0;
    loader.Construct(this);
    document.Reset();
    downloads.Reset();
    // Stop and Release come before the matching Init calls here and below, so that what the
    // members hold is let go before their fields are set afresh.
    dataRequests.Stop();
    dataRequests.Init();
    controls.Init(this, nullptr, nullptr);
    imageCache.Release();
    imageCache.Init();
    scriptHost.Construct(this);
    scriptHost.ResetActions();
    timers.Reset();
    textEntry.Reset();
    training.Reset();
    trainingPlaying = trainingPaused = trainingWaiting = 0;
    uiTelemetry = TelemetryEvent();
    disconnectRequest.Reset();
    contexts.activeCount = 0;
    session.Release();
}

bool PageRunner::OpenContext(const char* name, const char* firstPage)
{
    // Takes the snapshot of the online state that UpdateDeferredViewModel later compares with the
    // live one.
    RefreshOfflineFlag();
    if (contexts.PushContext(name, firstPage))
        return true;
    pageError = 1;
    return false;
}

// Pushes a page onto the top context. A full page stack or a failed template sets pageError; an
// empty name or no open context just returns false.
bool PageRunner::AdvancePage(const char* pageText)
{
    // Set before the name is resolved, so even a failed call ends the first visit.
    advanced = 1;
    FixedStringN<17> name;
    if (!ResolvePageName(pageText, name))
        return false;
    PageContext* top = contexts.GetTop();
    if (top == nullptr)
        return false;
    if (top->pageCount >= PageContext::kMaxPages)
    {
        pageError = 1;
        return false;
    }
    PageEntry& entry = top->pages[top->pageCount++];
    // The slot may still hold an earlier page's data, so it is cleared before the name is
    // appended.
    entry = PageEntry{};
    entry.name.Append(name.GetText());
    entry.method = kPageAdvance;
    return true;
}

// Overwrites the top page in place, so the stack keeps its depth and the replaced page cannot be
// returned to. It needs a page to replace, and unlike AdvancePage it does not end the first visit.
bool PageRunner::ChangePage(const char* pageText)
{
    FixedStringN<17> name;
    if (!ResolvePageName(pageText, name))
        return false;
    PageContext* top = contexts.GetTop();
    PageEntry* entry = top != nullptr ? top->Top() : nullptr;
    if (entry == nullptr)
        return false;
    *entry = PageEntry{};
    entry->name.Append(name.GetText());
    entry->method = kPageChange;
    return true;
}

// Searches the whole stack from the top, whereas CloseContext acts on the top context alone. Null
// means the name was not found or the discard was refused.
PageContext* PageRunner::CloseContextIfActive(const char* name)
{
    PageContext* context = contexts.FindContextFromTop(name);
    if (context == nullptr || !contexts.Discard(context))
        return nullptr;
    return context;
}

// Acts when the named context is on top; one further down is left alone and gives false.
bool PageRunner::SuspendContext(const char* name)
{
    const PageContext* top = contexts.GetTop();
    if (top == nullptr || name == nullptr || std::strcmp(top->name.GetText(), name) != 0)
        return false;
    SuspendTopContext();
    return true;
}

bool PageRunner::CloseContext(const char* name)
{
    const PageContext* top = contexts.GetTop();
    if (top == nullptr || name == nullptr || std::strcmp(top->name.GetText(), name) != 0)
        return false;
    CloseTopContext();
    return true;
}

// An idle loader counts as changing when the stacks already want a page loaded, which covers the
// time before it picks the request up.
uint32_t PageRunner::GetPageDisplayState()
{
    PageState wanted;
    GetPageState(wanted);
    if (loader.state == PageLoader::kIdle)
        return wanted.kind == PageState::kLoad ? kDisplayChanging : kDisplaySettled;
    return loader.IsShownStateCurrent() ? kDisplaySettled : kDisplayChanging;
}

void PageRunner::SuspendTopContext()
{
    if (PageContext* top = contexts.GetTop())
    {
        top->hide_req = 1;
        top->suspended = 1;
    }
}

// Lifts the hiding in either case; the result tells whether the pages come back online.
bool PageRunner::ShowPages()
{
    hideAll = 0;
    RefreshOfflineFlag();
    return offline == 0;
}

// An id of 0 stands for no exit point, so passing 0 clears it.
void PageRunner::SetContextExitPoint(uint64_t id)
{
    if (PageContext* context = contexts.FindLowestLoaded())
        context->exitPoint = id;
}

bool PageRunner::HasContextExitPoint(const char* name) const
{
    const PageContext* context = contexts.FindContext(name);
    return context != nullptr && context->exitPoint != 0;
}

// Reading also clears the exit point, so a second call gives 0. A missing context gives 0 as well.
uint64_t PageRunner::TakeContextExitPoint(const char* name)
{
    PageContext* context = contexts.FindContext(name);
    if (context == nullptr)
        return 0;
    const uint64_t id = context->exitPoint;
    context->exitPoint = 0;
    return id;
}

// A context on the stack takes precedence over a dying one. If a name is closed and opened again,
// the new context answers, even while the old one is still visible.
bool PageRunner::IsContextVisible(const char* name) const
{
    if (const PageContext* context = contexts.FindContextFromTop(name))
        return context->visible != 0;
    const PageContext* dying = contexts.dying;
    return dying != nullptr && name != nullptr && dying->name.Equals(name) && dying->visible != 0;
}

// The text belongs to the page's stack entry, which ChangePage rewrites, so it should not be kept
// across page changes. Null when no context is loaded or it has no page.
const char* PageRunner::GetCurrentPageName() const
{
    PageContext* context = contexts.FindLowestLoaded();
    PageEntry* top = context != nullptr ? context->Top() : nullptr;
    return top != nullptr ? top->name.GetText() : nullptr;
}

void PageRunner::GetPageState(PageState& out)
{
    if (hideAll == 0)
    {
        contexts.GetPageState(out);
        return;
    }
    // While everything is hidden the stacks are bypassed: the lowest loaded context gets a hide
    // state, and with none loaded the default state stands.
    out = PageState{};
    if (PageContext* context = contexts.FindLowestLoaded())
    {
        out.kind = PageState::kHide;
        out.context = context;
        PageEntry* top = context->Top();
        out.indexSlot = top != nullptr ? &top->state.index : nullptr;
    }
}

bool PageRunner::IsOnlineAvailable() const
{
    return IsConnectedAndLoggedIn() && manifest.serverActive != 0 && onlineAllowed != 0;
}

// Stores the opposite of IsOnlineAvailable as a snapshot. It does not follow later changes until
// OpenContext or ShowPages runs again.
void PageRunner::RefreshOfflineFlag()
{
    offline = (!(IsConnectedAndLoggedIn() && manifest.serverActive != 0) || onlineAllowed == 0) ? 1 : 0;
}

// A fetched manifest must be reset first, so it goes to the refetch state, while one that was
// never fetched can start directly. A fetch in progress is left as it is.
void PageRunner::RefreshServerManifest()
{
    if (serverManifestState == kManifestFetched)
        serverManifestState = kManifestFetchAgain;
    else if (serverManifestState == kManifestNeverFetched)
        serverManifestState = kManifestFetching;
}

// Either pointer may be null when the caller wants just the other value.
void PageRunner::GetLentImageMemory(void** base, uint32_t* size) const
{
    if (base != nullptr)
        *base = memory.lentBase;
    if (size != nullptr)
        *size = memory.lentSize;
}

// Expands the first group only: "{a}b" gives the value of a, and close, which may be null,
// receives 2 so that a caller can go on from there.
bool PageRunner::ExpandBindingText(char* out, uint32_t capacity, const char* source, uint32_t* close) const
{
    uint32_t at = 0;
    const bool ok = ExpandGroup(bindingManager, out, capacity, source, &at, 0);
    if (close != nullptr)
        *close = at;
    return ok;
}

// Plain names are cut to kPageNameChars. An unterminated template expands to empty text, so it
// returns false without setting pageError, unlike a template that fails.
bool PageRunner::ResolvePageName(const char* source, FixedString& out)
{
    out.Truncate(0);
    if (source == nullptr)
        return false;
    if (source[0] == '{')
    {
        char name[kPageNameChars + 1];
        if (!ExpandBindingText(name, sizeof(name), source))
        {
            pageError = 1;
            return false;
        }
        out.Append(name);
    }
    else
    {
        char name[kPageNameChars + 1];
        CopyCut(name, sizeof(name), source);
        out.Append(name);
    }
    return out.GetLength() != 0;
}

bool PageRunner::WriteSessionString(const char* name, const char* value, const char* scope)
{
    if (value == nullptr)
        return false;
    // Plain text is stored as it stands, even when empty. An expanded template that comes out
    // empty is not stored and gives false.
    if (value[0] != '{')
        return session.SetString(name, value, scope);
    char expanded[kCommandLinkChars + 1];
    if (!ExpandBindingText(expanded, sizeof(expanded), value))
    {
        pageError = 1;
        return false;
    }
    return expanded[0] != 0 && session.SetString(name, expanded, scope);
}

bool PageRunner::UpdateDeferredViewModel(const char* name)
{
    const JsonObject* page = document.GetDocument();
    const JsonValue* deferred = page != nullptr ? page->FindMember(DovUI::PageKeys::kDeferredViewmodels) : nullptr;
    const JsonValue* entry = deferred != nullptr && deferred->kind == kJsonObject && name != nullptr
                                 ? static_cast<const JsonObject*>(deferred)->FindMemberByName(name)
                                 : nullptr;
    // Covers a missing document, section or name as well as an entry of the wrong kind, since each
    // lookup above passes null along.
    if (entry == nullptr || entry->kind != kJsonObject)
    {
        pageError = 1;
        return false;
    }
    // The context was opened or shown online and the connection has since gone. The page document
    // is asked to update instead of sending a request. If the snapshot already said offline, the
    // request goes ahead.
    if (offline == 0 && !IsOnlineAvailable())
    {
        requestedPageDocumentUpdate = 1;
        return false;
    }
    return dataRequests.AddRequest(name, static_cast<const JsonObject*>(entry), VantixDataRequests::kReplaceOnArrival,
                                   false);
}

// A failed template leaves the previous link in place. One that expands to empty text still counts
// as set.
bool PageRunner::SetCommandLink(const char* source)
{
    if (source == nullptr)
        return false;
    if (source[0] == '{')
    {
        char expanded[kCommandLinkChars + 1];
        if (!ExpandBindingText(expanded, sizeof(expanded), source))
        {
            pageError = 1;
            return false;
        }
        CopyCut(text, sizeof(text), expanded);
    }
    else
        CopyCut(text, sizeof(text), source);
    textSet = 1;
    return true;
}

// The component at index one names the root, so with one at 1 the path needs at least two
// components, and the chosen member continues from index 2.
bool PageRunner::Evaluate(const DovBinding::BindingPath& path, uint32_t one, DovBinding::BindingReader& reader)
{
    namespace Keys = DovUI::PageKeys;
    if (path.componentCount <= int32_t(one))
        return false;
    const uint32_t root = path.componentHashes[one];
    switch (root)
    {
    case Keys::kRootAdapter:
        return adapters.Resolve(path, one + 1, reader);
    case Keys::kRootControls:
        return controls.Resolve(path, one + 1, reader);
    case Keys::kRootPage:
        return ResolvePageProperty(path, one + 1, reader);
    case Keys::kRootSession:
        return JsonDocument::ReadPath(session.root, path, one + 1, reader);
    case Keys::kRootTimer:
        return timers.Resolve(path, one + 1, reader);
    case Keys::kRootImage:
        return imageCache.ResolveBinding(path, one + 1, reader);
    case Keys::kRootServer:
        // In other fetch states the manifest document is not read and the path does not resolve.
        if (manifest.state != ServerManifestFetch::kNew && manifest.state != ServerManifestFetch::kDone)
            return false;
        return JsonDocument::ReadPath(manifest.document, path, one + 1, reader);
    default:
        // No built-in root matched, so the requests are given index one rather than one + 1 and
        // see the unmatched component itself.
        return dataRequests.ResolveBinding(path, one, reader);
    }
}

bool PageRunner::ResolvePageProperty(const DovBinding::BindingPath& path, uint32_t p, DovBinding::BindingReader& reader)
{
    namespace Keys = DovUI::PageKeys;
    if (path.componentCount <= int32_t(p))
        return false;
    uint8_t value = 0;
    switch (path.componentHashes[p])
    {
    case Keys::kJustDisconnected:
        value = disconnected;
        break;
    case Keys::kIsConnected:
        // While a fetch or refetch is pending the answer is null, which lets a page tell "not
        // known yet" from a plain no.
        if (serverManifestState == kManifestFetching || serverManifestState == kManifestFetchAgain)
        {
            reader.OnNull();
            return true;
        }
        value = IsOnlineAvailable() ? 1 : 0;
        break;
    case Keys::kIsDownloading:
        // True while either images or data requests are outstanding.
        value = imageCache.IsDownloading() || dataRequests.HasPendingRequests() ? 1 : 0;
        break;
    case Keys::kPageLoaded:
        value = pageLoaded;
        break;
    case Keys::kIsTrainingPlaying:
        value = trainingPlaying;
        break;
    case Keys::kAboutToAdvancePage:
        // This and the following cases pass on the loader's event flags without clearing them.
        value = loader.events[PageLoader::kAboutToAdvancePage];
        break;
    case Keys::kJustAdvancedPage:
        value = loader.events[PageLoader::kJustAdvancedPage];
        break;
    case Keys::kAboutToGoBackPage:
        value = loader.events[PageLoader::kAboutToGoBackPage];
        break;
    case Keys::kJustGoneBackPage:
        value = loader.events[PageLoader::kJustGoneBackPage];
        break;
    case Keys::kAboutToChangePage:
        value = loader.events[PageLoader::kAboutToChangePage];
        break;
    case Keys::kJustChangedPage:
        value = loader.events[PageLoader::kJustChangedPage];
        break;
    default:
        return false;
    }
    reader.OnBool(value);
    return true;
}
