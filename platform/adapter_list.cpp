#include "platform/adapter_list.h"

#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <string>
#include <sys/stat.h>
#include <vector>

uint32_t AdapterListRead(AdapterRecord* buffer, uint32_t* size)
{
    if (size == nullptr)
        return 87;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 1;
    std::vector<AdapterRecord> records;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || entry->ifa_name == nullptr ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        AdapterRecord record{};
        std::strncpy(record.name, entry->ifa_name, sizeof(record.name) - 1);
        struct stat info
        {
        };
        const std::string wireless = std::string("/sys/class/net/") + entry->ifa_name + "/wireless";
        if (stat(wireless.c_str(), &info) == 0)
            record.type = kAdapterTypeWireless;
        else
            record.type = link->sll_hatype == ARPHRD_ETHER ? kAdapterTypeEthernet : kAdapterTypeOther;
        record.addressLength = link->sll_halen <= sizeof(record.address) ? link->sll_halen : 0;
        std::memcpy(record.address, link->sll_addr, record.addressLength);
        records.push_back(record);
    }
    freeifaddrs(list);
    const uint32_t needed = uint32_t(records.size() * sizeof(AdapterRecord));
    if (buffer == nullptr || *size < needed)
    {
        *size = needed == 0 ? uint32_t(sizeof(AdapterRecord)) : needed;
        if (needed == 0 && buffer != nullptr)
        {
            *size = 0;
            return 0;
        }
        return kAdapterListOverflow;
    }
    if (needed > 0)
        std::memcpy(buffer, records.data(), needed);
    *size = needed;
    return 0;
}
