#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Receives diagnostic text.
class IOutputListener
{
public:
    virtual ~IOutputListener() = default;
    virtual void Write(const char* text) = 0;
};

// At most four listeners that each receive every broadcast text.
class OutputListenerSet
{
public:
    static constexpr uint32_t kSlots = 4;

    // Slot 0-3, or 4 (nothing changed) when all are taken or the listener is null.
    uint32_t Add(IOutputListener* listener);
    // The slot it was in, or 4 when absent.
    uint32_t Remove(IOutputListener* listener);
    // A null text reaches the listeners as "<NULLSTRING>".
    void Broadcast(const char* text);
    void Clear();

private:
    IOutputListener* m_listeners[kSlots] = {};
};

// Hands texts of a known length to one listener: a text that ends at length goes in one piece,
// anything else in terminated pieces of at most 49 characters.
class ChunkedForwarder
{
public:
    static constexpr uint32_t kPiece = 49;

    explicit ChunkedForwarder(IOutputListener* target = nullptr) : m_target(target) {}
    void SetTarget(IOutputListener* target) { m_target = target; }
    void Write(const char* text, size_t length);

private:
    IOutputListener* m_target;
};

// A formatted text sink; it decides itself whether it is enabled and prints anything.
class IFormattedTextSink
{
public:
    virtual ~IFormattedTextSink() = default;
    virtual void PrintV(const char* format, va_list args) = 0;
};

// A listener that hands every text to a formatted sink with the format "%s", so a text that
// holds '%' is printed as it stands.
class FormattedForwarder : public IOutputListener
{
public:
    explicit FormattedForwarder(IFormattedTextSink* sink = nullptr) : m_sink(sink) {}
    void SetSink(IFormattedTextSink* sink) { m_sink = sink; }
    void Write(const char* text) override;

private:
    void Print(const char* format, ...);

    IFormattedTextSink* m_sink;
};
