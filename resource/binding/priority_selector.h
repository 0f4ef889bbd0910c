#pragma once
#include <cstdint>

// Keeps one active candidate out of a set, each reporting a priority, and switches to a
// higher one only once the active candidate agrees to leave.
class IPriorityCandidate
{
public:
    virtual int32_t GetPriority() = 0;
    virtual void Activate() = 0;
    virtual bool TryToLeave() = 0;

protected:
    ~IPriorityCandidate() = default;
};

class PrioritySelector
{
public:
    virtual IPriorityCandidate* GetCandidate(uint32_t index) = 0;
    virtual uint32_t GetCandidateCount() = 0;

    void Reset()
    {
        m_active = nullptr;
        m_switchPending = 0;
    }
    // Once per frame.
    void Update();

    IPriorityCandidate* GetActive() const { return m_active; }
    bool IsSwitchPending() const { return m_switchPending != 0; }

protected:
    ~PrioritySelector() = default;

private:
    IPriorityCandidate* m_active = nullptr;
    uint8_t m_switchPending = 0;
};
