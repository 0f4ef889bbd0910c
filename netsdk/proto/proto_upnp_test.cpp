#include "netsdk/proto/proto_upnp.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sched.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "netsdk/base/net_conn.h"
#include "netsdk/base/socket_layer.h"
#include "platform/scoped_temp_folder.h"

namespace
{
std::string ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    return bool(file);
}

// Runs body in a child process inside a network namespace of its own, whose loopback carries
// the SSDP multicast: nothing reaches the machine's real interfaces. The child's report, or
// "SKIP: why" when no namespace could be made.
std::string InOwnNetwork(const std::function<std::string()>& body)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "SKIP: no pipe";
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(channel[0]);
        std::string report;
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        bool made = unshare(CLONE_NEWNET) == 0;
        if (!made && unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0)
        {
            WriteText("/proc/self/setgroups", "deny");
            made = WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") &&
                   WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n");
        }
        if (!made)
            report = "SKIP: no network namespace";
        else if (std::system("ip link set lo up && ip link set lo multicast on && "
                             "ip route add 224.0.0.0/4 dev lo") != 0)
            report = "SKIP: the namespace's loopback could not be set up";
        else
            report = body();
        const ssize_t written = write(channel[1], report.data(), report.size());
        (void)written;
        _exit(0);
    }
    close(channel[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, size_t(n));
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return report;
}

