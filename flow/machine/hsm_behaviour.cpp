/*
 * Runs a tree of states over a graph of nodes, links, entries and exits held by the machine. A
 * link creates a state, and its entry may start children or end the state at once. Run then takes
 * the state through Entering, Updating, Leaving and Finished, running its children inside its own
 * step. When a child finishes during Updating, its exit id is looked up in this node's record of
 * that child, which starts sibling states, finishes this state with an exit of its own, or does
 * nothing more. InitFromLink has to come before Run, since it sets the fields the rest relies on.
 */
#include "flow/machine/hsm_behaviour.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/text/unique_id.h"
#include "flow/machine/flow_ids.h"
#include "flow/machine/flow_log.h"

// --- Parameters. ---

const HSMParameter* HSMBehaviour::FindParameter(uint64_t id) const
{
    if (node == nullptr)
        return nullptr;
    for (int32_t i = 0; i < node->parameterCount; ++i)
        if (node->parameters.Get()[i].id == id)
            return &node->parameters.Get()[i];
    return nullptr;
}

const char* HSMBehaviour::GetParameterText(uint64_t id) const
{
    const HSMParameter* parameter = FindParameter(id);
    return parameter != nullptr ? parameter->GetText(0) : nullptr;
}

// Parsing stops at the first character that is not part of the number, so "12px" gives 12 and
// "abc" gives 0. A missing parameter also gives 0, so callers can't tell the two apart.
int32_t HSMBehaviour::GetIntParameter(uint64_t id) const
{
    const char* text = GetParameterText(id);
    return text != nullptr ? int32_t(std::strtol(text, nullptr, 10)) : 0;
}

float HSMBehaviour::GetRealParameter(uint64_t id) const
{
    const char* text = GetParameterText(id);
    return text != nullptr ? float(std::strtod(text, nullptr)) : 0.0f;
}

uint64_t HSMBehaviour::GetIdParameter(uint64_t id) const
{
    const char* text = GetParameterText(id);
    return text != nullptr ? DovCore::UniqueId::FromString(text).Value() : 0;
}

// Case is ignored, so "true" and "True" count as set; other text, such as "1", and a missing
// parameter read as false.
bool HSMBehaviour::GetFlagParameter(uint64_t id) const
{
    const char* text = GetParameterText(id);
    return text != nullptr && strcasecmp(text, "TRUE") == 0;
}

// --- Graph lookups. ---

const HSMEntry* HSMBehaviour::FindEntry(uint64_t entryId) const
{
    if (node == nullptr)
        return nullptr;
    for (int32_t i = 0; i < node->entryCount; ++i)
        if (node->entries.Get()[i].entryId == entryId)
            return &node->entries.Get()[i];
    return nullptr;
}

const HSMChild* HSMBehaviour::FindChildRecord(uint64_t nodeId) const
{
    if (node == nullptr)
        return nullptr;
    for (int32_t i = 0; i < node->childCount; ++i)
        if (node->children.Get()[i].childNodeId == nodeId)
            return &node->children.Get()[i];
    return nullptr;
}

bool HSMBehaviour::HasExit(uint64_t exit) const
{
    const HSMExit* record = childRecord != nullptr ? childRecord->FindExit(exit) : nullptr;
    return record != nullptr && record->action != kHSMActionNone;
}

// Returns 1 once the exit is stored. An exit that the parent's record lacks, or lists with action
// None, gives 0 and leaves exitId as it was.
uint32_t HSMBehaviour::SetExit(uint64_t exit)
{
    if (!HasExit(exit))
        return 0;
    exitId = exit;
    return 1;
}

void HSMBehaviour::GetNodeName(char* out, size_t capacity) const
{
    // With capacity 0 the size passed to strncpy below would wrap to a huge value.
    if (capacity == 0)
        return;
    const char* name = node != nullptr ? node->name.Get() : nullptr;
    std::strncpy(out, name != nullptr ? name : "", capacity - 1);
    // strncpy adds no terminator when the name fills the space: with capacity 4, "Idle" is cut to
    // "Idl" and ended here.
    out[capacity - 1] = 0;
}

// --- Building the tree. ---

void HSMBehaviour::InitFromLink(const HSMLink* fromLink, HierarchicalStateMachine* owningMachine,
                                const HSMChild* record)
{
    // Finishing through an entry action doesn't touch exitId, so this value stays until SetExit or
    // TakeExit replaces it.
    exitId = FlowIds::ExitInvalid.Value();
    // Only the pointer is kept, so the link data must outlive the state.
    link = fromLink;
    machine = owningMachine;
    childRecord = record;
    runState = kHSMEntering;
    firstChild = nextSibling = previousSibling = nullptr;
    exitDecided = firstEntered = started = ran = 0;
    // Needs machine and link set above. If either is null, node stays null and the lookups by id
    // return null.
    node = machine != nullptr && link != nullptr ? machine->FindNode(link->targetNodeId) : nullptr;
    typeId = node != nullptr ? node->typeId : 0;
}

