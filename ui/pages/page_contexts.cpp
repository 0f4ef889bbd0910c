/*
 * Keeps the navigation stacks and derives from them the page state that should be on screen.
 * Pushing, popping and going back only move records and set the method of the page that ends up on
 * top; GetPageState later reads that method to decide what the state carries. A context sits in a
 * fixed record, is listed from bottom to top in the active array, and also links to the one it was
 * pushed over through prev_ctxt, so a removal has to keep both in step. A popped context that is
 * still visible leaves the array but keeps its record as the dying one, and holds back the next
 * page until it is no longer visible.
 */
#include "ui/pages/page_contexts.h"

#include <cstring>

namespace
{
// Adding a null pointer to a std::string is undefined, so null gets a visible marker instead.
void AppendText(std::string& out, const char* text)
{
    out += text != nullptr ? text : "<NULLSTRING>";
}

const char* Bool(uint8_t value)
{
    return value != 0 ? "true" : "false";
}

void Assign(FixedString& out, const char* text)
{
    // Append adds to what is there, so the old text has to be cut first.
    out.Truncate(0);
    out.Append(text != nullptr ? text : "");
}
} // namespace

bool PageState::Equals(const PageState& other) const
{
    if (kind != other.kind)
        return false;
    // Two HIDE states therefore count as equal even when they name different contexts.
    if (kind != kLoad)
        return true;
    return context == other.context && method == other.method &&
           std::strcmp(page.GetText(), other.page.GetText()) == 0;
}

void PageState::Print(std::string& out) const
{
    switch (kind)
    {
    case kNoop:
        out += "[NOOP page state]";
        return;
    case kHide:
        out += "[HIDE page state, context=";
        AppendText(out, context != nullptr ? context->name.GetText() : nullptr);
        out += "]";
        return;
    case kLoad:
        out += "[LOAD page state, context=";
        AppendText(out, context != nullptr ? context->name.GetText() : nullptr);
        out += ", method=";
        if (method == kPageAdvance)
            out += fake != 0 ? "ADVANCE(fake)" : "ADVANCE";
        else if (method == kPageBack)
            out += "BACK";
        else if (method == kPageChange)
            out += "CHANGE";
        else
            out += "<invalid>";
        out += ", page='";
        AppendText(out, page.GetText());
        out += "']";
        return;
    default:
        out += "[invalid page state]";
        return;
    }
}

PageEntry* PageContext::GetPageFromTop(uint32_t depth)
{
    PageContext* context = this;
    // The chain of earlier contexts ends within the eight records; the guard keeps a corrupt
    // link from looping.
    for (uint32_t guard = 0; context != nullptr && guard < ContextManager::kMaxContexts; ++guard)
    {
        if (depth < context->pageCount)
            return &context->pages[context->pageCount - 1 - depth];
        // Cannot wrap, because depth is at least pageCount here. Example: with 2 pages on this
        // context and 3 on the earlier one, depth 3 becomes 1 and selects pages[3 - 1 - 1], the
        // middle page of the earlier context.
        depth -= context->pageCount;
        context = context->prev_ctxt;
    }
    return nullptr;
}

void PageContext::GetPageState(PageState& out)
{
    // Starting from a fresh state matters for the page name too, which is appended below.
    out = PageState{};
    PageEntry* top = Top();
    // A requested hide wins over whatever page is on top.
    if (hide_req != 0)
    {
        out.kind = PageState::kHide;
        out.context = this;
        // The slot points into the live page entry, not at a copy, so it is good only while that
        // entry stays on its stack.
        out.indexSlot = top != nullptr ? &top->state.index : nullptr;
        return;
    }
    if (top == nullptr)
        return;
    out.kind = PageState::kLoad;
    out.context = this;
    out.page.Append(top->name.GetText());
    out.method = top->method;
    if (top->method == kPageBack)
        out.restoredIndex = top->state.index;
    else if (top->method == kPageAdvance)
    {
        // Depth 1 is the page the advance came from. For the first page of a context it lies in an
        // earlier context, and when there is none the advance is marked fake.
        PageEntry* below = GetPageFromTop(1);
        if (below != nullptr)
            out.indexSlot = &below->state.index;
        else
            out.fake = 1;
    }
}

void PageContext::Free()
{
    // The pages and the other flags keep their old values; PushContext resets the whole record
    // before using it again.
    inUse = 0;
    name.Truncate(0);
    prev_ctxt = nullptr;
}

void ContextManager::Init()
{
    for (PageContext& c : contexts)
        c = PageContext{};
    for (PageContext*& a : active)
        a = nullptr;
    activeCount = 0;
    dying = nullptr;
}

bool ContextManager::PushContext(const char* name, const char* firstPage)
{
    PageContext* top = GetTop();
    // Only the first 16 characters are compared, and a null name is treated as empty.
    if (top != nullptr && top->suspended != 0 && std::strncmp(top->name.GetText(), name != nullptr ? name : "", 16) == 0)
    {
        // On a resume firstPage is ignored: the context continues on the page it had on top.
        top->suspended = 0;
        top->hide_req = 0;
        if (PageEntry* page = top->Top())
            page->method = kPageBack;
        return true;
    }
    PageContext* record = nullptr;
    for (PageContext& c : contexts)
        if (c.inUse == 0)
        {
            record = &c;
            break;
        }
    // The records can run out before the active count reaches eight, since a dying context keeps
    // its record: seven active and one dying already fill them.
    if (record == nullptr || activeCount >= kMaxContexts)
        return false;
    *record = PageContext{};
    record->inUse = 1;
    Assign(record->name, name);
    record->prev_ctxt = top;
    Assign(record->pages[0].name, firstPage);
    record->pages[0].method = kPageAdvance;
    record->pageCount = 1;
    active[activeCount++] = record;
    return true;
}

