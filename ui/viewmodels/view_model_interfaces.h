#pragma once
#include <cstdint>

#include "ui/viewmodels/stack_panel_list.h"

// Small view-model interfaces whose default operations the application defines (app/members).

// A list of choices. The two per-choice handle queries answer the empty handle by default.
class ChoiceSource
{
public:
    virtual uint32_t Count() = 0;
    virtual const char16_t* GetChoiceText(uint32_t index) = 0;
    virtual TextHandle GetChoiceHandle(uint32_t index);
    virtual bool IsChoiceAvailable(uint32_t index) = 0;
    virtual TextHandle GetChoiceDetailHandle(uint32_t index);
    virtual void SetSelectedIndex(int32_t index) = 0;
    virtual int32_t GetSelectedIndex() = 0;
    virtual void Refresh() {}

protected:
    ~ChoiceSource() = default;
};

class WordHolder
{
public:
    virtual void Set(uint32_t value);

    uint32_t word = 0;
};

class ViewModelRow
{
public:
    virtual void SetValue(uint32_t value);

    uint32_t value = 0;
};

// What a sequence plays on; it is told code 5 when the sequence stops.
class SequenceTarget
{
public:
    virtual void Signal(uint32_t code) = 0;

protected:
    ~SequenceTarget() = default;
};

class ViewModelSequence
{
public:
    static constexpr uint32_t kStopCode = 5;
    static constexpr uint32_t kPlayingState = 3;

    // When playing: tells the target and stops.
    virtual void Stop()
    {
        if (!playing)
            return;
        if (target != nullptr)
            target->Signal(kStopCode);
        playing = 0;
    }
    // False only while playing in state 3.
    virtual bool IsIdle();

    SequenceTarget* target = nullptr;
    uint8_t playing = 0;
    uint32_t state = 0;
};

// One of a view model's four mode records (kinds 2 to 5); a reset clears its word, not its kind.
class ModeRecord
{
public:
    explicit ModeRecord(uint32_t recordKind) : kind(recordKind) {}
    virtual void Reset();

    uint32_t word = 0;
    const uint32_t kind;
};
