#include "netsdk/proto/xml_reader.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace
{
std::string ReadSample(const char* name)
{
    std::ifstream file(std::string(DOV_XML_SAMPLES) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Content(const char* element, const char* fallback = nullptr)
{
    char buffer[256];
    const int32_t length = XmlContentText(element, buffer, sizeof(buffer), fallback);
    return length < 0 ? "<none>" : std::string(buffer, size_t(length));
}

std::string Attrib(const char* element, const char* name, const char* fallback = nullptr)
{
    char buffer[64];
    const int32_t length = XmlAttribText(element, name, buffer, sizeof(buffer), fallback);
    return length < 0 ? "<none>" : std::string(buffer, size_t(length));
}

TEST(XmlReader, WalksADeviceDescriptionLaidOutByXmllint)
{
    const std::string text = ReadSample("device_description.xml");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(Content(XmlFindElement(text.c_str(), "root.URLBase")), "http://192.168.1.1:5000/");
    const char* device = XmlFindElement(text.c_str(), "root.device");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Content(XmlFindElement(device, ".friendlyName")), "Router & Co");
    // Down the device tree to the connection device, its services in order.
    const char* wan = XmlFindElement(device, ".deviceList.device");
    const char* connection = XmlFindElement(wan, ".deviceList.device");
    EXPECT_EQ(Content(XmlFindElement(connection, ".deviceType")),
              "urn:schemas-upnp-org:device:WANConnectionDevice:1");
    EXPECT_EQ(Content(XmlFindElement(connection, ".UDN")), "uuid:1234-abcd");
    const char* service = XmlFindElement(connection, ".serviceList.service");
    const char* expected[][2] = {{"/ctl/CmnIfCfg", "/WANCfg.xml"},
                                 {"/ctl/IPConn", "/WANIPCn.xml"},
                                 {"http://192.168.1.1:5000/ctl/PPP", "WANPPP.xml"}};
    for (const auto& row : expected)
    {
        ASSERT_NE(service, nullptr);
        EXPECT_EQ(Content(XmlFindElement(service, ".controlURL")), row[0]);
        EXPECT_EQ(Content(XmlFindElement(service, ".SCPDURL")), row[1]);
        service = XmlNextElement(service);
    }
    EXPECT_EQ(service, nullptr);
    // A trailing '.' gives the content position; a name not there gives null.
    const char* position = XmlFindElement(text.c_str(), "root.specVersion.major.");
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(std::string(position, 2), "1<");
    EXPECT_EQ(XmlContentInteger(position, -7), 1);
    EXPECT_EQ(XmlFindElement(text.c_str(), "root.missing"), nullptr);
    EXPECT_EQ(XmlFindElement(device, ".deviceList.nothing"), nullptr);
}

TEST(XmlReader, ReadsASoapFaultThroughAnyNamespacePrefix)
{
    const std::string text = ReadSample("soap_fault.xml");
    const char* error = XmlFindElement(text.c_str(), "%*:Envelope.%*:Body.%*:Fault.detail.UPnPError");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(XmlContentInteger(XmlFindElement(error, ".errorCode"), 0), 725);
    EXPECT_EQ(Content(XmlFindElement(error, ".errorDescription")),
              "OnlyPermanentLeasesSupported <lease> & 'quotes'");
    EXPECT_EQ(XmlFindElement(text.c_str(), "%*:Envelope.%*:Body.%*:Response"), nullptr);
    // A suffix after "%*" must still match the end of the name.
    EXPECT_NE(XmlFindElement(text.c_str(), "%*velope"), nullptr);
    EXPECT_EQ(XmlFindElement(text.c_str(), "%*velopes"), nullptr);
}

TEST(XmlReader, ReadsContentAndAttributesWrittenByPython)
{
    const std::string text = ReadSample("etree_list.xml");
    const char* list = XmlFindElement(text.c_str(), "list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Attrib(list, "kind"), "scores");
    EXPECT_EQ(Attrib(list, "Kind", "dflt"), "dflt");
    EXPECT_EQ(Attrib(list, "absent"), "<none>");
    EXPECT_EQ(XmlAttribInteger(list, "live", 5), 1);
    EXPECT_EQ(XmlAttribInteger(list, "count", 5), -12);
    EXPECT_EQ(XmlAttribInteger(list, "absent", 5), 5);
    EXPECT_EQ(XmlAttribToken(list, "kind", 9), 0x6F726573u); // "ores": the last four characters
    EXPECT_EQ(XmlAttribDate(list, "when", 3), 4102444801u);

    const char* entry = XmlFindElement(list, ".entry");
    EXPECT_EQ(Attrib(entry, "name"), "first");
    EXPECT_EQ(Content(entry), "a b");
    entry = XmlNextElement(entry);
    EXPECT_EQ(Content(entry), "x & y");
    entry = XmlNextElement(entry);
    EXPECT_EQ(Attrib(entry, "name"), "third");
    EXPECT_EQ(Content(entry, "empty"), "empty"); // self-closing
    EXPECT_EQ(Content(entry), "<none>");
    EXPECT_EQ(XmlContentToken(entry, 1), 0x20202020u);
    EXPECT_EQ(XmlNextElement(entry), nullptr);

    EXPECT_EQ(XmlContentAddress(XmlFindElement(list, ".address"), 0), 0x0A141E28u);
    uint8_t bytes[8] = {};
    const char* digest = XmlFindElement(list, ".digest");
    EXPECT_EQ(XmlContentBytes(digest, nullptr, 0), 4);
    ASSERT_EQ(XmlContentBytes(digest, bytes, 3), 3);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0x7A);
    EXPECT_EQ(bytes[3], 0x00);
    EXPECT_EQ(XmlContentBytes(digest, bytes, -1), -1);
    EXPECT_EQ(Content(XmlFindElement(list, ".blob")), "<raw> & text");
}

TEST(XmlReader, PassesDeclarationsAndCommentsToTheFirstItem)
{
    const char* text = "<?xml version=\"1.0\"?>\n<!-- a <b> comment -->\n<root><!DOCTYPE x [<!ENTITY y \"z\">]>"
                       "<skip><item>no</item></skip><item>one</item><item>two</item></root>";
    const char* item = XmlFindElement(text, "root.item");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Content(item), "one");
    const char* position = XmlFindElement(text, "root.item.");
    EXPECT_EQ(position, std::strchr(item, '>') + 1);
    EXPECT_EQ(Content(XmlNextElement(item)), "two");
    // A closing tag ends the search at its level.
    EXPECT_EQ(XmlFindElement("<a><b/></a><c/>", "a.c"), nullptr);
    EXPECT_NE(XmlFindElement("<a><b/></a><c/>", "c"), nullptr);
    EXPECT_EQ(XmlFindElement("<a><b/></a><c/>", "a.b.c"), nullptr);
    // A section's '<' and '>' balance: the element inside it is no element of the document.
    EXPECT_EQ(Content(XmlFindElement("<!X <item>hidden</item> ><item>shown</item>", "item")), "shown");
    const char* skipped = XmlSkipElement(XmlFindElement(text, "root.skip"));
    EXPECT_EQ(std::strncmp(skipped, "<item>one", 9), 0);
    EXPECT_EQ(XmlSkipElement("<only/>  "), nullptr);
}

TEST(XmlReader, DecodesEntitiesAndTrims)
{
    const struct
    {
        const char* xml;
        const char* text;
    } cases[] = {
        {"<v> x &amp y </v>", "x & y"},
        {"<v>&apos;&quot;&lt;&gt;&amp;</v>", "'\"<>&"},
        {"<v>&#65;&#x20;B</v>", "A B"},
        {"<v>&#x141;</v>", "A"}, // the low byte of the number
        {"<v>a&#0;b&#;c&#x100;d</v>", "abcd"}, // character 0 is no character
        {"<v>&nbsp;x</v>", "~nbspx"},
        {"<v><![CDATA[ <a> &amp; ]]></v>", "<a> &amp;"},
        {"<v>\r\n\t</v>", "dflt"},
        {"<v></v>", "dflt"},
        {"<v a='>'>in</v>", "in"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Content(XmlFindElement(c.xml, "v"), "dflt"), c.text) << c.xml;
    char small[4];
    EXPECT_EQ(XmlContentText(XmlFindElement("<v>abcdef</v>", "v"), small, sizeof(small), nullptr), 3);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(XmlContentText(nullptr, small, sizeof(small), nullptr), -1);
    EXPECT_EQ(XmlContentText(nullptr, small, sizeof(small), "d"), 1);
    EXPECT_EQ(XmlContentText("<v>x</v>", nullptr, 4, "d"), -1);
    EXPECT_EQ(XmlContentText("<v>x</v>", small, 0, "d"), -1);
}

TEST(XmlReader, ConvertsNumbersTokensDatesAndAddresses)
{
    auto element = [](const char* content, std::string& storage) {
        storage = std::string("<v>") + content + "</v>";
        return storage.c_str();
    };
    std::string s;
    EXPECT_EQ(XmlContentInteger(element(" +42", s), 9), 42);
    EXPECT_EQ(XmlContentInteger(element("-17x", s), 9), -17);
    EXPECT_EQ(XmlContentInteger(element("x", s), 9), 0);
    EXPECT_EQ(XmlContentInteger(element("", s), 9), 9);
    EXPECT_EQ(XmlContentInteger(nullptr, 9), 9);
    EXPECT_EQ(XmlContentToken(element("ab", s), 1), 0x20206162u);
    EXPECT_EQ(XmlContentToken(element(" abcdef tail", s), 1), 0x63646566u);
    EXPECT_EQ(XmlContentToken(nullptr, 1), 1u);

    const struct
    {
        const char* text;
        uint32_t seconds;
    } dates[] = {
        {"2099-12-31T23:59:61", 4102444801u},
        {"1970-01-01T00:00:00", 0u},
        {"2024.02.29 12:30:15", 1709209815u},
        {"20240229", 7u}, // read as one huge year
        {"2100-01-01T00:00:00", 7u},
        {"1969-12-31T23:59:59", 7u},
        {"2024-13-01", 7u},
        {"2024-02-30", 7u},
        {"2024-01-01T24:00:00", 7u},
        {"2024-01-01T23:60:00", 7u},
        {"2024-01-01T23:59:62", 7u},
    };
    for (const auto& d : dates)
        EXPECT_EQ(XmlContentDate(element(d.text, s), 7), d.seconds) << d.text;
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    ASSERT_EQ(XmlDateFields(1709209815u, &year, &month, &day, &hour, &minute, &second), 0);
    EXPECT_EQ(year, 2024);
    EXPECT_EQ(month, 2);
    EXPECT_EQ(day, 29);
    EXPECT_EQ(hour, 12);
    EXPECT_EQ(minute, 30);
    EXPECT_EQ(second, 15);
    EXPECT_EQ(XmlDateFields(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

    EXPECT_EQ(XmlContentAddress(element("192.168.1.254", s), 1), 0xC0A801FEu);
    EXPECT_EQ(XmlContentAddress(element("192.168.1", s), 1), 1u);
    EXPECT_EQ(XmlContentAddress(element("192.168.1.256", s), 1), 1u);
    EXPECT_EQ(XmlContentAddress(element("a.b.c.d", s), 1), 1u);
}

TEST(XmlReader, CutTextEndsEveryWalkCleanly)
{
    const char* cut[] = {"<root><item>one", "<root><item", "<root a=\"x", "<!-- open", "<?xml", "<![CDATA[x",
                         "<root><item/>"};
    for (const char* text : cut)
    {
        EXPECT_EQ(XmlFindElement(text, "root.item.x"), nullptr) << text;
        EXPECT_EQ(XmlSkipElement(text), nullptr) << text;
        EXPECT_EQ(XmlNextElement(text), nullptr) << text;
        (void)Content(XmlFindElement(text, "root.item"));
    }
}
} // namespace
