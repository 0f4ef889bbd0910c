// What a gateway on the local network sends: an SSDP answer to the search (from a sender at a
// private address or any other), and the device description read after it.
#include "fuzz/fuzz_harness.h"
#include "netsdk/proto/proto_upnp.h"

#include <cstring>
#include <memory>

namespace
{
// Searches only the buffer's own bytes for the zero, so a string that lost its terminator is
// reported without a strlen running past the end.
bool Terminated(const char* text, size_t size)
{
    return std::memchr(text, 0, size) != nullptr;
}

// The first byte picks the sender and the remaining text goes to both parsers, as a search answer
// and then as a description, whichever of the two it resembles.
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    const uint32_t sender = input.U8() & 1 ? 0xC0A80101u : 0x7F000001u;
    const std::string rest = input.Rest();
    // The heap copy ends right at its terminator, so under a memory checker a parser that reads
    // one byte further is caught.
    auto text = std::make_unique<char[]>(rest.size() + 1);
    std::memcpy(text.get(), rest.data(), rest.size());
    text[rest.size()] = 0;

    char url[128];
    char base[64];
    // The two buffers start out uninitialised, so they are looked at only when the parser returns
    // 1.
    if (ProtoUpnpParseAnswer(text.get(), sender, url, sizeof url, base, sizeof base) == 1)
    {
        // Termination is checked first because the strlen calls on the next line depend on it.
        DOV_FUZZ_CHECK(Terminated(url, sizeof url) && Terminated(base, sizeof base));
        DOV_FUZZ_CHECK(std::strlen(base) <= std::strlen(url));
    }

    UpnpDescription description{};
    // The base is filled in before the read, so the reader also meets a description that already
    // has one.
    std::strcpy(description.urlBase, "http://192.168.1.1:5000");
    const int32_t services = ProtoUpnpReadDescription(text.get(), &description);
    // The count bounds the loop below, so its range is checked before it indexes the services
    // array.
    DOV_FUZZ_CHECK(services >= 0 && services <= kUpnpMaxServices);
    DOV_FUZZ_CHECK(Terminated(description.urlBase, sizeof description.urlBase));
    DOV_FUZZ_CHECK(Terminated(description.deviceId, sizeof description.deviceId));
    DOV_FUZZ_CHECK(Terminated(description.deviceName, sizeof description.deviceName));
    for (int32_t i = 0; i < services; ++i)
    {
        const UpnpService& service = description.services[i];
        DOV_FUZZ_CHECK(Terminated(service.type, sizeof service.type));
        DOV_FUZZ_CHECK(Terminated(service.controlUrl, sizeof service.controlUrl));
        DOV_FUZZ_CHECK(Terminated(service.scpdUrl, sizeof service.scpdUrl));
    }
}

std::vector<std::string> Seeds()
{
    // The leading byte of each seed is the sender choice. The second answer has a lower-case type,
    // no space after the header's colon and a location without port or path; the third nests its
    // device in a device list and mixes a path that starts with a slash with one that doesn't.
    return {
        std::string(1, '\1') + "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:WANConnectionDevice:1\r\n"
                               "LOCATION: http://192.168.1.1:5000/desc.xml\r\n\r\n",
        std::string(1, '\0') + "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:wanconnectiondevice:1\r\n"
                               "Location:http://127.0.0.1\r\n\r\n",
        std::string(1, '\0') +
            "<?xml version=\"1.0\"?><root><URLBase>http://10.0.0.1:80/</URLBase><device><deviceType>x</deviceType>"
            "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
            "<manufacturer>M</manufacturer><modelName>N</modelName><modelNumber>1</modelNumber><UDN>uuid:1</UDN>"
            "<serviceList><service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
            "<controlURL>/ctl</controlURL><SCPDURL>scpd.xml</SCPDURL></service></serviceList></device>"
            "</deviceList></device></root>",
    };
}
} // namespace

DOV_FUZZ_HARNESS(upnp_answers, Run, Seeds)
