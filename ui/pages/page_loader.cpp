/*
 * Moves one page at a time through loading, showing and unloading, advanced by one Update call a
 * frame. Loading and unloading share a single step number: a load raises it, and a load that fails
 * only switches the state, so the unload enters at the matching case and undoes what was reached.
 * The page wanted is copied from the runner into requested, then into shown once it is up, and a
 * difference between the two starts the unload. Waits are plain returns that leave the step as it
 * is, so the same case runs again next frame. The document read on the way supplies the view
 * models, scripts, controls and screen settings.
 */
#include "ui/pages/page_loader.h"

#include <cstring>

#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "core/time/game_clock.h"
#include "player/save/json_document.h"
#include "player/system_module.h"
#include "resource/loader/loader_messages.h"
#include "ui/pages/page_keys.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/page_screen_links.h"
#include "ui/pages/server_manifest.h"

namespace
{
// Answers every call as an idle screen when the game logic has handed the runner none.
PageScreenLinks g_noScreen;

namespace Keys = DovUI::PageKeys;

// A definition's member by its key's name hash.
const JsonValue* DocMember(const JsonObject* object, uint32_t key)
{
    return object != nullptr ? object->FindMember(key) : nullptr;
}

// A member compared by name: the movie record's, and a transition's destination.
const JsonValue* DocMemberByName(const JsonObject* object, const char* name)
{
    return object != nullptr ? object->FindMemberByName(name) : nullptr;
}

// A missing member and a member of another kind both give null, so callers make one check. A
// "controls" that holds 3 reads the same as no "controls" at all.
const JsonObject* DocObject(const JsonObject* object, uint32_t key)
{
    const JsonValue* value = DocMember(object, key);
    return value != nullptr && value->kind == kJsonObject ? static_cast<const JsonObject*>(value) : nullptr;
}

// Callers read null as "no usable integer" whether the key is absent or holds something else; a
// "postfx" of 2.5 therefore ends as colour cube 0. The cast only fits AsInteger's parameter,
// nothing is written.
const JsonInteger* DocInteger(const JsonObject* object, uint32_t key)
{
    return JsonValue::AsInteger(const_cast<JsonValue*>(DocMember(object, key)));
}

// The page's view models: each member an object handed to the data requests as a new data set
// (answered inside the game when local); false at the first that is no object or is refused.
bool AddDataRequests(VantixDataRequests& requests, const JsonObject* viewModels, bool local)
{
    // The null test sits in the loop condition, so a page without the object adds nothing and
    // still succeeds. That is what makes the local view models optional.
    for (uint32_t m = 0; viewModels != nullptr && m < viewModels->count; ++m)
    {
        const JsonMember& member = viewModels->members[m];
        // Stops at the first bad member; the ones before it have already been handed over by then.
        if (member.value == nullptr || member.value->kind != kJsonObject ||
            !requests.AddRequest(member.name, static_cast<const JsonObject*>(member.value), VantixDataRequests::kAdd,
                                 local))
            return false;
    }
    return true;
}

// Gives 0 when there is no system module, which makes the movie choice fall on the first entry of
// the list.
uint64_t SimulationMicroseconds()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    const SystemModule* system = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
    return system != nullptr ? system->GetSimClock()->timeUs : 0;
}

// The second and third table are attached to the request added last, so they have to follow
// AddBundle directly. The completion word is kept by address across frames, which is why callers
// pass a member and not a local.
void AddCategories(BundleLoadList& list, const char* path, uint32_t* completion)
{
    list.AddBundle(path, PageLoader::kCategories[0], completion, 0);
    list.AddTableToLast(PageLoader::kCategories[1], true);
    list.AddTableToLast(PageLoader::kCategories[2], true);
}

// Any value other than 2 and 3 ends a wait, a failed load included, so success has to be read from
// the completion word and not from the list's state.
bool IsListBusy(int32_t listState)
{
    return listState == 2 || listState == 3;
}
} // namespace

