/*
 * Rescans all candidates on each update for the highest positive priority, activates the winner at
 * once when nothing is active, and otherwise holds the switch until the active candidate's
 * TryToLeave succeeds.
 */
#include "resource/binding/priority_selector.h"

void PrioritySelector::Update()
{
    IPriorityCandidate* best = nullptr;
    int32_t bestPriority = 0;
    const uint32_t count = GetCandidateCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        IPriorityCandidate* candidate = GetCandidate(i);
        if (candidate == nullptr)
            continue;
        const int32_t priority = candidate->GetPriority();
        // Only a positive priority can be chosen; ties keep the earlier candidate.
        if (priority > bestPriority)
        {
            best = candidate;
            bestPriority = priority;
        }
    }
    if (best == nullptr)
        return;
    if (m_active == nullptr)
    {
        m_active = best;
        best->Activate();
        return;
    }
    if (best == m_active && m_switchPending == 0)
        return;
    // From here on, later updates keep asking the active candidate to leave, even if it has become
    // the best again.
    m_switchPending = 1;
    if (!m_active->TryToLeave())
        return;
    m_active = best;
    m_switchPending = 0;
    best->Activate();
}
