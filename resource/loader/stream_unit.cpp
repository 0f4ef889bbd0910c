/*
 * Serves requests from other loader units to open and close streams, each asked for and answered
 * by message. Update first works through the inbox in order, starting opens and closes on a ring
 * of slots or on the single stream pair, then polls the slots' streams and answers those whose
 * open or close has finished. A slot's state runs 0 free, 1 opening, 2 open, 3 closing; the pair
 * knows just 0 and 2. TakeBuffers has to run before a file or pair open can succeed.
 */
#include <cstring>

#include "core/memory/memory_region.h"
#include "resource/loader/loader_units.h"
#include "resource/loader/resource_manager.h"

namespace
{
// Stops one place early to fit the terminator: with capacity 4, "Idle" becomes "Idl". A null
// source gives an empty text, and capacity must be at least 1.
void CopyText(char* to, uint32_t capacity, const char* from)
{
    uint32_t i = 0;
    for (; from != nullptr && i + 1 < capacity && from[i] != 0; ++i)
        to[i] = from[i];
    to[i] = 0;
}

// The name fields of a message are cut to their width, always terminated.
void CopyField(char* to, uint32_t capacity, const char* from, uint32_t fromCapacity)
{
    uint32_t i = 0;
    // fromCapacity ends the read when the sender filled the field and left no zero in it. Callers
    // pass a target one longer than the field, so such a name arrives whole.
    for (; i + 1 < capacity && i < fromCapacity && from[i] != 0; ++i)
        to[i] = from[i];
    to[i] = 0;
}
} // namespace

StreamUnit::StreamUnit()
{
    SetName("StreamUnit");
    for (uint32_t i = 0; i < SlotCount; ++i)
    {
        m_slots[i].number = i;
        m_slots[i].state = 0;
        m_slots[i].requester = -1;
        CopyText(m_slots[i].stateText, sizeof m_slots[i].stateText, "Idle");
        m_slots[i].stream = &m_slots[i].own;
        m_slots[i].buffer = nullptr;
    }
}

// A slot left with a null buffer refuses file opens in Update, and a null pair buffer refuses
// pairs; memory opens need neither.
bool StreamUnit::TakeBuffers(MemoryRegion& region)
{
    for (Slot& slot : m_slots)
    {
        slot.buffer = static_cast<uint8_t*>(region.Allocate(BufferBytes, 16));
        if (slot.buffer == nullptr)
            return false;
    }
    m_pairBuffer = static_cast<uint8_t*>(region.Allocate(PairBufferBytes, 16));
    m_nextSlot = 0;
    m_pairState = 0;
    return m_pairBuffer != nullptr;
}

// A null stream puts the slot's own file stream back. Any stream other than own and memory stays
// through later opens, and memory opens on it are refused.
void StreamUnit::SetStream(uint32_t slot, BundleStream* stream)
{
    if (slot < SlotCount)
        m_slots[slot].stream = stream != nullptr ? stream : &m_slots[slot].own;
}

void StreamUnit::Opened(Slot& slot, bool ok)
{
    StreamOpenedMessage answer{};
    answer.type = MessageStreamOpened;
    answer.sender = SenderUnset;
    answer.stream = ok ? slot.stream : nullptr;
    answer.slot = slot.number;
    if (slot.requester >= 0)
        PostReply(manager->GetUnit(uint32_t(slot.requester)), &answer, sizeof answer);
}

void StreamUnit::Reset()
{
    SetStateText("Releasing");
    for (Slot& slot : m_slots)
    {
        if (slot.state != 0 && slot.stream->Status() != FileStreamClosed)
            slot.stream->RequestClose();
        // The state drops to 0 while the stream may still be closing, so Update also looks at the
        // stream's status before it reuses the slot. No closed message follows, as that needs
        // state 3.
        slot.state = 0;
        CopyText(slot.stateText, sizeof slot.stateText, "Idle");
    }
    if (m_pairState != 0)
        m_pair.Close();
    m_pairState = 0;
    LoaderUnit::Reset();
}