// Only overwrites fields. No bundle, download block or page member is given back here, so a loader
// in the middle of a page must be unwound through Update first.
void PageLoader::Construct(PageRunner* owner)
{
    runner = owner;
    requested = PageState{};
    shown = PageState{};
    // Points into this object: a plain copy of a loader would go on pointing at the state of the
    // one it was copied from.
    activeState = &requested;
    state = kIdle;
    step = 0;
    pageName.Truncate(0);
    bundleFile.Truncate(0);
    bundlePath.Truncate(0);
    downloaded = 0;
    downloadData = nullptr;
    downloadSize = 0;
    for (uint8_t& e : events)
        e = 0;
    unloadDelay = 0.0f;
    movieId = 0;
    movieName.Truncate(0);
    movieStopped = forceStopMovieOnUnload = subtitleOverride = savedSubtitles = pageSubtitles = blackBackgroundSet = 0;
    loads.Reset();
    unloads.Reset();
    completion = 0;
    updates = 0;
}

// Paths, lists and flags stay as they are. The next load sets the ones it depends on again in its
// first step and resets the load list before filling it.
void PageLoader::Reset()
{
    state = kIdle;
    step = 0;
}

// Never returns null, so callers use the result without a check. The link is read from the runner
// at each call, so a screen replaced between frames is picked up.
PageScreenLinks* PageLoader::Screen() const
{
    return runner != nullptr && runner->screen != nullptr ? runner->screen : &g_noScreen;
}

// The document belongs to the runner and can go while a page waits, so steps ask for it again
// instead of keeping the pointer over frames.
const JsonObject* PageLoader::Document() const
{
    return runner != nullptr ? runner->document.GetDocument() : nullptr;
}