void ContextManager::PopTopContext()
{
    PageContext* top = GetTop();
    if (top == nullptr)
        return;
    if (top->visible != 0)
    {
        // The record stays in use with its link intact, because it still has to be hidden; it only
        // leaves the active array.
        top->hide_req = 1;
        dying = top;
        active[--activeCount] = nullptr;
        return;
    }
    Discard(top);
}

bool ContextManager::Discard(PageContext* context)
{
    uint32_t at = 0;
    while (at < activeCount && active[at] != context)
        ++at;
    if (context == nullptr || at == activeCount)
        return false;
    // Links to this context are moved before Free, which clears the prev_ctxt they take over.
    if (dying != nullptr && dying->prev_ctxt == context)
        dying->prev_ctxt = context->prev_ctxt;
    // A context pushed above this one links past it.
    for (uint32_t i = at + 1; i < activeCount; ++i)
        if (active[i]->prev_ctxt == context)
            active[i]->prev_ctxt = context->prev_ctxt;
    // Closes the gap and keeps the order: discarding B from A, B, C gives A, C, C, and clearing
    // the last slot leaves A, C.
    for (uint32_t i = at; i + 1 < activeCount; ++i)
        active[i] = active[i + 1];
    active[--activeCount] = nullptr;
    context->Free();
    return true;
}

void ContextManager::GoBack()
{
    PageContext* top = GetTop();
    if (top == nullptr)
        return;
    if (top->pageCount > 1)
    {
        // With 3 pages the count drops to 2, pages[2] is cleared and pages[1] is marked as reached
        // by BACK.
        --top->pageCount;
        top->pages[top->pageCount] = PageEntry{};
        top->Top()->method = kPageBack;
        return;
    }
    PopTopContext();
    PageContext* now = GetTop();
    // A suspended context is left alone here; PushContext marks its page when it resumes it.
    if (now != nullptr && now->suspended == 0)
        if (PageEntry* page = now->Top())
            page->method = kPageBack;
}

void ContextManager::GetPageState(PageState& out)
{
    // While the dying context is visible the answer is NOOP, so the page underneath waits until
    // the hide is done.
    if ((dying == nullptr || dying->visible == 0) && activeCount != 0)
    {
        GetTop()->GetPageState(out);
        return;
    }
    out = PageState{};
}

PageContext* ContextManager::FindContext(const char* name) const
{
    for (uint32_t i = 0; name != nullptr && i < activeCount; ++i)
        if (active[i]->name.Equals(name))
            return active[i];
    return nullptr;
}

PageContext* ContextManager::FindContextFromTop(const char* name) const
{
    // Testing before decrementing lets the unsigned index reach 0 without wrapping: with two
    // active contexts it visits 1, then 0.
    for (uint32_t i = activeCount; name != nullptr && i-- > 0;)
        if (active[i]->name.Equals(name))
            return active[i];
    return nullptr;
}

PageContext* ContextManager::FindLowestLoaded() const
{
    for (uint32_t i = 0; i < activeCount; ++i)
        if (active[i]->loaded != 0)
            return active[i];
    return nullptr;
}

const char* ContextManager::GetPreviousPageName() const
{
    PageContext* top = GetTop();
    if (top == nullptr)
        return nullptr;
    if (top->pageCount > 1)
        return top->pages[top->pageCount - 2].name.GetText();
    // Looks just one context down, by position in the active array; if that context has no pages
    // the answer is null.
    if (activeCount >= 2)
    {
        PageContext* below = active[activeCount - 2];
        return below->pageCount != 0 ? below->pages[below->pageCount - 1].name.GetText() : nullptr;
    }
    return nullptr;
}

namespace
{
void DumpContext(std::string& out, const PageContext& c)
{
    out += "Context '";
    AppendText(out, c.name.GetText());
    out += "' (curr_page='";
    AppendText(out, c.curr_page.GetText());
    out += "', suspended=";
    out += Bool(c.suspended);
    out += ", visible=";
    out += Bool(c.visible);
    out += ", loaded=";
    out += Bool(c.loaded);
    out += ", hide_req=";
    out += Bool(c.hide_req);
    out += ", prev_ctxt=";
    out += c.prev_ctxt != nullptr ? c.prev_ctxt->name.GetText() : "<none>";
    out += ")\n";
    for (uint32_t i = 0; i < c.pageCount && i < PageContext::kMaxPages; ++i)
    {
        out += "  + page '";
        AppendText(out, c.pages[i].name.GetText());
        out += "', state={index=";
        out += std::to_string(c.pages[i].state.index);
        out += "}\n";
    }
}
} // namespace

void ContextManager::Dump(std::string& out) const
{
    out += "ContextManager; ";
    out += std::to_string(activeCount);
    out += " active contexts\n";
    out += "\n----- Active contexts -----\n";
    for (uint32_t i = 0; i < activeCount; ++i)
    {
        DumpContext(out, *active[i]);
        out += "\n";
    }
    // The dying context is no longer in the active array, so it needs a block of its own.
    if (dying != nullptr)
    {
        out += "\n----- Dying context -----\n";
        DumpContext(out, *dying);
    }
    out += "\n";
}