// The gateway script, its log and the client pumped until its work is done. Runs in the child.
class Gateway
{
public:
    explicit Gateway(const std::vector<std::string>& options)
    {
        m_pid = fork();
        if (m_pid == 0)
        {
            std::vector<const char*> argv = {"python3", DOV_UPNP_GATEWAY, m_folder.Path().c_str()};
            for (const std::string& option : options)
                argv.push_back(option.c_str());
            argv.push_back(nullptr);
            execvp("python3", const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        for (int i = 0; i < 500 && ReadAll(m_folder.Path() + "/ready").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Gateway()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool Ready() const { return !ReadAll(m_folder.Path() + "/ready").empty(); }
    std::string Log() const { return ReadAll(m_folder.Path() + "/log"); }

private:
    platform::ScopedTempFolder m_folder;
    pid_t m_pid = -1;
};

// Pumps the idle list until the sequence is over (or ten seconds pass); the sequence's steps and
// the requests' action names as the status told them, in order, in steps.
bool PumpUntilIdle(ProtoUpnpRefT* upnp, std::string* steps = nullptr)
{
    for (int i = 0; i < 2000; ++i)
    {
        NetConnIdle();
        char action[64] = {};
        const int32_t step = ProtoUpnpStatus(upnp, NetSelector("macr"), action, sizeof action);
        if (steps != nullptr && step != 0)
        {
            const std::string entry = std::string(1, char(step >> 24)) + char(step >> 16) + char(step >> 8) +
                                      char(step) + ":" + action + ";";
            if (steps->size() < entry.size() || steps->compare(steps->size() - entry.size(), entry.size(), entry) != 0)
                *steps += entry;
        }
        if (ProtoUpnpStatus(upnp, NetSelector("idle"), nullptr, 0) == 1 &&
            ProtoUpnpStatus(upnp, NetSelector("macr"), nullptr, 0) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

uint32_t Selector(const char* text)
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8) |
           uint32_t(uint8_t(text[3]));
}

std::string Hex(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", uint32_t(value));
    return text;
}

// Lines "action values..." of the SOAP requests in the gateway's log, in order.
std::string Actions(const std::string& log)
{
    std::string out;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        const size_t at = line.find("\"action\": \"");
        if (at != std::string::npos)
            out += line.substr(at + 11, line.find('"', at + 11) - at - 11) + ";";
        else if (line.find("\"method\": \"GET\"") != std::string::npos)
            out += "GET " + line.substr(line.find("\"path\": \"") + 9, line.rfind('"') - line.find("\"path\": \"") - 9) + ";";
    }
    return out;
}

// The values of the n-th logged request of that action, as its "values" JSON text.
std::string Values(const std::string& log, const std::string& action, int n)
{
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find("\"action\": \"" + action + "\"") == std::string::npos || n-- > 0)
            continue;
        const size_t at = line.find("\"values\": {");
        return line.substr(at + 10, line.find('}', at) - at - 9);
    }
    return "";
}

#define SKIP_WITHOUT_NAMESPACE(report)                                                                                \
    if ((report).rfind("SKIP:", 0) == 0)                                                                              \
    GTEST_SKIP() << (report)

TEST(ProtoUpnp, MapsThePortThroughTheWholeSequenceFromNetConn)
{
    const std::string report = InOwnNetwork([] {
        Gateway gateway({"--ssdp", "no-location,foreign,wrong-type"});
        if (!gateway.Ready())
            return std::string("gateway did not start");
        NetConnStartup("");
        ProtoUpnpRefT* upnp = ProtoUpnpGetRef();
        std::string out;
        NetConnConnect(nullptr, "peerport=3659", 0);
        // A command while the sequence runs is refused; the settings are not.
        out += "refused=" + std::to_string(ProtoUpnpControl(upnp, NetSelector("gadr"), 0, 0, nullptr)) + "\n";
        out += "setting=" + std::to_string(ProtoUpnpControl(upnp, NetSelector("ldur"), 14400, 0, nullptr)) + "\n";
        std::string steps;
        out += "done=" + std::to_string(PumpUntilIdle(upnp, &steps)) + "\n";
        out += "steps=" + steps + "\n";
        // The service's own description, by hand.
        out += "sdsc=" + std::to_string(ProtoUpnpControl(upnp, NetSelector("sdsc"), 0, 0, nullptr)) + "\n";
        out += "ctrl=" + Hex(ProtoUpnpStatus(upnp, NetSelector("ctrl"), nullptr, 0)) + "\n";
        out += "after=" + std::to_string(PumpUntilIdle(upnp)) + "\n";
        char name[128] = {};
        char id[64] = {};
        ProtoUpnpStatus(upnp, NetSelector("dnam"), name, sizeof name);
        ProtoUpnpStatus(upnp, NetSelector("durn"), id, sizeof id);
        out += "stat=" + std::to_string(ProtoUpnpStatus(upnp, NetSelector("stat"), nullptr, 0)) + "\n";
        out += "extn=" + Hex(ProtoUpnpStatus(upnp, NetSelector("extn"), nullptr, 0)) + "\n";
        out += "dnam=" + std::string(name) + "\n";
        out += "durn=" + std::string(id) + "\n";
        out += "upnp=" + std::to_string(NetConnStatus(NetSelector("upnp"), 0, nullptr, 0)) + "\n";
        out += "local=" + std::to_string(SocketGetLocalAddr()) + "\n";
        NetConnShutdown(0);
        out += "LOG\n" + gateway.Log();
        return out;
    });
    SKIP_WITHOUT_NAMESPACE(report);
    EXPECT_NE(report.find("refused=-1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("setting=0\n"), std::string::npos) << report;
    EXPECT_NE(report.find("done=1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("steps=disc:;desc:Description;gadr:GetExternalIPAddress;gprt:GetSpecificPortMappingEntry;"
                          "aprt:AddPortMapping;\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("sdsc=0\nctrl=73647363\nafter=1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("stat=15\n"), std::string::npos) << report;
    EXPECT_NE(report.find("extn=cb007107\n"), std::string::npos) << report;
    EXPECT_NE(report.find("dnam=Test Works Loop Gate 2\n"), std::string::npos) << report;
    EXPECT_NE(report.find("durn=uuid:00000000-0000-0000-0000-000000000001\n"), std::string::npos) << report;
    EXPECT_NE(report.find("upnp=3659\n"), std::string::npos) << report;
    const std::string log = report.substr(report.find("LOG\n") + 4);
    // One search, exactly as gateways expect it, ending in its terminating zero.
    EXPECT_NE(log.find("\"ssdp\": \"M-SEARCH * HTTP/1.1\\r\\nHost:239.255.255.250:1900\\r\\n"
                       "ST:urn:schemas-upnp-org:device:WANConnectionDevice:1\\r\\nMan:\\\"ssdp:discover\\\"\\r\\n"
                       "MX:3\\r\\n\\r\\n\\u0000\", \"length\": 132"),
              std::string::npos)
        << log;
    // The answers without a Location, naming another host or another device were passed over.
    EXPECT_EQ(Actions(log),
              "GET /desc.xml;GetExternalIPAddress;GetSpecificPortMappingEntry;AddPortMapping;GET /WANIPCn.xml;");
    EXPECT_EQ(Values(log, "GetSpecificPortMappingEntry", 0),
              "{\"NewRemoteHost\": \"\", \"NewExternalPort\": \"3659\", \"NewProtocol\": \"UDP\"}");
    const std::string local = report.substr(report.find("local=") + 6, report.find('\n', report.find("local=")) -
                                                                              report.find("local=") - 6);
    const uint32_t address = uint32_t(std::stoul(local));
    char dotted[20];
    AddrToText(address, dotted, sizeof dotted);
    EXPECT_EQ(Values(log, "AddPortMapping", 0),
              std::string("{\"NewRemoteHost\": \"\", \"NewExternalPort\": \"3659\", \"NewProtocol\": \"UDP\", "
                          "\"NewInternalPort\": \"3659\", \"NewInternalClient\": \"") +
                  dotted +
                  "\", \"NewEnabled\": \"1\", \"NewPortMappingDescription\": \"Ot Tunnel\", "
                  "\"NewLeaseDuration\": \"14400\"}");
    // The SOAP request as sent.
    EXPECT_NE(log.find("\"soapaction\": \"\\\"urn:schemas-upnp-org:service:WANIPConnection:1#AddPortMapping\\\"\""),
              std::string::npos);
    EXPECT_NE(log.find("\"contenttype\": \"text/xml; charset=\\\"utf-8\\\"\""), std::string::npos);
    EXPECT_NE(log.find("\"body\": \"<s:Envelope s:encodingStyle=\\\"http://schemas.xmlsoap.org/soap/encoding/\\\" "
                       "xmlns:s=\\\"http://schemas.xmlsoap.org/soap/envelope/\\\">\\r\\n <s:Body>\\r\\n  "
                       "<u:GetExternalIPAddress xmlns:u=\\\"urn:schemas-upnp-org:service:WANIPConnection:1\\\">"
                       "\\r\\n  </u:GetExternalIPAddress>\\r\\n </s:Body>\\r\\n</s:Envelope>\\r\\n\\r\\n\""),
              std::string::npos)
        << log;
}

// Runs the 'upnp' sequence against a gateway started with the options; the gateway's log of
// SOAP actions, the status bits and the log itself.
struct SequenceResult
{
    std::string report;
    std::string log;
};

SequenceResult RunSequence(const std::vector<std::string>& options, uint32_t remoteHost)
{
    SequenceResult result;
    result.report = InOwnNetwork([&] {
        Gateway gateway(options);
        if (!gateway.Ready())
            return std::string("gateway did not start");
        NetConnStartup("-noupnp");
        ProtoUpnpRefT* upnp = ProtoUpnpCreate();
        ProtoUpnpControl(upnp, NetSelector("host"), int32_t(remoteHost), 0, nullptr);
        ProtoUpnpControl(upnp, NetSelector("macr"), int32_t(NetSelector("upnp")), 0, nullptr);
        std::string out = "done=" + std::to_string(PumpUntilIdle(upnp)) + "\n";
        out += "stat=" + std::to_string(ProtoUpnpStatus(upnp, NetSelector("stat"), nullptr, 0)) + "\n";
        ProtoUpnpDestroy(upnp);
        NetConnShutdown(0);
        return out + "LOG\n" + gateway.Log();
    });
    const size_t at = result.report.find("LOG\n");
    if (at != std::string::npos)
        result.log = result.report.substr(at + 4);
    return result;
}

TEST(ProtoUpnp, AnExistingMappingIsDeletedThenAdded)
{
    const SequenceResult run = RunSequence({"--mapping"}, 0xFFFFFFFFu);
    SKIP_WITHOUT_NAMESPACE(run.report);
    EXPECT_NE(run.report.find("done=1\nstat=31\n"), std::string::npos) << run.report;
    EXPECT_EQ(Actions(run.log),
              "GET /desc.xml;GetExternalIPAddress;GetSpecificPortMappingEntry;DeletePortMapping;AddPortMapping;");
}

TEST(ProtoUpnp, AddFaultsRetryAsTheGatewayAsks)
{
    const struct
    {
        const char* faults;
        uint32_t remoteHost;
        const char* actions;
        int status;
        const char* lastAddHost;
        const char* lastAddLease;
    } cases[] = {
        // 725: only permanent leases; the add is sent again with lease 0.
        {"725", 0xFFFFFFFFu, "AddPortMapping;AddPortMapping;", 15, "", "0"},
        // 726: no remote host restriction allowed; sent again without one.
        {"726", 0x0A000009u, "AddPortMapping;AddPortMapping;", 15, "", "14400"},
        // 716: given up at once.
        {"716", 0xFFFFFFFFu, "AddPortMapping;", 7, "", "14400"},
        // Any other fault: the lease is dropped, then the remote host, then it gives up.
        {"402,402,402", 0x0A000009u, "AddPortMapping;AddPortMapping;AddPortMapping;", 7, "", "0"},
        // A gateway refusing the unlimited lease as well is not asked for ever.
        {"725,725", 0xFFFFFFFFu, "AddPortMapping;AddPortMapping;", 7, "", "0"},
    };
    for (const auto& c : cases)
    {
        const SequenceResult run = RunSequence({"--add-faults", c.faults}, c.remoteHost);
        SKIP_WITHOUT_NAMESPACE(run.report);
        EXPECT_NE(run.report.find("done=1\nstat=" + std::to_string(c.status) + "\n"), std::string::npos)
            << c.faults << "\n"
            << run.report;
        EXPECT_EQ(Actions(run.log), std::string("GET /desc.xml;GetExternalIPAddress;GetSpecificPortMappingEntry;") +
                                        c.actions)
            << c.faults;
        int adds = 0;
        while (!Values(run.log, "AddPortMapping", adds + 1).empty())
            ++adds;
        const std::string last = Values(run.log, "AddPortMapping", adds);
        EXPECT_NE(last.find(std::string("\"NewRemoteHost\": \"") + c.lastAddHost + "\""), std::string::npos)
            << c.faults << " " << last;
        EXPECT_NE(last.find(std::string("\"NewLeaseDuration\": \"") + c.lastAddLease + "\""), std::string::npos)
            << c.faults << " " << last;
        if (c.remoteHost == 0x0A000009u)
        {
            EXPECT_NE(Values(run.log, "AddPortMapping", 0).find("\"NewRemoteHost\": \"10.0.0.9\""),
                      std::string::npos);
        }
    }
}

TEST(ProtoUpnp, SettingsAndRefusalsWithoutAGateway)
{
    ASSERT_EQ(NetConnStartup("-noupnp"), 0);
    EXPECT_EQ(ProtoUpnpGetRef(), nullptr);
    ProtoUpnpRefT* upnp = ProtoUpnpCreate();
    ASSERT_NE(upnp, nullptr);
    EXPECT_EQ(ProtoUpnpCreate(), upnp); // shared
    EXPECT_EQ(ProtoUpnpStatus(upnp, NetSelector("extp"), nullptr, 0), 3658);
    EXPECT_EQ(ProtoUpnpStatus(upnp, NetSelector("intp"), nullptr, 0), 3658);
    EXPECT_EQ(ProtoUpnpStatus(upnp, NetSelector("ctrl"), nullptr, 0), int32_t(NetSelector("idle")));
    EXPECT_EQ(ProtoUpnpControl(upnp, NetSelector("extp"), 5000, 0, nullptr), 0);
    EXPECT_EQ(ProtoUpnpControl(upnp, NetSelector("intp"), 5001, 0, nullptr), 0);
    EXPECT_EQ(ProtoUpnpStatus(upnp, NetSelector("extp"), nullptr, 0), 5000);
    EXPECT_EQ(ProtoUpnpStatus(upnp, NetSelector("intp"), nullptr, 0), 5001);
    EXPECT_EQ(ProtoUpnpControl(upnp, NetSelector("port"), 4000, 0, nullptr), 0);
    EXPECT_EQ(ProtoUpnpStatus(upnp, NetSelector("extp"), nullptr, 0), 4000);
    EXPECT_EQ(ProtoUpnpStatus(upnp, NetSelector("intp"), nullptr, 0), 4000);
    // Nothing found yet: description and service commands are refused.
    for (const char* selector : {"desc", "gadr", "gprt", "aprt", "dprt", "sdsc", "nope"})
        EXPECT_EQ(ProtoUpnpControl(upnp, Selector(selector), 0,
                                   0, nullptr),
                  -1)
            << selector;
    EXPECT_EQ(ProtoUpnpControl(upnp, NetSelector("disc"), 0, 0, nullptr), 0);
    EXPECT_EQ(ProtoUpnpStatus(upnp, NetSelector("ctrl"), nullptr, 0), int32_t(NetSelector("disc")));
    EXPECT_EQ(ProtoUpnpStatus(upnp, NetSelector("idle"), nullptr, 0), 0);
    EXPECT_EQ(ProtoUpnpControl(upnp, NetSelector("disc"), 0, 0, nullptr), -1); // one runs
    EXPECT_EQ(ProtoUpnpControl(upnp, NetSelector("abrt"), 0, 0, nullptr), 0);
    EXPECT_EQ(ProtoUpnpStatus(upnp, NetSelector("idle"), nullptr, 0), 1);
    ProtoUpnpDestroy(upnp);
    EXPECT_EQ(ProtoUpnpGetRef(), upnp);
    ProtoUpnpDestroy(upnp);
    EXPECT_EQ(ProtoUpnpGetRef(), nullptr);
    EXPECT_EQ(NetConnShutdown(0), 0);
}
} // namespace

namespace
{
TEST(ProtoUpnpParse, AnAnswerCountsOnlyFromTheGatewayItNames)
{
    const std::string good = "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:wanConnectionDevice:1\r\n";
    const struct
    {
        std::string text;
        uint32_t sender;
        int32_t result;
        const char* url;
        const char* base;
    } cases[] = {
        {good + "Location:  http://192.168.1.1:5000/rootDesc.xml\r\n\r\n", 0xC0A80101u, 1,
         "http://192.168.1.1:5000/rootDesc.xml", "http://192.168.1.1:5000"},
        {good + "LOCATION: http://10.0.0.138/d.xml\nEXT:\r\n", 0x0A00008Au, 1, "http://10.0.0.138/d.xml",
         "http://10.0.0.138"},
        {good + "location: http://172.20.0.1:1780\r\n", 0xAC140001u, 1, "http://172.20.0.1:1780", "http://172.20.0.1:1780"},
        // Another machine than the one that answered, a public one, a name, none at all.
        {good + "Location: http://192.168.1.2:5000/d.xml\r\n", 0xC0A80101u, 0, "", ""},
        {good + "Location: http://198.51.100.1:5000/d.xml\r\n", 0xC6336401u, 0, "", ""},
        {good + "Location: http://gateway.lan:5000/d.xml\r\n", 0xC0A80101u, 0, "", ""},
        {good + "\r\n", 0xC0A80101u, 0, "", ""},
        // Not a gateway's connection device, or not an answer.
        {"HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:WANDevice:1\r\nLocation: http://192.168.1.1/\r\n",
         0xC0A80101u, 0, "", ""},
        {"NOTIFY * HTTP/1.1\r\nNT: urn:schemas-upnp-org:device:WANConnectionDevice:1\r\n"
         "Location: http://192.168.1.1/\r\n",
         0xC0A80101u, 0, "", ""},
    };
    for (const auto& c : cases)
    {
        char url[128] = {};
        char base[64] = {};
        EXPECT_EQ(ProtoUpnpParseAnswer(c.text.c_str(), c.sender, url, sizeof url, base, sizeof base), c.result)
            << c.text;
        EXPECT_STREQ(url, c.url) << c.text;
        EXPECT_STREQ(base, c.base) << c.text;
    }
}

TEST(ProtoUpnpParse, DescriptionGivesTheConnectionServicesWithAbsoluteUrls)
{
    const std::string text = ReadAll(std::string(DOV_UPNP_GATEWAY).substr(0, std::string(DOV_UPNP_GATEWAY).rfind('/')) +
                                     "/device_description.xml");
    ASSERT_FALSE(text.empty());
    UpnpDescription description{};
    std::strcpy(description.urlBase, "http://192.168.1.1:49000");
    ASSERT_EQ(ProtoUpnpReadDescription(text.c_str(), &description), 2);
    EXPECT_STREQ(description.urlBase, "http://192.168.1.1:5000"); // URLBase, its '/' dropped
    EXPECT_STREQ(description.deviceId, "uuid:1234-abcd");
    EXPECT_STREQ(description.deviceName, "Acme Gate 7");
    const char* rows[][3] = {
        {"urn:schemas-upnp-org:service:WANIPConnection:1", "http://192.168.1.1:5000/ctl/IPConn",
         "http://192.168.1.1:5000/WANIPCn.xml"},
        {"urn:schemas-upnp-org:service:WANPPPConnection:1", "http://192.168.1.1:5000/ctl/PPP",
         "http://192.168.1.1:5000/WANPPP.xml"},
    };
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_STREQ(description.services[i].type, rows[i][0]);
        EXPECT_STREQ(description.services[i].controlUrl, rows[i][1]);
        EXPECT_STREQ(description.services[i].scpdUrl, rows[i][2]);
    }
    // No connection service: nothing found.
    UpnpDescription none{};
    EXPECT_EQ(ProtoUpnpReadDescription("<root><device><deviceType>urn:x:WANConnectionDevice:1</deviceType>"
                                       "<serviceList><service><serviceType>urn:x:Layer3Forwarding:1</serviceType>"
                                       "</service></serviceList></device></root>",
                                       &none),
              0);
    EXPECT_EQ(ProtoUpnpReadDescription("<root><device><deviceType>x</deviceType></device></root>", &none), 0);
}
} // namespace