// An allow list: '.', '/', '\' and ':' all fall outside it, so neither ".." nor a drive or folder
// can get into the path. "Garage_2" passes and "a.b" fails at the dot. Bytes above 127 fail
// whether char is signed or not, and an empty name is refused because it would give a file called
// just ".BNDL".
bool PageLoader::IsSafePageName(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return false;
    for (const char* c = name; *c != 0; ++c)
    {
        const bool ok = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
                        *c == '_' || *c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// Asks into a local instead of requested, because the unload reads requested to learn how the page
// is being left.
bool PageLoader::IsShownStateCurrent() const
{
    if (state != kShown || runner == nullptr)
        return false;
    PageState current;
    runner->GetPageState(current);
    return shown.Equals(current);
}

// Plays whatever movieId holds, so a caller with a new movie sets that first. Update uses it
// unchanged to start a movie again after it ended.
void PageLoader::PlayBackgroundMovie()
{
    Screen()->PlayVideo(movieId, kMovieIdBit, 1, 1);
}

void PageLoader::StopMovie()
{
    Screen()->StopVideo();
}

// Keeps the step untouched, so each caller must still be at a step whose unload case fits what it
// has taken. The unwinding begins on the next frame, since Update returns straight after the load
// steps.
void PageLoader::Abandon()
{
    // The unload starts at the step the load reached.
    state = kUnloading;
}

void PageLoader::Update(float frameSeconds)
{
    ++updates;
    if (runner == nullptr)
        return;
    if (state == kIdle)
    {
        // The wanted state is read only here and while a page is shown. A change asked for during
        // a load or an unload is therefore noticed afterwards, and a load under way is finished
        // first.
        runner->GetPageState(requested);
        if (requested.kind != PageState::kLoad)
        {
            // Between two pages the loader is idle for a moment with a new load waiting, and the
            // black background stays up. It goes only when there is nothing to load, and the flag
            // makes that happen once.
            if (blackBackgroundSet != 0)
            {
                Screen()->SetBlackBackground(false);
                blackBackgroundSet = 0;
            }
            return;
        }
        activeState = &requested;
        state = kLoading;
        step = 0;
    }
    if (state == kLoading)
    {
        RunLoadSteps();
        // An abandoned load has already switched to unloading, so the state is tested again before
        // the page counts as shown.
        if (state == kLoading && step == kLoadedStep)
            state = kShown;
        return;
    }
    if (state == kShown)
    {
        // A page that shows online data is not kept on screen once the connection drops.
        if (runner->trainingPlaying == 0 && runner->dataRequests.usesOnlineData != 0 && runner->offline == 0 &&
            !runner->IsOnlineAvailable())
        {
            // Returns at once, so the unload starts next frame, with requested still holding the
            // state of the frame before.
            state = kUnloading;
            step = kLoadedStep;
            return;
        }
        runner->GetPageState(requested);
        if (requested.Equals(shown))
        {
            PageScreenLinks* screen = Screen();
            // Movie number 0 means nothing is playing. With movieId 21 and no stop asked for, 21
            // is started again, and on the next frame the number is no longer 0, so nothing more
            // is asked.
            if (screen->GetVideoMovieNumber() == 0 && movieId != 0 && movieStopped == 0)
                PlayBackgroundMovie();
            KeepSubtitleOverride();
            return;
        }
        // Falls through to the unload below, so the leaving events are raised in the frame that
        // noticed the change.
        state = kUnloading;
        step = kLoadedStep;
    }
    if (state == kUnloading)
    {
        // The linger counts frames from the one after the page was left.
        if (step == 10)
            unloadDelay -= frameSeconds;
        RunUnloadSteps();
        // The bundle path is cleared only here because the unload list needs it at step 6. The
        // next page is looked at on the following frame.
        if (state == kUnloading && step == 0)
        {
            runner->requestedPageDocumentUpdate = 0;
            runner->disconnected = 0;
            bundleFile.Truncate(0);
            bundlePath.Truncate(0);
            state = kIdle;
        }
    }
}

// Runs on each frame the shown page stays wanted. With the player's setting on and a page value of
// false, subtitles are off, come on while training plays, and go off again afterwards.
void PageLoader::KeepSubtitleOverride()
{
    if (subtitleOverride == 0)
        return;
    // While a training sequence plays the player's own setting holds; otherwise the page's
    // value does (switching it off regardless would undo a page's "showSubtitles": true on the
    // frame after it was applied).
    Screen()->SetSubtitles(runner->trainingPlaying != 0 ? savedSubtitles != 0 : pageSubtitles != 0);
}

// A break carries on with the next step in the same frame, a return waits for the next one.
// Several steps can so pass in one call when nothing has to be waited for.
void PageLoader::RunLoadSteps()
{
    PageScreenLinks* screen = Screen();
    // Points into requested, which is not rewritten while a load runs, so the text stays valid
    // over all the steps below.
    const char* page = requested.page.GetText();
    for (;;)
    {
        switch (step)
        {
        case 0:
        case 1:
        {
            runner->pageError = 0;
            runner->imageError = 0;
            runner->RefreshOfflineFlag();
            runner->dataRequests.usesOnlineData = 0;
            // Set as the load begins and not when the page is up. The last unload case clears it
            // again, also for a load that failed.
            if (requested.context != nullptr)
                requested.context->visible = 1;
            screen->ShowRandomLoadingScreen(kLoadingReason);
            screen->SetBlackBackground(true);
            blackBackgroundSet = 1;
            unloadDelay = 0.0f;
            downloaded = 0;
            downloadData = nullptr;
            downloadSize = 0;
            bundleFile.Truncate(0);
            bundlePath.Truncate(0);
            // The name becomes a file path: a name from a script or a binding that could leave
            // the screens folder is refused.
            if (!IsSafePageName(page))
            {
                runner->pageError = 1;
                // Step 1 sends the unwinding to its last case: no bundle, layout or document has
                // been asked for yet.
                step = 1;
                Abandon();
                return;
            }
            // The file name is upper case whatever the page's spelling: "garage" becomes
            // "GARAGE.BNDL" and then "UI\SCREENS\GARAGE.BNDL". The page name itself keeps its case
            // for the document lookup.
            bundleFile.Append(page);
            bundleFile.Append(".BNDL");
            bundleFile.MakeUpper();
            bundlePath.Append("UI\\SCREENS\\");
            bundlePath.Append(bundleFile.GetText());
            step = 2;
            break;
        }
        case 2:
        {
            if (runner->serverManifestState == PageRunner::kManifestFetching ||
                runner->serverManifestState == PageRunner::kManifestFetchAgain)
                return;
            // An offline page skips the download steps. As downloaded was cleared in step 1, step
            // 5 then takes the copy on disk.
            if (runner->offline != 0)
            {
                runner->dataRequests.pageLoading = 0;
                step = 5;
                return;
            }
            runner->dataRequests.pageLoading = 1;
            const JsonObject* record = ServerManifest::FindBundleRecord(runner->manifest.document,
                                                                        runner->manifest.serverActive != 0, page);
            // Without a usable record there is nothing to download and the disk copy is loaded,
            // just as for an offline page.
            if (!ServerManifest::IsValidBundleRecord(record))
            {
                step = 5;
                return;
            }
            step = 3;
            break;
        }
        case 3:
            runner->downloads.Request(page);
            step = 4;
            break;
        case 4:
        {
            if (runner->downloads.IsBusy())
                return;
            // The flag is cleared as it is read, so the failure counts against this page and not
            // the next. At step 4 no bundle has been submitted, so the unload has none to release.
            if (runner->downloads.failed != 0)
            {
                runner->downloads.failed = 0;
                runner->pageError = 1;
                Abandon();
                return;
            }
            ScreenBundleCache::TakeResult taken;
            // From here the cached block is held for this loader and must be given back with
            // Untake on each way out. When no copy is found, downloaded stays 0 and the disk copy
            // is used.
            runner->downloads.Take(page, taken);
            downloaded = taken.found;
            downloadData = taken.block;
            downloadSize = taken.size;
            step = 5;
            break;
        }
        case 5:
        {
            loads.Reset();
            if (downloaded != 0)
            {
                // The downloaded copy is loaded from memory; one that does not match its digest
                // (or a delta, which cannot be applied) fails the page rather than quietly
                // showing the older copy on disk.
                const JsonObject* record = ServerManifest::FindBundleRecord(
                    runner->manifest.document, runner->manifest.serverActive != 0, page);
                const bool valid = ServerManifest::IsValidBundleRecord(record);
                const JsonValue* md5 = DocMember(record, Keys::kDownloadMd5);
                const JsonValue* isDelta = DocMember(record, Keys::kDownloadIsDelta);
                const char* digest = md5 != nullptr && md5->kind == kJsonString
                                         ? static_cast<const JsonString*>(md5)->text
                                         : nullptr;
                // The value is read only behind the valid test, on which the cast relies for a
                // member that is present and a bool.
                const bool delta = valid && static_cast<const JsonBool*>(isDelta)->value != 0;
                if (!loads.AddBundleFromMemory(bundlePath.GetText(), downloadData, downloadSize, kCategories[0],
                                               &completion, digest, delta ? BundleLoadList::FlagMemoryDelta : 0))
                {
                    // The list refused the copy, so nothing will read the block and it goes back
                    // now. The step is still 5, below the unload case that would release a bundle.
                    runner->downloads.Untake(page);
                    downloaded = 0;
                    downloadData = nullptr;
                    downloadSize = 0;
                    runner->pageError = 1;
                    Abandon();
                    return;
                }
                loads.AddTableToLast(kCategories[1], true);
                loads.AddTableToLast(kCategories[2], true);
            }
            else
            {
                AddCategories(loads, bundlePath.GetText(), &completion);
            }
            loads.Submit();
            step = 6;
            break;
        }
        case 6:
            if (IsListBusy(loads.state))
                return;
            // The block may be given back only after the list has stopped reading it. This stands
            // before the completion test so that a failed load returns it too.
            if (downloaded != 0)
            {
                runner->downloads.Untake(page);
                downloaded = 0;
                downloadData = nullptr;
                downloadSize = 0;
            }
            // A bundle that failed to load holds no page document: the page fails here rather
            // than waiting on a document that cannot come.
            if (completion != LoadStatusDone)
            {
                // The step is still 6, so the unwinding submits an unload for the bundle but skips
                // the cases for layouts, scripts and controls.
                runner->pageError = 1;
                Abandon();
                return;
            }
            step = 7;
            break;
        case 7:
            runner->document.Queue(page);
            step = 8;
            break;
        case 8:
        {
            if (runner->document.IsBusy())
                return;
            const JsonObject* document = Document();
            // The name is compared as well, because a document left from another page must not
            // pass for this one.
            const bool current =
                document != nullptr && std::strcmp(runner->document.GetDocumentName(), page) == 0;
            // ApplyPage later reads the layout set and the controls without checks, so a document
            // lacking one of these four must be stopped here.
            if (!current || DocObject(document, Keys::kControls) == nullptr ||
                DocInteger(document, Keys::kLayoutgroup) == nullptr ||
                DocInteger(document, Keys::kLayoutset) == nullptr || DocObject(document, Keys::kViewmodels) == nullptr)
            {
                runner->pageError = 1;
                Abandon();
                return;
            }
            if (!AddDataRequests(runner->dataRequests, DocObject(document, Keys::kViewmodels), false) ||
                !AddDataRequests(runner->dataRequests, DocObject(document, Keys::kLocalViewmodels), true))
            {
                runner->pageError = 1;
                Abandon();
                return;
            }
            if (const JsonObject* scripts = DocObject(document, Keys::kScripts))
            {
                for (uint32_t m = 0; m < scripts->count; ++m)
                {
                    const JsonMember& member = scripts->members[m];
                    if (member.value == nullptr || member.value->kind != kJsonString)
                    {
                        // A script entry that is no string marks the error but does not end the
                        // load; the remaining scripts are still added.
                        runner->pageError = 1;
                        continue;
                    }
                    runner->scriptHost.AddScript(member.name, static_cast<const JsonString*>(member.value)->text);
                }
            }
            if (const JsonObject* adapters = DocObject(document, Keys::kAdapters))
                runner->adapters.Create(adapters);
            runner->timers.Create(DocObject(document, Keys::kTimers));
            // The layout group is asked for now so that it can come up while data and scripts are
            // still loading; step 10 waits for all three.
            screen->SetRequestedGroup(uint32_t(DocInteger(document, Keys::kLayoutgroup)->value));
            screen->ClearGroupLoadFlags();
            // The load has no step 9: that number is used by the unload alone.
            step = 10;
            break;
        }
        case 10:
        {
            const JsonInteger* groupValue = DocInteger(Document(), Keys::kLayoutgroup);
            if (groupValue == nullptr)
            {
                // The document went while the page waited.
                runner->pageError = 1;
                Abandon();
                return;
            }
            const uint32_t group = uint32_t(groupValue->value);
            if (runner->dataRequests.HasPendingRequests() || runner->scriptHost.IsLoading() ||
                !screen->IsGroupRunning(group))
                return;
            // The connection went while the page waited. This unwinds without setting pageError,
            // and if the page is still wanted the next load refreshes the offline flag first.
            if (runner->offline == 0 && !runner->IsOnlineAvailable())
            {
                Abandon();
                return;
            }
            runner->dataRequests.pageLoading = 0;
            screen->ClearLoadingReason(kLoadingReason);
            // Must come before requested is copied, and after the waits, because it builds the
            // controls on a running layout group.
            ApplyPage();
            shown = requested;
            // requested will be overwritten by the next wanted page, so the context to hide later
            // has to be found through shown from here on.
            activeState = &shown;
            runner->textSet = 0;
            runner->text[0] = 0;
            runner->pageLoaded = 1;
            runner->controls.OnPageLoaded();
            if (shown.context != nullptr)
            {
                shown.context->curr_page.Truncate(0);
                shown.context->curr_page.Append(page);
                shown.context->loaded = 1;
            }
            step = kLoadedStep;
            return;
        }
        default:
            return;
        }
    }
}

// Runs once for each page that gets up, and depends on the checks of step 8. It reads requested,
// as shown still holds its old value at this point.
void PageLoader::ApplyPage()
{
    PageScreenLinks* screen = Screen();
    const JsonObject* document = Document();
    // 1: screen and controls.
    screen->SetRequestedScreen(uint32_t(DocInteger(document, Keys::kLayoutset)->value));
    runner->controls.Build(DocObject(document, Keys::kControls));
    // 2: post-processing.
    const JsonInteger* postFx = DocInteger(document, Keys::kPostfx);
    // A missing or unusable value sets cube 0, so the colours of the page before do not carry
    // over.
    screen->SetColourCubeNumber(postFx != nullptr ? uint32_t(postFx->value) : 0);
    // 3: the background movie.
    ApplyBackgroundMovie(DocMember(document, Keys::kBackgroundmovie));
    // 4: the black background.
    const JsonValue* black = DocMember(document, Keys::kRenderBlackBackground);
    // Only a real JSON false turns the background off; a missing member or a number such as 0
    // leaves it on.
    screen->SetBlackBackground(black != nullptr && black->kind == kJsonBool ? static_cast<const JsonBool*>(black)->value != 0
                                                                             : true);
    // 5: subtitles.
    const JsonValue* subtitles = DocMember(document, Keys::kShowSubtitles);
    if (subtitles != nullptr && subtitles->kind == kJsonBool)
    {
        // A page can hide subtitles but not force them on a player who has them off. For that
        // reason the saved value is 1 whenever the override is set.
        if (screen->GetSubtitles())
        {
            savedSubtitles = 1;
            subtitleOverride = 1;
            pageSubtitles = static_cast<const JsonBool*>(subtitles)->value != 0 ? 1 : 0;
            screen->SetSubtitles(pageSubtitles != 0);
        }
    }
    else
        subtitleOverride = 0;
    // 6: the name, and the position a page reached by going back had.
    pageName.Truncate(0);
    pageName.Append(requested.page.GetText());
    // Has to follow Build, since the position is read back into the controls just made. The index
    // is copied because the call takes a pointer.
    if (requested.method == kPageBack)
    {
        uint32_t restored = requested.restoredIndex;
        runner->controls.ReadFromSession(&restored);
    }
    // 7: the training sequences.
    runner->training.Read(DocObject(document, Keys::kTraining));
    // 8: events.
    for (uint8_t& e : events)
        e = 0;
    if (requested.method == kPageAdvance)
        events[kJustAdvancedPage] = 1;
    else if (requested.method == kPageBack)
        events[kJustGoneBackPage] = 1;
    else if (requested.method == kPageChange)
        events[kJustChangedPage] = 1;
}

// Takes an object with a name and a list, a movie number, or the text for stop or continue; a
// missing member or another kind stops the movie. Clearing movieStopped first lets Update replay
// an ended movie unless a branch below sets it again.
void PageLoader::ApplyBackgroundMovie(const JsonValue* movie)
{
    PageScreenLinks* screen = Screen();
    movieStopped = 0;
    if (movie != nullptr && movie->kind == kJsonObject)
    {
        const auto* object = static_cast<const JsonObject*>(movie);
        const JsonValue* nameValue = DocMemberByName(object, Keys::kMovieNameText);
        const JsonArray* movies = JsonValue::AsArray(const_cast<JsonValue*>(DocMemberByName(object, Keys::kMoviesText)));
        if (nameValue == nullptr || nameValue->kind != kJsonString || movies == nullptr || movies->count == 0)
        {
            // Without a name or a list to choose from the page has no background movie.
            movieName.Truncate(0);
            movieStopped = 1;
            StopMovie();
            return;
        }
        const char* name = static_cast<const JsonString*>(nameValue)->text;
        // The same name keeps the movie that was picked, without a new choice. Stored names are
        // cut to 15 characters, so a longer one could match by its beginning only; the length test
        // makes such a name pick again.
        if (movieName.GetLength() != 0 && std::strncmp(movieName.GetText(), name, kMovieNameChars) == 0 &&
            strnlen(name, kMovieNameChars + 1) <= kMovieNameChars)
            return;
        char cut[kMovieNameChars + 1];
        const size_t length = strnlen(name, kMovieNameChars);
        std::memcpy(cut, name, length);
        cut[length] = 0;
        movieName.Truncate(0);
        movieName.Append(cut);
        // Only the low 32 bits of the clock count: with a low word of 5 and three movies, 5 % 3
        // picks index 2. The empty list was turned away above, so there is no division by zero.
        const uint32_t pick = uint32_t(SimulationMicroseconds()) % movies->count;
        const JsonInteger* chosen = JsonValue::AsInteger(movies->GetElement(pick));
        // An entry that is no integer, or 0, leaves the movie and movieId as they were, although
        // the new name is already stored.
        if (chosen != nullptr && uint32_t(chosen->value) != 0)
        {
            movieId = uint32_t(chosen->value);
            PlayBackgroundMovie();
        }
        return;
    }
    movieName.Truncate(0);
    if (movie != nullptr && movie->kind == kJsonInteger)
    {
        const int64_t value = static_cast<const JsonInteger*>(movie)->value;
        // Cut to 32 bits: 4294967305 is 2^32 + 9 and so means movie 9. An id of 0 changes nothing
        // on screen.
        const uint32_t id = uint32_t(value);
        if (id == 0)
            return;
        // A movie already playing under this id goes on undisturbed when the next page names it
        // too. The one exception is the replay id, which is compared uncut.
        if (screen->GetVideoMovieNumber() == 0 || id != movieId)
        {
            movieId = id;
            PlayBackgroundMovie();
        }
        else if (value == int64_t(kReplayMovieId))
            PlayBackgroundMovie();
        return;
    }
    if (movie != nullptr && movie->kind == kJsonString)
    {
        const char* text = static_cast<const JsonString*>(movie)->text;
        // "Continue" starts the last movie only if none is playing, and any other text leaves
        // things as they are.
        if (std::strcmp(text, Keys::kStopText) == 0)
        {
            movieStopped = 1;
            StopMovie();
        }
        else if (std::strcmp(text, Keys::kContinueText) == 0 && screen->GetVideoMovieNumber() == 0)
            PlayBackgroundMovie();
        return;
    }
    movieStopped = 1;
    StopMovie();
}

// The order is 11, 10, 8, 9, 7, 6, 5 and then the shared last case, and an abandoned load may
// enter at a lower number. Each case must therefore cope with a page that was never shown.
void PageLoader::RunUnloadSteps()
{
    PageScreenLinks* screen = Screen();
    for (;;)
    {
        switch (step)
        {
        case 11:
        {
            const JsonObject* transitions = DocObject(Document(), Keys::kTransitions);
            const JsonInteger* message =
                runner->transitionDestination.GetLength() != 0
                    ? JsonValue::AsInteger(const_cast<JsonValue*>(
                          DocMemberByName(transitions, runner->transitionDestination.GetText())))
                    : nullptr;
            // Cleared whether or not a message was found, so that a destination cannot apply to a
            // later page.
            runner->transitionDestination.Truncate(0);
            if (message != nullptr)
            {
                screen->ClearTransitionQueue();
                screen->PushTransitionMessage(uint32_t(message->value));
            }
            if (shown.context != nullptr)
            {
                shown.context->curr_page.Truncate(0);
                shown.context->loaded = 0;
            }
            runner->pageLoaded = 0;
            runner->controls.OnPageUnloading();
            // Hiding raises the same event as advancing. When nothing is wanted any more, the
            // events are left as they stand.
            if (requested.kind == PageState::kLoad || requested.kind == PageState::kHide)
            {
                events[kJustAdvancedPage] = events[kJustGoneBackPage] = events[kJustChangedPage] = 0;
                if (requested.kind == PageState::kHide || requested.method == kPageAdvance)
                    events[kAboutToAdvancePage] = 1;
                else if (requested.method == kPageBack)
                    events[kAboutToGoBackPage] = 1;
                else if (requested.method == kPageChange)
                    events[kAboutToChangePage] = 1;
            }
            // The position is stored when going forward or hiding, not when going back or changing
            // page. It must happen before step 7 releases the controls that hold it.
            const bool advance =
                requested.kind == PageState::kLoad && requested.method == kPageAdvance && requested.fake == 0;
            if ((advance || requested.kind == PageState::kHide) && requested.indexSlot != nullptr)
                runner->controls.WriteToSession(requested.indexSlot);
            // With frames of 0.1 s the value goes 0.25, 0.15, 0.05 and then below zero, so the
            // unload moves on at the third frame after this one.
            unloadDelay = kLingerSeconds;
            step = 10;
            return;
        }
        case 10:
            // A load abandoned at step 10 arrives with the delay at 0 and passes straight through.
            if (unloadDelay > 0.0f)
                return;
            runner->textEntry.CloseKeyboard();
            if (forceStopMovieOnUnload != 0)
            {
                forceStopMovieOnUnload = 0;
                StopMovie();
            }
            pageName.Truncate(0);
            step = 8;
            break;
        case 8:
            screen->SetRequestedGroup(0);
            screen->SetRequestedScreen(0);
            step = 9;
            break;
        case 9:
            // A sequence the page plays as it is left holds the unload until it has played.
            runner->trainingWaiting = 1;
            if (runner->training.HasUnloadSequences() || runner->training.IsPlaying())
                return;
            // Restored only after the leaving sequences have ended. Clearing the flag then keeps
            // the override from reaching the next page.
            if (subtitleOverride != 0)
                screen->SetSubtitles(savedSubtitles != 0);
            subtitleOverride = 0;
            step = 7;
            break;
        case 7:
            // Nothing the page built is released while the layout group is still up.
            if (screen->GetGroupState() != PageScreenLinks::kGroupIdle)
                return;
            // The document goes last, as the adapters, timers and controls were created from its
            // objects.
            runner->adapters.Release();
            runner->timers.Stop();
            runner->controls.ReleaseAll();
            runner->scriptHost.ReleaseScripts();
            runner->document.Release();
            step = 6;
            break;
        case 6:
            // Names the same path and the same three tables as the load did.
            unloads.Reset();
            unloads.AddBundle(bundlePath.GetText(), kCategories[0], &completion);
            unloads.AddTableToLast(kCategories[1], true);
            unloads.AddTableToLast(kCategories[2], true);
            unloads.Submit();
            step = 5;
            break;
        case 5:
            if (IsListBusy(unloads.state))
                return;
            step = 4;
            break;
        case 4:
        case 3:
        case 2:
        case 1:
            // activeState is shown for a page that was up and requested for a load that failed, so
            // both hide the right context. This must come before shown is emptied.
            if (activeState != nullptr && activeState->context != nullptr)
                activeState->context->visible = 0;
            shown = PageState{};
            activeState = &requested;
            // A load that failed before step 10 still has its loading screen up, and this takes it
            // down.
            screen->ClearLoadingReason(kLoadingReason);
            step = 0;
            return;
        default:
            return;
        }
    }
}