void StreamUnit::Update()
{
    if (manager == nullptr)
        return;
    uint32_t size = 0;
    // A break leaves the message at the head, so it and everything behind it wait for the next
    // Update and the order is kept. A message of unknown type, or shorter than its struct, matches
    // no branch and is just popped.
    while (const void* head = inbox.Head(&size))
    {
        const auto* message = static_cast<const UnitMessage*>(head);
        const bool fromMemory = message->type == MessageOpenMemoryStream && size >= sizeof(OpenMemoryStreamMessage);
        if (fromMemory || (message->type == MessageOpenStream && size >= sizeof(OpenStreamMessage)))
        {
            // Slots are taken in turn, even when another one is free. m_nextSlot moves on after a
            // refused open too, but not when the message has to wait.
            Slot& slot = m_slots[m_nextSlot];
            if (slot.state != 0 || slot.stream->Status() != FileStreamClosed)
                break; // that slot still closes: wait for it
            // A stream a test put in the slot stays; otherwise the slot reads the file or the bytes.
            const bool ownStream = slot.stream == &slot.own || slot.stream == &slot.memory;
            CopyText(slot.stateText, sizeof slot.stateText, "Opening Stream");
            bool opening = false;
            if (fromMemory)
            {
                OpenMemoryStreamMessage m;
                std::memcpy(&m, head, sizeof m);
                slot.requester = m.sender;
                if (ownStream)
                    slot.stream = &slot.memory;
                opening = slot.stream == &slot.memory && slot.memory.Attach(m.data, m.size);
            }
            else
            {
                OpenStreamMessage m;
                std::memcpy(&m, head, sizeof m);
                char name[StreamNameField + 1];
                CopyField(name, sizeof name, m.name, StreamNameField);
                slot.requester = m.sender;
                if (ownStream)
                    slot.stream = &slot.own;
                const bool cache = useDiskCache != 0 && m.withoutDiskCache == 0;
                opening = slot.buffer != nullptr && slot.stream->Open(name, slot.buffer, BufferBytes, cache);
            }
            if (opening)
            {
                // The answer comes from the slot loop below, which runs in this same call and may
                // already find the stream open.
                slot.state = 1;
            }
            else
            {
                // Refused at once: answered as a failed open, the slot stays free.
                Opened(slot, false);
                CopyText(slot.stateText, sizeof slot.stateText, "Idle");
            }
            m_nextSlot = (m_nextSlot + 1) % SlotCount;
        }
        else if (message->type == MessageOpenStreamPair && size >= sizeof(OpenStreamPairMessage))
        {
            if (m_pairState != 0 || m_pair.Status() != FileStreamClosed)
                break;
            OpenStreamPairMessage m;
            std::memcpy(&m, head, sizeof m);
            char bundleName[BundleNameField + 1];
            char headerName[HeaderNameField + 1];
            CopyField(bundleName, sizeof bundleName, m.name, BundleNameField);
            CopyField(headerName, sizeof headerName, m.headerName, HeaderNameField);
            const bool cache = useDiskCache != 0 && m.withoutDiskCache == 0;
            // Without a header bundle the pair reads the bundle itself.
            const bool ok = m_pairBuffer != nullptr &&
                            m_pair.OpenPair(m.headerWords[0], m.hasHeader != 0 ? headerName : bundleName,
                                            m.headerWords[1], bundleName, m.hasHeader, m_pairBuffer,
                                            PairBufferBytes, cache);
            // OpenPair gives its result at once, so the pair skips state 1 and is answered here.
            m_pairState = ok ? 2 : 0;
            StreamOpenedMessage answer{};
            answer.type = MessageStreamOpened;
            answer.sender = SenderUnset;
            answer.stream = ok ? &m_pair : nullptr;
            answer.slot = PairSlot;
            if (m.sender >= 0)
                PostReply(manager->GetUnit(uint32_t(m.sender)), &answer, sizeof answer);
        }
        else if (message->type == MessageCloseStream && size >= sizeof(CloseStreamMessage))
        {
            CloseStreamMessage m;
            std::memcpy(&m, head, sizeof m);
            StreamClosedMessage answer{MessageStreamClosed, SenderUnset};
            // Numbers from PairSlot up mean the pair; lower ones index m_slots directly, so
            // PairSlot must not exceed SlotCount. Closing a pair that is not open is answered as
            // well.
            if (m.slot >= PairSlot)
            {
                if (m_pairState != 0)
                    m_pair.Close();
                m_pairState = 0;
                if (m.sender >= 0)
                    PostReply(manager->GetUnit(uint32_t(m.sender)), &answer, sizeof answer);
            }
            else
            {
                Slot& slot = m_slots[m.slot];
                slot.requester = m.sender;
                if (slot.state == 0)
                {
                    // Never opened (a failed open): closed already.
                    if (m.sender >= 0)
                        PostReply(manager->GetUnit(uint32_t(m.sender)), &answer, sizeof answer);
                }
                else
                {
                    CopyText(slot.stateText, sizeof slot.stateText, "Closing Stream");
                    slot.state = 3;
                    slot.stream->RequestClose();
                }
            }
        }
        inbox.Pop();
    }

    for (Slot& slot : m_slots)
    {
        const int32_t status = slot.stream->Status();
        // A stream still closing after a failed open counts as unsettled: the requester hears of
        // the failure, and the slot is freed, once the status has moved on.
        if (slot.state == 1 && status != FileStreamOpening && status != FileStreamClosing)
        {
            const bool ok = status == FileStreamOpen;
            Opened(slot, ok);
            if (ok)
            {
                CopyText(slot.stateText, sizeof slot.stateText, "Stream Open");
                slot.state = 2;
            }
            else
            {
                // The open failed: the requester hears it and the slot is free again.
                CopyText(slot.stateText, sizeof slot.stateText, "Idle");
                slot.state = 0;
            }
        }
        else if (slot.state == 3 && status == FileStreamClosed)
        {
            CopyText(slot.stateText, sizeof slot.stateText, "Idle");
            slot.state = 0;
            StreamClosedMessage answer{MessageStreamClosed, SenderUnset};
            if (slot.requester >= 0)
                PostReply(manager->GetUnit(uint32_t(slot.requester)), &answer, sizeof answer);
        }
    }
    // Worked out last, so a slot whose close finished in this pass counts as free. The slots are
    // named singly, so this line has to follow a change of SlotCount.
    idle = m_pairState == 0 && m_slots[0].state == 0 && m_slots[1].state == 0 ? 1 : 0;
}
