/*
 * Passes diagnostic text on to listeners: to a fixed set of slots, to one target in bounded
 * pieces, or to a printf-style sink. The listeners, targets and sinks are borrowed pointers that
 * are never deleted here, so they must outlive their registration. Null text is replaced by a
 * visible marker before it is handed on.
 */
#include "core/text/output_listeners.h"

#include <cstring>

namespace
{
const char kNullText[] = "<NULLSTRING>";
}

uint32_t OutputListenerSet::Add(IOutputListener* listener)
{
    if (listener == nullptr)
        return kSlots;
    for (uint32_t i = 0; i < kSlots; ++i)
    {
        // Takes the lowest free slot without looking for duplicates: a listener added twice
        // receives each text twice and needs two removals.
        if (m_listeners[i] == nullptr)
        {
            m_listeners[i] = listener;
            return i;
        }
    }
    return kSlots;
}

uint32_t OutputListenerSet::Remove(IOutputListener* listener)
{
    for (uint32_t i = 0; i < kSlots; ++i)
    {
        // Without the null test, removing null would match a free slot and report it as found.
        if (listener != nullptr && m_listeners[i] == listener)
        {
            m_listeners[i] = nullptr;
            return i;
        }
    }
    return kSlots;
}

void OutputListenerSet::Broadcast(const char* text)
{
    if (text == nullptr)
        text = kNullText;
    for (IOutputListener* listener : m_listeners)
        if (listener != nullptr)
            listener->Write(text);
}

void OutputListenerSet::Clear()
{
    for (IOutputListener*& listener : m_listeners)
        listener = nullptr;
}

void ChunkedForwarder::Write(const char* text, size_t length)
{
    if (m_target == nullptr)
        return;
    // A null text is never read, not even at position length.
    if (text == nullptr || text[length] == 0)
    {
        m_target->Write(text ? text : kNullText);
        return;
    }
    // One buffer is reused for the pieces, so a target that keeps the text must copy it during
    // Write. 120 unterminated characters arrive as 49, 49 and 22.
    char piece[kPiece + 1];
    for (size_t done = 0; done < length;)
    {
        const size_t count = length - done < kPiece ? length - done : kPiece;
        std::memcpy(piece, text + done, count);
        piece[count] = 0;
        m_target->Write(piece);
        done += count;
    }
}

void FormattedForwarder::Write(const char* text)
{
    if (m_sink != nullptr)
        Print("%s", text ? text : kNullText);
}

void FormattedForwarder::Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Uses m_sink unchecked; Write has tested it before calling.
    m_sink->PrintV(format, args);
    va_end(args);
}
