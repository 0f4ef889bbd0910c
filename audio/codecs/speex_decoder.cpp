/*
 * Decodes queued Speex packets, one codec frame per channel on a Decode call, with a separate
 * library state for each channel. The object and three pointer arrays share one block of memory,
 * sized by SizeQuery and filled by Init: states in use, spares made ahead, and retired states
 * waiting to be destroyed. PacketQueued makes spares when a packet starts a new stream, so that
 * Decode can usually switch by swapping pointers and leave the old states for a later PacketQueued
 * to destroy.
 */
#include "audio/codecs/speex_decoder.h"

#include <speex/speex.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{

// Rounds the object's size up to a multiple of 8, so the pointers behind it are aligned: 100 gives
// 104.
size_t PointerArrayOffset() { return (sizeof(OtSpeexDec) + 7) / 8 * 8; }

void* NewState()
{
    void* state = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_UWB));
    spx_int32_t rate = kSpeexSampleRate;
    if (state != nullptr && speex_decoder_ctl(state, SPEEX_SET_SAMPLING_RATE, &rate) != 0)
    {
        speex_decoder_destroy(state);
        return nullptr;
    }
    return state;
}

void DestroyState(void*& state)
{
    if (state != nullptr)
        speex_decoder_destroy(state);
    state = nullptr;
}
} // namespace

OtSpeexDec::OtSpeexDec(const DecoderMemory& layout, void** states)
    : PacketQueue(layout.ring, layout.slots, layout.block, &Decode), m_states(states),
      m_spare(states + layout.channels), m_retired(states + 2 * layout.channels)
{
    SetChannelCount(uint8_t(layout.channels));
    SetBuffered(true);
    // The bit buffer only ever points at packet bytes it does not own, so it frees nothing.
    std::memset(&m_bits, 0, sizeof m_bits);
}

OtSpeexDec::~OtSpeexDec()
{
    speex_bits_destroy(&m_bits);
    // The three arrays lie end to end, so one index runs through all of them; with 2 channels, 0-1
    // are in use, 2-3 spare and 4-5 retired.
    for (uint32_t c = 0; c < 3u * GetChannelCount(); ++c)
        DestroyState(m_states[c]);
}

uint32_t OtSpeexDec::SizeQuery(uint32_t channels, uint32_t* alignment)
{
    if (alignment != nullptr)
        *alignment = 16;
    return uint32_t(PointerArrayOffset() + 3 * size_t(channels) * sizeof(void*));
}

PacketQueue* OtSpeexDec::Init(void* memory, const DecoderMemory& layout, bool* ok)
{
    *ok = false;
    if (layout.system == nullptr || layout.channels == 0 || layout.channels > kSpeexMaxChannels ||
        layout.block == nullptr)
        return nullptr;
    auto** states = reinterpret_cast<void**>(static_cast<uint8_t*>(memory) + PointerArrayOffset());
    // The destructor walks all these pointers, so they must be null before the first state is
    // made.
    std::fill(states, states + 3 * layout.channels, nullptr);
    auto* decoder = new (memory) OtSpeexDec(layout, states);
    bool made = true;
    for (uint32_t c = 0; made && c < layout.channels; ++c)
        made = (states[c] = NewState()) != nullptr;
    *ok = made;
    // If a state could not be made, the decoder is still returned with ok false, and its
    // destructor frees the states that were.
    return decoder;
}

void OtSpeexDec::DestroyRetired()
{
    for (uint32_t c = 0; c < GetChannelCount(); ++c)
        DestroyState(m_retired[c]);
}

void OtSpeexDec::PacketQueued(uint32_t index)
{
    DestroyRetired();
    const QueuedPacket* slot = Slot(index);
    if (slot == nullptr || slot->flagA != 0)
        return;
    for (uint32_t c = 0; c < GetChannelCount(); ++c)
        if (m_spare[c] == nullptr)
            m_spare[c] = NewState();
}

