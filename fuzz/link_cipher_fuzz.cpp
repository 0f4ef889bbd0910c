// Link tickets and protected packets from a peer: a wire ticket of any bytes is taken or refused
// by its time, and a protected packet of any bytes is deciphered and its check bytes judged
// without reading past it.
#include "fuzz/fuzz_harness.h"
#include "netsdk/crypto/link_cipher.h"

#include <cstring>
#include <memory>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    // The input is read in a fixed order: the clock word, then the ticket, then packets up to the
    // end, so Seeds must write its bytes in that same order.
    dovfuzz::Input input(data, size);
    const uint32_t now = input.U32();
    uint8_t secret[kLinkCipherSecretBytes] = {1, 2, 3, 4};
    size_t taken = 0;
    const uint8_t* wire = input.Take(kLinkCipherWireTicketBytes, &taken);
    LinkCipherState state;
    if (taken == size_t(kLinkCipherWireTicketBytes))
    {
        const int32_t accepted = LinkCipherAcceptTicket(&state, wire, secret, now);
        DOV_FUZZ_CHECK(accepted == 1 || accepted == -1);
        DOV_FUZZ_CHECK(state.enabled == (accepted == 1 ? 1u : 0u));
    }
    // A short or refused ticket leaves the state disabled. A fixed key then sets it up, so the
    // packet loop still has a keyed state to work on.
    if (state.enabled == 0)
    {
        uint8_t keys[kLinkCipherKeyBytes] = {9, 8, 7};
        LinkCipherInit(&state, keys);
    }
    while (!input.Empty())
    {
        const size_t length = input.U8();
        size_t got = 0;
        const uint8_t* bytes = input.Take(length, &got);
        // The packet is copied because it is deciphered in place and then verified in the same
        // buffer. The extra byte keeps the allocation non-empty when the length byte is 0 or the
        // input has run out.
        auto packet = std::make_unique<uint8_t[]>(got + 1);
        if (got > 0)
            std::memcpy(packet.get(), bytes, got);
        LinkCipherDecrypt(&state, packet.get(), int32_t(got));
        const int32_t verdict = LinkCipherVerify(&state, packet.get(), int32_t(got));
        DOV_FUZZ_CHECK(verdict == 0 || verdict == -1 || verdict == -2);
        // A verdict of -1 is allowed only for a packet too short to hold the check bytes; a longer
        // one must give 0 or -2.
        DOV_FUZZ_CHECK(verdict != -1 || got < size_t(kLinkCipherCheckBytes));
        const int32_t payload = LinkCipherPayloadSize(&state, int32_t(got));
        DOV_FUZZ_CHECK(payload >= 0 && payload <= int32_t(got));
    }
}

std::vector<std::string> Seeds()
{
    uint8_t secret[kLinkCipherSecretBytes] = {1, 2, 3, 4};
    uint8_t ticket[kLinkCipherTicketBytes];
    LinkCipherCreateTicket(ticket, secret, 1000, "seed");
    std::string good;
    dovfuzz::PutU32(good, 1500);
    good.append(reinterpret_cast<const char*>(ticket + 32), kLinkCipherWireTicketBytes);
    // Two packets follow the ticket, each behind its length byte: 0x14 for twenty letters, then 3
    // for "abc".
    good += std::string("\x14", 1) + std::string(20, 'p') + std::string("\x03", 1) + "abc";
    std::string old = good;
    old[0] = char(0xff);
    return {good, old, std::string(10, '\0')};
}
} // namespace

DOV_FUZZ_HARNESS(link_cipher, Run, Seeds)
