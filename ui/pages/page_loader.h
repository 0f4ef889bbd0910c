#pragma once
// The page loader: makes the screen follow the page runner's page state. For a LOAD it loads the
// page's screen bundle (UI\SCREENS\PAGE.BNDL), reads and checks the page document, builds the
// page's scripts, adapters and controls, waits for the layouts and scripts, and shows the page;
// for anything else it tears the page down again in reverse and releases the bundle. It applies
// the document's screen settings (post-processing, background movie, black background,
// subtitles) and publishes the six one-frame page events. Every wait is a poll once a frame.
#include <cstdint>

#include "core/text/fixed_string.h"
#include "resource/loader/request_lists.h"
#include "ui/pages/page_contexts.h"

class JsonObject;
class JsonValue;
class PageRunner;
class PageScreenLinks;

class PageLoader
{
public:
    enum Event : uint32_t
    {
        kAboutToAdvancePage = 0,
        kAboutToGoBackPage = 1,
        kAboutToChangePage = 2,
        kJustAdvancedPage = 3,
        kJustGoneBackPage = 4,
        kJustChangedPage = 5,
        kEventCount = 6,
    };
    enum State : uint32_t
    {
        kIdle = 0,
        kLoading = 1,
        kShown = 2,
        kUnloading = 3,
    };
    static constexpr uint32_t kLoadedStep = 11;
    static constexpr float kLingerSeconds = 0.25f;
    static constexpr uint32_t kLoadingReason = 6;
    // The memory categories a screen bundle's request carries.
    static constexpr uint32_t kCategories[3] = {10, 9, 19};
    // A movie id whose only set bit is bit 56.
    static constexpr uint64_t kMovieIdBit = uint64_t(1) << 56;
    // The movie id that replays when it is already playing.
    static constexpr uint32_t kReplayMovieId = 735467;
    static constexpr uint32_t kMovieNameChars = 15;

    void Construct(PageRunner* owner);
    // Idle at step 0 at once, without unwinding.
    void Reset();
    void Update(float frameSeconds);
    bool IsBusy() const { return state != kIdle; }
    // Shown, and the shown state is the one the runner asks for.
    bool IsShownStateCurrent() const;

    void PlayBackgroundMovie();
    // The document's "backgroundmovie" member (null when missing) applied to the video request.
    void ApplyBackgroundMovie(const JsonValue* movie);
    // A page name may hold letters, digits, '_' and '-' only: it becomes part of a file path.
    static bool IsSafePageName(const char* name);

    PageRunner* runner = nullptr;
    PageState requested;
    PageState shown;
    PageState* activeState = nullptr;
    uint32_t state = kIdle;
    uint32_t step = 0;
    FixedStringN<17> pageName;
    FixedStringN<32> bundleFile;
    FixedStringN<256> bundlePath;
    uint8_t downloaded = 0;
    void* downloadData = nullptr;
    uint32_t downloadSize = 0;
    uint8_t events[kEventCount] = {};
    float unloadDelay = 0.0f;
    uint32_t movieId = 0;
    FixedStringN<16> movieName;
    uint8_t movieStopped = 0;
    uint8_t forceStopMovieOnUnload = 0;
    uint8_t subtitleOverride = 0;
    uint8_t savedSubtitles = 0;
    // The page document's own subtitle value, what the setting keeps while the page is up.
    uint8_t pageSubtitles = 0;
    uint8_t blackBackgroundSet = 0;
    BundleLoadList loads;
    BundleUnloadList unloads;
    uint32_t completion = 0;
    // Frames stepped.
    uint32_t updates = 0;

private:
    PageScreenLinks* Screen() const;
    const JsonObject* Document() const;
    void RunLoadSteps();
    void RunUnloadSteps();
    void Abandon();
    void ApplyPage();
    void KeepSubtitleOverride();
    void StopMovie();
};