void OtSpeexDec::RestartStates()
{
    // Decode clears m_fresh before it decodes, so a nonzero value means the states are still
    // unused and need no swap.
    if (m_fresh != 0)
        return;
    for (uint32_t c = 0; c < GetChannelCount(); ++c)
    {
        // Without a spare (two new streams queued before the first began) a state is made here.
        void* fresh = m_spare[c] != nullptr ? m_spare[c] : NewState();
        m_spare[c] = nullptr;
        if (fresh == nullptr)
        {
            // When no new state can be made, the old one is reset in place and stays in use.
            speex_decoder_ctl(m_states[c], SPEEX_RESET_STATE, nullptr);
            continue;
        }
        // A state still waiting here must go before its slot is overwritten, or it would leak.
        DestroyState(m_retired[c]);
        m_retired[c] = m_states[c];
        m_states[c] = fresh;
    }
    m_fresh = 1;
}

void OtSpeexDec::DecodeChannel(uint32_t channel, float* row)
{
    if (m_silent == 0)
    {
        // A sized packet whose bytes are used up holds no length byte to read; a length byte of
        // 128 or more, or a frame past the packet's bytes, cannot be read.
        const bool spent = m_sized != 0 && m_bytesRemaining < 1;
        const int32_t length = spent ? -1 : int8_t(m_data[m_cursor]);
        // A length of 40 needs 41 bytes with its own byte; m_silent then stays set until the next
        // packet is taken up.
        if (length < 0 || (m_sized != 0 && length + 1 > m_bytesRemaining))
            m_silent = 1;
        else
        {
            speex_bits_set_bit_buffer(&m_bits, const_cast<uint8_t*>(m_data + m_cursor + 1), length);
            m_cursor += uint32_t(length) + 1;
            m_bytesRemaining -= length + 1;
            if (speex_decode(m_states[channel], &m_bits, row) == 0)
            {
                for (uint32_t i = 0; i < kSpeexFrameSamples; ++i)
                    row[i] *= kSpeexOutputScale;
                return;
            }
        }
    }
    // A frame the library refuses gives silence rather than what the row held before.
    std::fill(row, row + kSpeexFrameSamples, 0.0f);
}

uint32_t OtSpeexDec::Decode(PacketQueue* queue, SampleBuffer* output, uint32_t)
{
    auto* d = static_cast<OtSpeexDec*>(queue);
    if (d->m_remaining <= 0)
    {
        const QueuedPacket* slot = d->Slot(d->m_ownReadIndex);
        if (slot == nullptr || slot->endFrame == 0)
            return 0;
        d->m_ownReadIndex = uint8_t((d->m_ownReadIndex + 1) % d->Capacity());
        if (slot->flagA == 0)
        {
            d->m_skip = kSpeexStartTrim;
            d->m_restart = 1;
        }
        d->m_data = static_cast<const uint8_t*>(slot->data);
        d->m_cursor = uint32_t(slot->word1);
        d->m_remaining = int32_t(slot->endFrame);
        d->m_bytesRemaining = int32_t(slot->word2);
        d->m_sized = d->m_bytesRemaining > 0 ? 1 : 0;
        d->m_silent = d->m_data == nullptr ? 1 : 0;
    }
    if (d->m_restart != 0)
        d->RestartStates();
    d->m_fresh = 0;
    const uint32_t channels = d->GetChannelCount();
    // The channels' frames follow one another in the packet and share one cursor, so they are read
    // in channel order.
    for (uint32_t c = 0; c < channels && c < output->channelCount; ++c)
    {
        float* row = output->Channel(c);
        d->DecodeChannel(c, row);
        if (d->m_skip > 0)
            std::memmove(row, row + d->m_skip, (kSpeexFrameSamples - d->m_skip) * sizeof(float));
    }
    // The packet's frame count caps its last frame: with 10 left, at most 10 are given and the
    // rest of the row is not counted.
    const uint32_t produced = std::min<uint32_t>(kSpeexFrameSamples - d->m_skip, uint32_t(d->m_remaining));
    d->m_remaining -= int32_t(produced);
    d->m_skip = 0;
    d->m_restart = 0;
    return produced;
}
} // namespace ko::audio::core