void HSMBehaviour::AddChild(const HSMLink* childLink)
{
    const HSMNode* target = machine->FindNode(childLink->targetNodeId);
    if (target == nullptr)
    {
        char id[13];
        DovCore::UniqueId::ToString(DovCore::UniqueId(childLink->targetNodeId), id);
        FlowLog::Error("a link leads to the unknown node \"%s\"; no state is started", id);
        return;
    }
    HSMBehaviour* child = machine->CreateBehaviour(machine->GetHeap(), target->typeId, target->kind);
    if (child == nullptr)
    {
        FlowLog::Error("no memory for the state of node \"%s\"", target->name ? target->name.Get() : "");
        return;
    }
    // Must precede the linking below, because it clears the sibling pointers.
    child->InitFromLink(childLink, machine, FindChildRecord(childLink->targetNodeId));
    if (firstChild == nullptr)
    {
        firstChild = child;
        return;
    }
    // Appending at the tail makes children run in the order of their links, with later additions
    // after the existing ones.
    HSMBehaviour* last = firstChild;
    while (last->nextSibling != nullptr)
        last = last->nextSibling;
    last->nextSibling = child;
    child->previousSibling = last;
}

void HSMBehaviour::ApplyEntryAction(uint32_t action, const HSMLink* links, int32_t count)
{
    if (action == kHSMActionStart)
    {
        for (int32_t i = 0; i < count; ++i)
            AddChild(&links[i]);
    }
    else if (action == kHSMActionFinish)
    {
        MarkExitDecided();
    }
}

// The entry named by the incoming link decides how this state begins. If the node has no such
// entry, no child is started and the state carries on.
void HSMBehaviour::ApplyEntryOfLink()
{
    if (node == nullptr || node->entryCount < 1 || link == nullptr)
        return;
    const HSMEntry* entry = FindEntry(link->entryId);
    if (entry != nullptr)
        ApplyEntryAction(entry->action, entry->links.Get(), entry->linkCount);
}

// Marks the whole subtree, so each marked state skips its update phase and goes on to Leaving. One
// still in Entering has to become ready and enter first.
void HSMBehaviour::MarkExitDecided()
{
    exitDecided = 1;
    for (HSMBehaviour* child = firstChild; child != nullptr; child = child->nextSibling)
        child->MarkExitDecided();
}

// The child is freed here, so read its fields and its next sibling before the call.
void HSMBehaviour::Unlink(HSMBehaviour* child)
{
    if (child->previousSibling != nullptr)
        child->previousSibling->nextSibling = child->nextSibling;
    else
        firstChild = child->nextSibling;
    if (child->nextSibling != nullptr)
        child->nextSibling->previousSibling = child->previousSibling;
    machine->FreeBehaviour(child);
}

void HSMBehaviour::RemoveChild(HSMBehaviour* child)
{
    Unlink(child);
}

// Returns 1 if the child's exit finishes this state too, otherwise 0. For example, an exit with
// action Finish and parentExitId 7 sets this exitId to 7, and this state's own parent looks up 7
// once this state has finished, so exits climb level by level.
uint32_t HSMBehaviour::TakeExit(uint64_t childNodeId, uint64_t exit)
{
    const HSMChild* record = FindChildRecord(childNodeId);
    const HSMExit* taken = record != nullptr ? record->FindExit(exit) : nullptr;
    if (taken == nullptr)
    {
        // Broken data: the child just ends, as under an exit of action 0.
        char child[13], name[13];
        DovCore::UniqueId::ToString(DovCore::UniqueId(childNodeId), child);
        DovCore::UniqueId::ToString(DovCore::UniqueId(exit), name);
        FlowLog::Error("state \"%s\" took exit \"%s\", which its parent does not list", child, name);
        return 0;
    }
    if (taken->action == kHSMActionStart)
    {
        for (int32_t i = 0; i < taken->linkCount; ++i)
            AddChild(&taken->links.Get()[i]);
        return 0;
    }
    if (taken->action != kHSMActionFinish)
        return 0;
    // The finished child is already unlinked, so this reaches the siblings still running and makes
    // them wind down.
    MarkExitDecided();
    exitId = taken->parentExitId;
    return 1;
}

// --- Running. ---

bool HSMBehaviour::RunChildPass(bool late)
{
    bool anyFinished = false;
    for (HSMBehaviour* child = firstChild; child != nullptr; child = child->nextSibling)
    {
        // Late passes pick up children that have not run yet, such as those just added by
        // TakeExit, without running the others twice.
        if (late && child->ran != 0)
            continue;
        child->Run();
        anyFinished = anyFinished || child->runState == kHSMFinished;
    }
    return anyFinished;
}

