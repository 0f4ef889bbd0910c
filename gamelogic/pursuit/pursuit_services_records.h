#pragma once
// Least versions of what the pursuit managers tell the rest of the game: the feedback-sequence
// slots of the UI managers. Each keeps what it was told so that tests and the HUD can read it back, records the
// call, and is replaced when its own code lands.
#include <cstdint>

#include "app/modules/manager_call_log.h"

// The main feedback sequence slot and the three message slots cleared with it, with the id of
// the sequence each runs and the trigger ids the main slot's sequence has raised.
struct FeedbackSequenceSlots
{
    static constexpr uint32_t kIncludeMaskEntries = 8;
    static constexpr uint32_t kNoHandle = 0;
    static constexpr uint32_t kSlots = 4;
    static constexpr uint32_t kMostTriggers = 8;

    void ClearRunningHandles()
    {
        for (uint32_t& h : running)
            h = kNoHandle;
        ManagerCallLog::Record("FeedbackSequences", "ClearRunningHandles");
    }
    // The sequence starts on the main slot with its two named parameters, its subject and the
    // placement; the include mask names the competitors it may show (-1 yes, 0 no).
    void StartOnMainSlot(uint32_t sequence, const char* firstName, int32_t firstValue, const char* secondName,
                         int32_t secondValue, int32_t subject, const int32_t* mask)
    {
        running[0] = ++nextHandle;
        runningSequence[0] = sequence;
        activeTriggerCount = 0;
        startedSequence = sequence;
        parameterNames[0] = firstName;
        parameterNames[1] = secondName;
        parameterValues[0] = firstValue;
        parameterValues[1] = secondValue;
        startedSubject = subject;
        for (uint32_t i = 0; i < kIncludeMaskEntries; ++i)
            includeMask[i] = mask != nullptr ? mask[i] : -1;
        ManagerCallLog::Record("FeedbackSequences", "Start", sequence);
    }
    bool HasMainHandle() const { return running[0] != kNoHandle; }
    // The slots whose bit is set in the mask are stopped.
    void StopByMask(uint32_t mask)
    {
        for (uint32_t i = 0; i < kSlots; ++i)
            if ((mask >> i & 1u) != 0)
                running[i] = runningSequence[i] = kNoHandle;
        if ((mask & 1u) != 0)
            activeTriggerCount = 0;
        ManagerCallLog::Record("FeedbackSequences", "StopByMask", mask);
    }
    // The id of the main slot's running sequence, 0 when none runs.
    uint32_t GetRunningSequence() const { return HasMainHandle() ? runningSequence[0] : 0; }
    bool IsTriggerActive(uint32_t trigger) const
    {
        for (uint32_t i = 0; HasMainHandle() && i < activeTriggerCount && i < kMostTriggers; ++i)
            if (activeTriggers[i] == trigger)
                return true;
        return false;
    }

    // The sequence started on the first free message slot (1..3): its handle, or kNoHandle when
    // every slot is taken.
    uint32_t StartOnFreeSlot(uint32_t sequence)
    {
        for (uint32_t i = 1; i < 4; ++i)
            if (running[i] == kNoHandle)
            {
                running[i] = ++nextHandle;
                runningSequence[i] = sequence;
                ManagerCallLog::Record("FeedbackSequences", "StartOnSlot", uint64_t(sequence) << 8 | i);
                return running[i];
            }
        return kNoHandle;
    }
    bool IsRunning(uint32_t handle) const
    {
        for (uint32_t h : running)
            if (handle != kNoHandle && h == handle)
                return true;
        return false;
    }
    // The sequence of that handle ends and its slot is free.
    void Release(uint32_t handle)
    {
        for (uint32_t i = 1; i < 4; ++i)
            if (handle != kNoHandle && running[i] == handle)
            {
                running[i] = kNoHandle;
                ManagerCallLog::Record("FeedbackSequences", "Release", i);
            }
    }

    // The weapon feedback slot: a sequence a weapon's hit starts, with its handle and whether
    // its current step is active.
    uint32_t StartWeaponSequence(uint32_t sequence)
    {
        weaponSequence = sequence;
        weaponHandle = ++nextHandle;
        weaponStepActive = 0;
        ManagerCallLog::Record("FeedbackSequences", "StartWeapon", sequence);
        return weaponHandle;
    }
    void ResetWeaponSlot() { weaponSequence = weaponHandle = weaponStepActive = 0; }
    bool IsWeaponSequenceRunning(uint32_t handle) const { return handle != kNoHandle && handle == weaponHandle; }

    uint32_t weaponSequence = 0;
    uint32_t weaponHandle = kNoHandle;
    uint8_t weaponStepActive = 0;
    uint32_t running[kSlots] = {};
    uint32_t runningSequence[kSlots] = {};
    uint32_t activeTriggers[kMostTriggers] = {};
    uint32_t activeTriggerCount = 0;
    uint32_t nextHandle = 0;
    uint32_t startedSequence = 0;
    const char* parameterNames[2] = {};
    int32_t parameterValues[2] = {};
    int32_t startedSubject = -1;
    int32_t includeMask[kIncludeMaskEntries] = {};
};
