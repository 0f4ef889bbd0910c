#pragma once
// Page contexts: named stacks of pages (the pages of one feature or flow), kept on a stack of
// active contexts. Navigation only edits these stacks; once a frame the page runner derives from
// them the one page state that should be on screen. Main thread only.
#include <cstdint>
#include <string>

#include "core/text/fixed_string.h"

// How a page was last entered.
enum PageMethod : uint32_t
{
    kPageAdvance = 0,
    kPageBack = 1,
    kPageChange = 2,
    kPageNoMethod = 3,
};

struct PageContext;

// What should be on screen: nothing, page P of context C reached by method M, or context C
// hidden.
struct PageState
{
    enum Kind : uint32_t
    {
        kNoop = 0,
        kLoad = 1,
        kHide = 2,
    };

    uint32_t kind = kNoop;
    FixedStringN<17> page;
    PageContext* context = nullptr;
    uint32_t method = kPageNoMethod;
    // An ADVANCE with no page behind it.
    uint8_t fake = 0;
    // BACK: the entry's remembered position.
    uint32_t restoredIndex = 0;
    // ADVANCE: the position slot of the page being left; HIDE: the top page's.
    uint32_t* indexSlot = nullptr;

    // Kinds equal and, for LOAD, the same context, method and page name; the fake flag, the
    // restored index and the slot take no part.
    bool Equals(const PageState& other) const;
    void Print(std::string& out) const;
};

struct PageEntry
{
    FixedStringN<17> name;
    uint32_t method = kPageAdvance;
    struct
    {
        uint32_t index = 0;
    } state;
};

struct PageContext
{
    static constexpr uint32_t kMaxPages = 12;

    uint8_t inUse = 0;
    // Set while the loader shows or hides a page of this context.
    uint8_t visible = 0;
    // A page of this context is on screen.
    uint8_t loaded = 0;
    FixedStringN<17> name;
    PageContext* prev_ctxt = nullptr;
    FixedStringN<17> curr_page;
    uint8_t suspended = 0;
    uint8_t hide_req = 0;
    PageEntry pages[kMaxPages];
    uint32_t pageCount = 0;
    uint64_t exitPoint = 0;

    PageEntry* Top() { return pageCount != 0 ? &pages[pageCount - 1] : nullptr; }
    // The page `depth` below the top, continuing through the earlier contexts; null past the end.
    PageEntry* GetPageFromTop(uint32_t depth);
    void GetPageState(PageState& out);
    // Back to a free record.
    void Free();
};

class ContextManager
{
public:
    static constexpr uint32_t kMaxContexts = 8;

    void Init();
    // Resumes a suspended top context of that name with BACK, or opens a fresh one on the first
    // free record. False when all eight records are in use.
    bool PushContext(const char* name, const char* firstPage);
    // A visible top becomes the dying context (hidden by the loader, freed afterwards); any other
    // top is freed at once.
    void PopTopContext();
    // Drops the top page, or pops the context at its last page.
    void GoBack();
    void GetPageState(PageState& out);

    PageContext* GetTop() const { return activeCount != 0 ? active[activeCount - 1] : nullptr; }
    // The lowest, or the topmost, active context of that name; null when none.
    PageContext* FindContext(const char* name) const;
    PageContext* FindContextFromTop(const char* name) const;
    // The lowest active context with a page on screen.
    PageContext* FindLowestLoaded() const;
    // Removes that context from the stack and frees it; the dying context's link is moved past
    // it. False when it is not active.
    bool Discard(PageContext* context);
    // The name of the page below the current one, across contexts; null when none.
    const char* GetPreviousPageName() const;
    // "ContextManager; N active contexts" and a block per context.
    void Dump(std::string& out) const;

    PageContext contexts[kMaxContexts];
    PageContext* active[kMaxContexts] = {};
    uint32_t activeCount = 0;
    PageContext* dying = nullptr;
};