uint32_t HSMBehaviour::RunUpdatePhase()
{
    // The state's own choice comes first; when it is non-zero, the children don't run in this
    // phase.
    const uint32_t chosen = ChooseExit();
    if (chosen != 0)
        return chosen;
    uint32_t result = 0;
    // Repeating lets a chain move on within one Run: if A finishes and its exit starts B, pass 0
    // runs A and pass 1 runs B. The limit stops states that keep finishing and starting each other
    // from looping forever; whatever is left waits for the next Run.
    for (uint32_t pass = 0; pass < HierarchicalStateMachine::kMaxPassesPerRun; ++pass)
    {
        if (!RunChildPass(pass > 0))
            return result;
        HSMBehaviour* child = firstChild;
        while (child != nullptr)
        {
            HSMBehaviour* next = child->nextSibling;
            if (child->runState == kHSMFinished)
            {
                // Copied before Unlink frees the child.
                const uint64_t childNode = child->link != nullptr ? child->link->targetNodeId : 0;
                const uint64_t childExit = child->exitId;
                Unlink(child);
                const uint32_t step = TakeExit(childNode, childExit);
                if (result == 0)
                    result = step;
                // Children added by the exit come after `next`, so the walk meets them too; they
                // have not run and are not Finished.
            }
            child = next;
        }
        if (result == 1)
            return 1;
    }
    return result;
}

// Used while leaving: finished children are dropped without TakeExit, so their exits start nothing
// new. Returns 1 once no child is left, which is also the result for a state without children.
uint32_t HSMBehaviour::RunChildren()
{
    HSMBehaviour* child = firstChild;
    while (child != nullptr)
    {
        HSMBehaviour* next = child->nextSibling;
        child->Run();
        if (child->runState == kHSMFinished)
            Unlink(child);
        child = next;
    }
    for (child = firstChild; child != nullptr; child = child->nextSibling)
        if (child->runState != kHSMFinished)
            return 0;
    return 1;
}

uint32_t HSMBehaviour::IsLeavingDone()
{
    return RunChildren() != 0 ? IsFinished() : 0;
}

void HSMBehaviour::Run()
{
    if (runState == kHSMFinished)
    {
        ran = 1;
        return;
    }
    // Returning without setting ran or changing runState leaves the state where it was, so a later
    // call can try again.
    if (machine != nullptr && machine->runDepth >= HierarchicalStateMachine::kMaxRunDepth)
    {
        if (machine->runDepth == HierarchicalStateMachine::kMaxRunDepth)
            FlowLog::Error("states nest deeper than %u; the deepest wait",
                           HierarchicalStateMachine::kMaxRunDepth);
        return;
    }
    struct DepthMark
    {
        HierarchicalStateMachine* m;
        explicit DepthMark(HierarchicalStateMachine* machine) : m(machine)
        {
            if (m != nullptr)
                ++m->runDepth;
        }
        // The destructor lowers the depth on every return below, keeping the count balanced.
        ~DepthMark()
        {
            if (m != nullptr)
                --m->runDepth;
        }
    } depth(machine);

    // The phases are tested one after another without else, so a state that is ready and has
    // nothing to wait for can go from Entering to Finished in a single call.
    if (runState == kHSMEntering)
    {
        // Done once, even if IsReadyToEnter holds the state in Entering over several calls.
        // Children started by the entry wait as well, since they first run in a later phase.
        if (firstEntered == 0)
        {
            ApplyEntryOfLink();
            OnFirstEnter();
            firstEntered = 1;
        }
        if (IsReadyToEnter() == 0)
        {
            ran = 1;
            return;
        }
        OnEnter();
        runState = kHSMUpdating;
        if (machine != nullptr)
            machine->TraceState(*this);
    }
    if (runState == kHSMUpdating)
    {
        // Already set if the entry action or an ancestor ended this state; the update phase is
        // then skipped.
        if (exitDecided == 0)
        {
            if (RunUpdatePhase() == 0)
            {
                ran = 1;
                return;
            }
            // An exit picked by ChooseExit has not been passed down yet, so the children are told
            // here to wind down.
            MarkExitDecided();
        }
        runState = kHSMLeaving;
        if (machine != nullptr)
            machine->TraceState(*this);
    }
    if (runState == kHSMLeaving)
    {
        if (started == 0)
        {
            OnStarted();
            started = 1;
        }
        // Children have to be gone before IsFinished is asked, so OnFinish runs for a parent after
        // its children have finished.
        if (RunChildren() == 0)
        {
            ran = 1;
            return;
        }
        if (IsFinished() != 0)
        {
            OnFinish();
            runState = kHSMFinished;
            if (machine != nullptr)
                machine->TraceState(*this);
        }
    }
    ran = 1;
}
