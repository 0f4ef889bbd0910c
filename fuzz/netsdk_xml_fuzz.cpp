// XML from a gateway or a web service, read in place: every path walk, sibling step and getter
// over text of any shape, the text exactly as long as it is so a read past its end is reported.
#include "fuzz/fuzz_harness.h"
#include "netsdk/proto/xml_reader.h"

#include <cstring>
#include <memory>

namespace
{
void Check(const char* element, const char* begin, const char* end)
{
    DOV_FUZZ_CHECK(element == nullptr || (element >= begin && element <= end));
}

void Read(const char* element, const char* begin, const char* end)
{
    Check(element, begin, end);
    char text[24];
    const int32_t length = XmlContentText(element, text, sizeof text, "d");
    DOV_FUZZ_CHECK(length >= 0 && length < int32_t(sizeof text) && std::strlen(text) == size_t(length));
    const int32_t attribute = XmlAttribText(element, "a", text, sizeof text, nullptr);
    DOV_FUZZ_CHECK(attribute < int32_t(sizeof text) && (attribute < 0 || std::strlen(text) == size_t(attribute)));
    uint8_t bytes[8];
    const int32_t count = XmlContentBytes(element, bytes, sizeof bytes);
    DOV_FUZZ_CHECK(count >= 0 && count <= int32_t(sizeof bytes));
    (void)XmlContentInteger(element, 0);
    (void)XmlContentToken(element, 0);
    (void)XmlContentDate(element, 0);
    (void)XmlContentAddress(element, 0);
    (void)XmlAttribInteger(element, "a", 0);
    (void)XmlAttribToken(element, "b", 0);
    (void)XmlAttribDate(element, "b", 0);
}

void Run(const uint8_t* data, size_t size)
{
    auto text = std::make_unique<char[]>(size + 1);
    std::memcpy(text.get(), data, size);
    text[size] = 0;
    const char* begin = text.get();
    const char* end = begin + std::strlen(begin);
    static const char* const kPaths[] = {"root.item", "root.item.", "%*:Envelope.%*:Body.%*:Fault.detail.UPnPError",
                                         "a.%*.b", "%*", ".x"};
    for (const char* path : kPaths)
    {
        const char* element = XmlFindElement(begin, path);
        for (int32_t i = 0; i < 8 && element != nullptr; ++i)
        {
            Read(element, begin, end);
            Read(XmlFindElement(element, ".%*"), begin, end);
            element = XmlNextElement(element);
            Check(element, begin, end);
        }
    }
    // Every element in turn, as a caller walking siblings would.
    const char* at = std::strchr(begin, '<');
    for (int32_t i = 0; i < 64 && at != nullptr; ++i)
    {
        Read(at, begin, end);
        const char* next = XmlSkipElement(at);
        Check(next, begin, end);
        DOV_FUZZ_CHECK(next == nullptr || next > at);
        at = next != nullptr ? std::strchr(next, '<') : nullptr;
    }
}

std::vector<std::string> Seeds()
{
    return {
        "<?xml version=\"1.0\"?><!-- c --><root><item a=\"1\" b='x'>one &amp; &#65;&#x20;</item><item/>"
        "<item><![CDATA[<raw>]]></item></root>",
        "<s:Envelope><s:Body><s:Fault><detail><UPnPError><errorCode>725</errorCode></UPnPError></detail>"
        "</s:Fault></s:Body></s:Envelope>",
        "<a><x><b>2099-12-31T23:59:61</b></x><b>10.0.0.1</b></a>",
        "<root><item>00ff7A</item><!DOCTYPE x [<!ENTITY y \"z\">]><item a=true>&nbsp</item></root>",
    };
}
} // namespace

DOV_FUZZ_HARNESS(netsdk_xml, Run, Seeds)
