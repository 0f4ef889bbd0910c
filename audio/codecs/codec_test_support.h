#pragma once
// A decoder of one row made by the factory on a system of its own, destroyed with the holder.
#include "audio/codecs/decoder_rows.h"
#include "audio/core/audio_core_test_support.h"

namespace ko::audio::core
{
template <class T> class TestDecoder
{
public:
    TestDecoder(uint32_t tag, uint32_t channels, uint8_t slots = 4)
        : m_decoder(CreateDecoder(FindDecoderRow(tag), uint8_t(channels), slots, m_rig.system))
    {
    }
    ~TestDecoder() { DestroyDecoder(m_decoder); }
    TestDecoder(const TestDecoder&) = delete;
    TestDecoder& operator=(const TestDecoder&) = delete;

    T* get() const { return static_cast<T*>(m_decoder); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    SystemRig& Rig() { return m_rig; }

private:
    SystemRig m_rig;
    PacketQueue* m_decoder;
};
} // namespace ko::audio::core
