#pragma once
// What the page runner's loader and UI actions reach of the screen around the pages: the layout
// manager's group and screen, the colour-cube selector, the loading screens, the background video
// request, the "Transition" message queue, the subtitle setting and the game logic's default-page
// overrides. The UI managers and the game logic sit above the pages' library, so the game logic
// hands the runner an object that answers these; without one every call does nothing and every
// question answers as an idle screen would.
#include <cstdint>

#include "core/text/fixed_string.h"

namespace DovBinding
{
class ILocalisedTextSource;
}

class PageScreenLinks
{
public:
    static constexpr uint32_t kGroupIdle = 0;

    virtual ~PageScreenLinks() = default;

    // Layouts.
    virtual void SetRequestedGroup(uint32_t) {}
    virtual void SetRequestedScreen(uint32_t) {}
    // Clears the layout manager's LoadGroupBundle and ShowLoadingScreenForGroup flags.
    virtual void ClearGroupLoadFlags() {}
    virtual uint32_t GetGroupState() const { return kGroupIdle; }
    // The requested group is that one, its record is loaded and the group runs.
    virtual bool IsGroupRunning(uint32_t) const { return true; }

    // Post-processing and loading screens.
    virtual void SetColourCubeNumber(uint32_t) {}
    virtual void ShowRandomLoadingScreen(uint32_t) {}
    // The reason's bit and its chosen layout.
    virtual void ClearLoadingReason(uint32_t) {}
    virtual void SetBlackBackground(bool) {}

    // The background movie.
    virtual uint32_t GetVideoMovieNumber() const { return 0; }
    virtual void PlayVideo(uint32_t, uint64_t, uint32_t, uint32_t) {}
    virtual void StopVideo() {}

    // The "Transition" queue of the UI message manager.
    virtual void ClearTransitionQueue() {}
    virtual void PushTransitionMessage(uint32_t) {}

    // The user's subtitle setting.
    virtual bool GetSubtitles() const { return false; }
    virtual void SetSubtitles(bool) {}

    // The game logic's table of default pages by context; false when it cannot take the entry.
    virtual bool SetDefaultPageOverride(const char*, const char*) { return false; }

    // The language manager, for bound values read as display text; null formats without one.
    virtual DovBinding::ILocalisedTextSource* GetTextSource() const { return nullptr; }
};

// The game logic's four default-page overrides {context, page}: an entry of the same context
// (exact comparison) gets the new page, else a new entry is appended; a fifth distinct context
// is refused and the table left as it was.
struct DefaultPageOverrides
{
    static constexpr uint32_t kEntries = 4;
    static constexpr uint32_t kNameChars = 16;

    bool Set(const char* context, const char* page);
    // The page for the context; null when none is set.
    const char* Find(const char* context) const;

    struct Entry
    {
        FixedStringN<kNameChars + 1> context;
        FixedStringN<kNameChars + 1> page;
    } entries[kEntries];
    uint32_t count = 0;
};
