// The address helpers of the socket layer: pure functions over 16-byte IPv4 socket addresses
// and dotted address texts.
#include "netsdk/base/socket_layer.h"

#include <cstring>

#include <arpa/inet.h>

namespace
{
// The helpers below work on bytes: the port is in bytes 2 and 3 and the address in bytes 4 to 7,
// high byte first.
uint8_t* SockaddrBytes(sockaddr* address)
{
    return reinterpret_cast<uint8_t*>(address);
}
const uint8_t* SockaddrBytes(const sockaddr* address)
{
    return reinterpret_cast<const uint8_t*>(address);
}

// Writes a dotted address into buffer (size at least 16).
void WriteDottedAddress(uint32_t address, char* buffer)
{
    char* at = buffer;
    for (int32_t shift = 24; shift >= 0; shift -= 8)
    {
        const uint32_t part = (address >> shift) & 0xFF;
        if (part >= 100)
            *at++ = char('0' + part / 100);
        // The second % 10 keeps an inner zero: 105 writes '1', then 10 % 10 = 0, then '5'.
        if (part >= 10)
            *at++ = char('0' + part / 10 % 10);
        *at++ = char('0' + part % 10);
        if (shift != 0)
            *at++ = '.';
    }
    *at = '\0';
}

// Four decimal parts of at most 255 separated by dots, nothing after them.
bool ReadDottedAddress(const char* text, uint32_t* address)
{
    uint32_t value = 0;
    for (int32_t part = 0; part < 4; ++part)
    {
        if (part != 0 && *text++ != '.')
            return false;
        if (*text < '0' || *text > '9')
            return false;
        uint32_t number = 0;
        for (; *text >= '0' && *text <= '9'; ++text)
        {
            number = number * 10 + uint32_t(*text - '0');
            // Checked after each digit, so a long run of digits fails before number can overflow.
            // Leading zeros are accepted and read as decimal.
            if (number > 255)
                return false;
        }
        value = (value << 8) | number;
    }
    if (*text != '\0')
        return false;
    *address = value;
    return true;
}
} // namespace

uint16_t SocketHtons(uint16_t value)
{
    return htons(value);
}
uint32_t SocketHtonl(uint32_t value)
{
    return htonl(value);
}
uint16_t SocketNtohs(uint16_t value)
{
    return ntohs(value);
}
uint32_t SocketNtohl(uint32_t value)
{
    return ntohl(value);
}

void SockaddrInit(sockaddr* address, int32_t family)
{
    std::memset(address, 0, sizeof(sockaddr));
    address->sa_family = static_cast<sa_family_t>(family);
}

// The value is in host order whatever the machine's byte order, since it is built by shifts and
// not by a cast.
uint32_t SockaddrInGetAddr(const sockaddr* address)
{
    const uint8_t* b = SockaddrBytes(address);
    return (uint32_t(b[4]) << 24) | (uint32_t(b[5]) << 16) | (uint32_t(b[6]) << 8) | b[7];
}

void SockaddrInSetAddr(sockaddr* address, uint32_t value)
{
    uint8_t* b = SockaddrBytes(address);
    b[4] = uint8_t(value >> 24), b[5] = uint8_t(value >> 16), b[6] = uint8_t(value >> 8),
    b[7] = uint8_t(value);
}

uint16_t SockaddrInGetPort(const sockaddr* address)
{
    const uint8_t* b = SockaddrBytes(address);
    return uint16_t((b[2] << 8) | b[3]);
}

void SockaddrInSetPort(sockaddr* address, uint16_t port)
{
    uint8_t* b = SockaddrBytes(address);
    b[2] = uint8_t(port >> 8), b[3] = uint8_t(port);
}

// Orders by family, then port, then address. For IPv4 it stops after 6 bytes because bytes 8 to 15
// hold the layer's own data, such as arrival ticks, and must not make equal endpoints differ.
int32_t SockaddrCompare(const sockaddr* a, const sockaddr* b)
{
    if (a->sa_family != b->sa_family)
        return int32_t(a->sa_family) - int32_t(b->sa_family);
    const int32_t length = a->sa_family == AF_INET ? 6 : 14;
    const uint8_t* x = SockaddrBytes(a) + 2;
    const uint8_t* y = SockaddrBytes(b) + 2;
    for (int32_t i = 0; i < length; ++i)
    {
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

// Touches just the address bytes; family and port stay as they were. A text that cannot be read
// sets the address to 0 and returns -1.
int32_t SockaddrInSetAddrText(sockaddr* address, const char* text)
{
    uint32_t value = 0;
    // A part that is missing or above 255 does not name an address.
    if (text == nullptr || !ReadDottedAddress(text, &value))
    {
        SockaddrInSetAddr(address, 0);
        return -1;
    }
    SockaddrInSetAddr(address, value);
    return 0;
}

char* SockaddrInGetAddrText(const sockaddr* address, char* buffer, int32_t size)
{
    return AddrToText(SockaddrInGetAddr(address), buffer, size);
}

char* AddrToText(uint32_t address, char* buffer, int32_t size)
{
    if (buffer == nullptr)
        return nullptr;
    if (size < 16)
    {
        if (size >= 1)
            buffer[0] = '\0';
        return nullptr;
    }
    WriteDottedAddress(address, buffer);
    return buffer;
}

uint32_t AddrFromText(const char* text)
{
    uint32_t value = 0;
    return text != nullptr && ReadDottedAddress(text, &value) ? value : 0;
}

int32_t AddrPortParse(uint32_t* address, uint16_t* port, uint32_t* second, const char* text)
{
    uint32_t addr = 0;
    uint32_t portValue = 0;
    uint32_t secondValue = 0;
    bool portGiven = false;
    bool secondGiven = false;
    const char* at = text != nullptr ? text : "";
    while (*at == ' ' || *at == '\t')
        ++at;
    // Each '.' starts a new byte; the digits of a part above 255 keep its low 8 bits.
    for (; (*at >= '0' && *at <= '9') || *at == '.'; ++at)
    {
        if (*at == '.')
            addr <<= 8;
        else
            addr = (addr & 0xFFFFFF00u) | (((addr & 0xFFu) * 10u + uint32_t(*at - '0')) & 0xFFu);
    }
    if (*at == ':')
    {
        ++at;
        portGiven = true;
        // Keeps the low 16 bits at each digit, so 65537 comes out as 1.
        for (; *at >= '0' && *at <= '9'; ++at)
            portValue = (portValue * 10u + uint32_t(*at - '0')) & 0xFFFFu;
        // Without a place to store it, the second number is not looked for and bit 4 stays clear.
        if (second != nullptr && *at == ':')
        {
            ++at;
            secondGiven = true;
            for (; *at >= '0' && *at <= '9'; ++at)
                secondValue = secondValue * 10u + uint32_t(*at - '0');
        }
    }
    if (address != nullptr)
        *address = addr;
    if (port != nullptr)
        *port = uint16_t(portValue);
    if (second != nullptr)
        *second = secondGiven ? secondValue : 0;
    return (addr != 0 ? 1 : 0) | (portGiven ? 2 : 0) | (secondGiven ? 4 : 0);
}

int32_t SockaddrInParse(sockaddr* address, const char* text)
{
    // Clears the whole address first, so the bytes after the address are zero and the family is
    // set even when the text holds nothing usable.
    SockaddrInit(address, AF_INET);
    uint32_t addr = 0;
    uint16_t port = 0;
    const int32_t mask = AddrPortParse(&addr, &port, nullptr, text);
    SockaddrInSetAddr(address, addr);
    SockaddrInSetPort(address, port);
    return mask;
}
