/*
 * Drives the content reporting manager from outside with a scripted network and checks what it
 * would send, how it refuses and when it is idle again. A fixture links the manager to itself,
 * keeps a byte copy of the message handed over and plays the network's answer, which the manager
 * takes in at its next update. Forms and links are decoded by a real Python interpreter, so the
 * escaping is judged by an independent parser; python3 must therefore be on the path. The last
 * tests go through the binding manager and a real Lua state.
 */
#include "ui/viewmodels/managers/content_reporting_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The Lua headers are plain C; without this block the linker would look for C++ mangled names.
extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "network/network_request_pool.h"
#include "resource/binding/binding_manager.h"
#include "network/online_peer_test_support.h"

namespace content_reporting_test
{
// The whole output of a command.
std::string Output(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    // A shell that can't be started gives an empty text, which the callers then see as no decoded
    // lines.
    if (pipe == nullptr)
        return out;
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// What Python's urllib makes of a form body and of the query of an address: "name=value" per
// line, in order; each value written as Python's repr so that any byte shows.
std::vector<std::string> PythonDecode(const std::string& text, bool isUrl)
{
    // mkstemp overwrites the X's in place, so this has to be a writable array, and it holds the
    // real file name afterwards. Passing the text through a file keeps its '&' and quotes away
    // from the shell.
    char path[] = "/tmp/content_report_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    FILE* file = fdopen(fd, "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    // A Python expression, pasted into the command below: an address is first cut down to its
    // query, a form body is parsed whole. With strict parsing a malformed pair raises before
    // anything is printed, so bad input comes back as an empty list.
    const std::string source = isUrl ? "u.urlsplit(t).query" : "t";
    const std::string out =
        Output("python3 -c 'import sys, urllib.parse as u; t = open(sys.argv[1]).read(); "
               "[print(k + \"=\" + repr(v)) for k, v in u.parse_qsl(" +
               source + ", keep_blank_values=True, strict_parsing=True)]' " + path);
    // Python is done with the file by now: the output was read to its end and pclose waited for
    // the process.
    std::remove(path);
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text closed by a newline counts as a line. print ends each pair with one, and repr
    // writes a newline inside a value as an escape, so a value can't spread over two lines.
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    return lines;
}

// Builds the line PythonDecode is expected to give: Repr("cid", "4242") is cid='4242'.
std::string Repr(const std::string& name, const std::string& value)
{
    // Python's repr of an ASCII or UTF-8 text without quotes in it.
    return name + "='" + value + "'";
}

// What the fixture's startRequest link saw: the last message byte for byte, and how often it was
// called. The copy is shallow, so the body and answer pointers in it still lead to the manager's
// own buffers.
struct Started
{
    std::vector<uint8_t> bytes;
    uint32_t size = 0;
    uint32_t calls = 0;
};

// A manager with all its links answered by the fixture's fields, so a test changes a field to
// change what the manager sees. The links hold the fixture's address as context, so it must stay
// where it was built. The network is declared before the manager and thus outlives it.
struct ReportFixture
{
    online_test::PublishedNetwork net;
    ContentReportingManager manager;
    Started started;
    uint64_t account = 1000000000123ull;
    // The characters '+', '/', '=' and '&' have a meaning in a query; the key survives decoding
    // only if it was escaped.
    std::string session = "s3ss+/=&x";
    std::string locale = "enGB";
    int clears = 0;
    uint32_t startAnswer = 0;

    ReportFixture()
    {
        ServiceUrlSeam pool{net.module};
        // Drops the addresses set so far, so that exactly the four below are configured.
        pool.Release();
        pool.SetServiceUrl("content_petition", "https://petition.test/complain");
        pool.SetServiceUrl("content_rep_view", "https://petition.test/view");
        pool.SetServiceUrl("content_rep_hide", "https://petition.test/hide");
        pool.SetServiceUrl("content_rep_show", "https://petition.test/show");
        // Makes request ids predictable: the first report of a test carries 500, the second 501.
        NetworkRequest::SetNextId(500);
        EXPECT_TRUE(manager.Initialise(this, nullptr));
        auto& l = manager.links;
        l.context = this;
        l.accountId = [](void* c) { return static_cast<ReportFixture*>(c)->account; };
        l.sessionKey = [](void* c) { return static_cast<ReportFixture*>(c)->session.c_str(); };
        l.locale = [](void* c) { return static_cast<ReportFixture*>(c)->locale.c_str(); };
        l.clearOnlineContent = [](void* c) { ++static_cast<ReportFixture*>(c)->clears; };
        // Takes the place of the network's pool. It copies the message, then leaves the request
        // pending, or done with startAnswer as its error when that is not zero, as a refusal by
        // the pool would.
        l.startRequest = [](void* c, NetworkRequest& request, const void* message, uint32_t size) -> uint32_t {
            auto* f = static_cast<ReportFixture*>(c);
            f->started.bytes.assign(static_cast<const uint8_t*>(message), static_cast<const uint8_t*>(message) + size);
            f->started.size = size;
            ++f->started.calls;
            if (f->startAnswer != 0)
            {
                request.state = NetworkRequest::kDone;
                request.error = f->startAnswer;
                return f->startAnswer;
            }
            request.state = NetworkRequest::kPending;
            return 0;
        };
    }

    // Reads the copied bytes as the message. Call it only after a report has started, as there are
    // no bytes before; the next start replaces them.
    const ContentComplaintRequest& Sent() const
    {
        return *reinterpret_cast<const ContentComplaintRequest*>(started.bytes.data());
    }
    // The current body as decoded fields, with repr's quotes still around each value. Every call
    // runs Python again. The map sorts by name and would keep the last of two equal names, so the
    // order of the form has to be checked on the raw body.
    std::map<std::string, std::string> Form() const
    {
        std::map<std::string, std::string> fields;
        for (const std::string& line : PythonDecode(manager.GetBody(), false))
        {
            // Split at the first '=' only: a link such as view?post_id=321 has more of them in its
            // value.
            const size_t eq = line.find('=');
            fields[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return fields;
    }
    // The answer the network module gives the request.
    void Answer(uint32_t error, uint32_t received, const char* text)
    {
        // Copied without a terminator, so that ending the text at the received length is left to
        // Update.
        std::memcpy(const_cast<char*>(manager.GetResponse()), text, std::strlen(text));
        RequestReply::SetWord(manager.Request(), RequestReply::kCount, received);
        manager.Request().error = error;
        // Done is what Update waits for; count and error are set first so that they are in place
        // when it looks.
        manager.Request().state = NetworkRequest::kDone;
    }
};

TEST(ContentReportingManagerTest, TypeNamesAreTheUisOneBasedChoices)
{
    const char* expected[] = {nullptr,           "VulgarContent",     "HateSpeech", "Harassment", "SPAM",
                              "TerroristThreat", "ChildSolicitation", nullptr};
    // 0 and 7 lie just outside the valid range. Null is turned into "(none)" on both sides so that
    // it compares as text.
    for (int32_t type = 0; type <= 7; ++type)
        EXPECT_STREQ(ContentReportingManager::TypeName(type) ? ContentReportingManager::TypeName(type) : "(none)",
                     expected[type] ? expected[type] : "(none)")
            << type;
    EXPECT_EQ(ContentReportingManager::TypeName(-1), nullptr);
}

TEST(ContentReportingManagerTest, WallPostFormAndLinksAsTheServiceDecodesThem)
{
    ReportFixture f;
    ASSERT_EQ(f.manager.ReportWallPost(77000000000001ull, 4, 321, 0), ContentReportingManager::kStarted);
    ASSERT_EQ(f.started.calls, 1u);
    EXPECT_EQ(f.started.size, sizeof(ContentComplaintRequest));
    const ContentComplaintRequest& m = f.Sent();
    EXPECT_EQ(m.head.kind, 31u);
    EXPECT_EQ(m.head.zero, 0u);
    EXPECT_EQ(m.head.requestId, 500u);
    EXPECT_EQ(f.manager.Request().requestId, 500u);
    // The message points at the manager's buffers and doesn't carry the form itself, so the body
    // must stay unchanged while the request is in flight.
    EXPECT_EQ(m.body, f.manager.GetBody());
    EXPECT_EQ(m.bodyLength, std::strlen(f.manager.GetBody()));
    EXPECT_EQ(m.contentType, 3u);
    EXPECT_EQ(m.response, f.manager.GetResponse());
    EXPECT_EQ(m.responseCapacity, 256u);
    EXPECT_EQ(m.headerLines.GetCapacity(), 32u);
    EXPECT_STREQ(m.headerLines.GetText(), "");
    EXPECT_EQ(m.bodyCapacity, 1024u);

    // The petition address: the session key (over TLS only) and the platform.
    EXPECT_EQ(std::string(m.url).rfind("https://petition.test/complain?", 0), 0u) << m.url;
    const std::vector<std::string> query = PythonDecode(m.url, true);
    EXPECT_EQ(query, (std::vector<std::string>{Repr("session", "s3ss+/=&x"), Repr("platform", "PC")}));

    auto form = f.Form();
    // Counted before the lookups below, because operator[] on a map adds a missing name and would
    // raise the size.
    EXPECT_EQ(form.size(), 9u);
    EXPECT_EQ(form["accountId"], "'1000000000123'");
    EXPECT_EQ(form["product"], "'PRVBH'");
    EXPECT_EQ(form["complaintType"], "'SPAM'");
    EXPECT_EQ(form["target1accountId"], "'77000000000001'");
    // The country is the end of the locale: "enGB" gives GB.
    EXPECT_EQ(form["country"], "'GB'");
    EXPECT_EQ(form["subject"], "'FeedPost'");
    // Reply id 0: no "reply_id" on any link.
    EXPECT_EQ(form["viewURL"], "'https://petition.test/view?post_id=321'");
    EXPECT_EQ(form["hideURL"], "'https://petition.test/hide?post_id=321&show=0'");
    EXPECT_EQ(form["showURL"], "'https://petition.test/show?post_id=321&show=1'");
    // The form's order.
    const std::string body = f.manager.GetBody();
    EXPECT_EQ(body.rfind("accountId=1000000000123&product=PRVBH&complaintType=SPAM&target1accountId=77000000000001&"
                         "country=GB&subject=FeedPost&viewURL=",
                         0),
              0u)
        << body;
}

TEST(ContentReportingManagerTest, AReplyIdAboveZeroGoesOnAllThreeLinks)
{
    ReportFixture f;
    // A missing link counts as account 0, and the report still starts.
    f.manager.links.accountId = nullptr;
    ASSERT_EQ(f.manager.ReportWallPost(5, 1, 10, 11), ContentReportingManager::kStarted);
    auto form = f.Form();
    EXPECT_EQ(form["accountId"], "'0'");
    EXPECT_EQ(form["complaintType"], "'VulgarContent'");
    EXPECT_EQ(form["viewURL"], "'https://petition.test/view?post_id=10&reply_id=11'");
    EXPECT_EQ(form["hideURL"], "'https://petition.test/hide?post_id=10&reply_id=11&show=0'");
    EXPECT_EQ(form["showURL"], "'https://petition.test/show?post_id=10&reply_id=11&show=1'");
    // The first report is still in flight, so this is refused as busy; it says nothing about how a
    // negative reply id is treated.
    EXPECT_EQ(f.manager.ReportWallPost(5, 1, 10, -3), ContentReportingManager::kBusy);
}

TEST(ContentReportingManagerTest, LockerReportCarriesTheCategoryAndACutSubject)
{
    ReportFixture f;
    // Characters that would split a form or an address stay inside their value.
    const std::string category = "cars & =show=1 ünï";
    ASSERT_EQ(f.manager.ReportLockerContent(9, 6, 4242, category.c_str()), ContentReportingManager::kStarted);
    auto form = f.Form();
    EXPECT_EQ(form["complaintType"], "'ChildSolicitation'");
    EXPECT_EQ(form["subject"], "'LockerContent:cars & =show=1 ünï'");
    // Strips repr's quotes to get the bare link, which is then decoded a second time. The category
    // is escaped once for the link and again with the link for the form, so both decodings are
    // needed to get it back.
    const std::string view = form["viewURL"].substr(1, form["viewURL"].size() - 2);
    EXPECT_EQ(PythonDecode(view, true), (std::vector<std::string>{Repr("cid", "4242"), Repr("category", category)}));
    const std::string hide = form["hideURL"].substr(1, form["hideURL"].size() - 2);
    EXPECT_EQ(PythonDecode(hide, true),
              (std::vector<std::string>{Repr("cid", "4242"), Repr("category", category), Repr("show", "0")}));
    const std::string show = form["showURL"].substr(1, form["showURL"].size() - 2);
    EXPECT_EQ(PythonDecode(show, true),
              (std::vector<std::string>{Repr("cid", "4242"), Repr("category", category), Repr("show", "1")}));

    // A 40-character category: the subject keeps 47 characters and its end.
    f.manager.Update();
    // The first report must be answered and then taken in by an update, or the next one would be
    // refused as busy.
    f.Answer(0, 0, "");
    f.manager.Update();
    const std::string forty = "0123456789abcdefghijABCDEFGHIJ0123456789";
    ASSERT_EQ(f.manager.ReportLockerContent(9, 2, 1, forty.c_str()), ContentReportingManager::kStarted);
    // "LockerContent:" takes 14 of the 47 characters, which leaves 33 for the category: the three
    // runs of ten and "012".
    EXPECT_EQ(f.Form()["subject"], "'LockerContent:0123456789abcdefghijABCDEFGHIJ012'");
    EXPECT_EQ(f.Form()["complaintType"], "'HateSpeech'");
    EXPECT_EQ(f.Sent().head.requestId, 501u);
}

TEST(ContentReportingManagerTest, AMissingCategoryIsReportedAsInvalid)
{
    ReportFixture f;
    ASSERT_EQ(f.manager.ReportLockerContent(9, 3, 7, nullptr), ContentReportingManager::kStarted);
    EXPECT_EQ(f.Form()["subject"], "'LockerContent:<invalid>'");
    EXPECT_EQ(f.Form()["complaintType"], "'Harassment'");
    // The form is decoded only once here, so the link's own escaping of '<' and '>' still shows.
    EXPECT_NE(std::string(f.Form()["viewURL"]).find("category=%3Cinvalid%3E"), std::string::npos);
}

TEST(ContentReportingManagerTest, BusyFromTheStartUntilTheUpdateThatSeesTheResult)
{
    ReportFixture f;
    EXPECT_FALSE(f.manager.IsBusy());
    ASSERT_EQ(f.manager.ReportWallPost(5, 5, 1, 0), ContentReportingManager::kStarted);
    EXPECT_TRUE(f.manager.IsBusy());
    // An update while the request is pending changes nothing.
    f.manager.Update();
    EXPECT_TRUE(f.manager.IsBusy());
    // A second report while one is in flight is refused and the first keeps its form.
    const std::string body = f.manager.GetBody();
    EXPECT_EQ(f.manager.ReportWallPost(6, 1, 2, 0), ContentReportingManager::kBusy);
    EXPECT_EQ(f.manager.GetBody(), body);
    EXPECT_EQ(f.started.calls, 1u);

    // Success: the answer ends at its received length; the request is idle again.
    f.Answer(0, 2, "OKAY");
    // Busy ends as soon as the request is done, but the answer is only cut and the request reset
    // by the update after it.
    EXPECT_FALSE(f.manager.IsBusy());
    f.manager.Update();
    // Four characters arrived in the buffer, but the count says 2, so the text ends after "OK".
    EXPECT_STREQ(f.manager.GetResponse(), "OK");
    EXPECT_EQ(f.manager.Request().state, uint32_t(NetworkRequest::kIdle));
    EXPECT_EQ(f.clears, 0);

    // A received length past the buffer stops at its last character.
    ASSERT_EQ(f.manager.ReportWallPost(5, 5, 1, 0), ContentReportingManager::kStarted);
    // Starting a report empties the answer of the one before.
    EXPECT_STREQ(f.manager.GetResponse(), "");
    std::string big(300, 'r');
    // Fills all 256 bytes, leaving no terminator. The count of 1000 must be held to 255, the last
    // index, or the end would be written outside the buffer.
    std::memcpy(const_cast<char*>(f.manager.GetResponse()), big.data(), 256);
    RequestReply::SetWord(f.manager.Request(), RequestReply::kCount, 1000);
    f.manager.Request().state = NetworkRequest::kDone;
    f.manager.Update();
    EXPECT_EQ(std::strlen(f.manager.GetResponse()), 255u);

    // Failure: dropped, and the page runner's online-content flag cleared.
    ASSERT_EQ(f.manager.ReportWallPost(5, 5, 1, 0), ContentReportingManager::kStarted);
    f.Answer(12, 0, "");
    f.manager.Update();
    // Exactly one: the two successes before didn't touch the flag, only the request that ended
    // with an error did.
    EXPECT_EQ(f.clears, 1);
    EXPECT_EQ(f.manager.Request().state, uint32_t(NetworkRequest::kIdle));
    EXPECT_FALSE(f.manager.IsBusy());
}

TEST(ContentReportingManagerTest, AFullPoolIsClearedAtTheNextUpdate)
{
    ReportFixture f;
    f.startAnswer = NetworkRequest::kNoRoom;
    EXPECT_EQ(f.manager.ReportWallPost(5, 5, 1, 0), ContentReportingManager::kPoolFull);
    // A refused start leaves the request done rather than pending, so the manager isn't busy, yet
    // the update still has to run to clear it.
    EXPECT_FALSE(f.manager.IsBusy());
    f.manager.Update();
    EXPECT_EQ(f.clears, 1);
    EXPECT_EQ(f.manager.Request().state, uint32_t(NetworkRequest::kIdle));

    // Without a link the request goes to the network module's input: none here, so done with
    // error 7.
    f.manager.links.startRequest = nullptr;
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, nullptr);
    EXPECT_EQ(f.manager.ReportWallPost(5, 5, 1, 0), ContentReportingManager::kPoolFull);
    EXPECT_EQ(f.manager.Request().error, 7u);
    f.manager.Update();
    EXPECT_EQ(f.clears, 2);
}

TEST(ContentReportingManagerTest, RefusalsSendNothing)
{
    struct Case
    {
        const char* what;
        int32_t type;
        const char* locale;
        const char* petition;
        const char* category;
        uint32_t expected;
    };
    // Appears in all three links, so 2100 characters of category alone would have to fit in 1024
    // bytes. The table keeps a pointer into this string, which must outlive it.
    const std::string longCategory(700, 'x');
    const Case cases[] = {
        {"type 0", 0, "enGB", "https://petition.test/c", "a", ContentReportingManager::kBadType},
        {"type 7", 7, "enGB", "https://petition.test/c", "a", ContentReportingManager::kBadType},
        {"short locale", 1, "enG", "https://petition.test/c", "a", ContentReportingManager::kBadLocale},
        {"plain http petition", 1, "enGB", "http://petition.test/c", "a", ContentReportingManager::kNotSecure},
        {"no petition service", 1, "enGB", nullptr, "a", ContentReportingManager::kNoService},
        {"form over 1024 bytes", 1, "enGB", "https://petition.test/c", longCategory.c_str(),
         ContentReportingManager::kTooLong},
    };
    // A new fixture for each row, so that no request or body is left over from the row before.
    for (const Case& c : cases)
    {
        ReportFixture f;
        ServiceUrlSeam pool{f.net.module};
        // Removes the petition address the fixture has set; otherwise the row with a null petition
        // would still find one.
        pool.Release();
        pool.SetServiceUrl("content_rep_view", "https://petition.test/view");
        pool.SetServiceUrl("content_rep_hide", "https://petition.test/hide");
        pool.SetServiceUrl("content_rep_show", "https://petition.test/show");
        if (c.petition != nullptr)
            pool.SetServiceUrl("content_petition", c.petition);
        f.locale = c.locale;
        EXPECT_EQ(f.manager.ReportLockerContent(1, c.type, 2, c.category), c.expected) << c.what;
        EXPECT_EQ(f.started.calls, 0u) << c.what;
        EXPECT_FALSE(f.manager.IsBusy()) << c.what;
        // A refusal leaves no partly written form behind, even when the text turned out too long
        // while it was being built.
        EXPECT_EQ(std::strlen(f.manager.GetBody()), 0u) << c.what;
    }
    ReportFixture f;
    // A missing locale link reads as "", which is as unusable as the three-letter locale above.
    f.manager.links.locale = nullptr;
    EXPECT_EQ(f.manager.ReportWallPost(1, 1, 2, 0), ContentReportingManager::kBadLocale);
    // The show link's service is not configured.
    ServiceUrlSeam pool{f.net.module};
    pool.Release();
    pool.SetServiceUrl("content_petition", "https://petition.test/complain");
    pool.SetServiceUrl("content_rep_view", "https://petition.test/view");
    pool.SetServiceUrl("content_rep_hide", "https://petition.test/hide");
    // A valid locale again, so that the missing show address is the one reason left to refuse. All
    // three links are needed, even with the petition and the other two configured.
    f.manager.links.locale = [](void*) { return "deAT"; };
    EXPECT_EQ(f.manager.ReportWallPost(1, 1, 2, 0), ContentReportingManager::kNoService);
    EXPECT_EQ(f.started.calls, 0u);
}

TEST(ContentReportingManagerTest, InitialiseRegistersTheBusyGetterAndRoot)
{
    // Declared in the order of use: the heap works in this block and the bindings in the heap, so
    // they are torn down in reverse.
    CallerBlock block{64 * 1024};
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block.data(), 64 * 1024));
    auto bindings = std::make_unique<DovBinding::BindingManager>("Game Logic Module", &heap);
    ContentReportingManager manager;
    int owner = 0;
    ASSERT_TRUE(manager.Initialise(&owner, bindings.get()));
    EXPECT_EQ(manager.GetOwner(), &owner);
    EXPECT_EQ(manager.Request().requestId, NetworkRequest::kNoRequestId);
    const auto* type = bindings->FindType(StringCrc32("ContentReportingManager"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "The content reporting manager");
    const auto* busy = DovBinding::BindingManager::FindProperty(type, StringCrc32("IsBusy"));
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(busy->valueCode, DovBinding::EBindingValueType::Bool);
    EXPECT_EQ(busy->arity, 1u);
    EXPECT_STREQ(busy->description, "Is the content reporting manager busy reporting content");
    const auto* root = bindings->FindObject(StringCrc32("ContentReporter"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->object, &manager);
    EXPECT_STREQ(root->description, "The current state of the content reporting manager");
    // Starts as true, so the false below must have come from the getter.
    bool value = true;
    ASSERT_TRUE(bindings->CallGetter(&manager, &value, 1, busy->location, 1));
    EXPECT_FALSE(value);
    // The getter is asked again after the state changes under it: it reads the live request, not a
    // value kept at registration.
    manager.Request().state = NetworkRequest::kPending;
    ASSERT_TRUE(bindings->CallGetter(&manager, &value, 1, busy->location, 1));
    EXPECT_TRUE(value);
    // A second manager over the same bindings finds the type there.
    ContentReportingManager again;
    // Finding the type already registered isn't a refusal, so Initialise still succeeds.
    EXPECT_TRUE(again.Initialise(&owner, bindings.get()));
    manager.Release();
    EXPECT_EQ(manager.GetOwner(), nullptr);
    // The request was left pending above; Release resets it without waiting for an answer.
    EXPECT_EQ(manager.Request().state, 0u);
}

TEST(ContentReportingManagerTest, ScriptActionsFromARealLuaState)
{
    ReportFixture f;
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    RegisterContentReportActions(L, &f.manager);
    struct Case
    {
        const char* chunk;
        bool started;
        const char* field; // a form field the report carries
        const char* value;
    };
    // The largest 64-bit account is accepted and written as a signed number, hence '-1'. A reply
    // id or category may be left out, a content id may not. 99999999999999999999 has 20 digits
    // like that largest account but exceeds it, so counting digits wouldn't be enough to refuse
    // it.
    const Case cases[] = {
        {"return ReportWallPost('18446744073709551615', 4, 12, 3)", true, "target1accountId", "'-1'"},
        {"return ReportWallPost(12345, 2, 12)", true, "target1accountId", "'12345'"},
        {"return ReportLockerContent(5, 1, 77, 'paint')", true, "subject", "'LockerContent:paint'"},
        {"return ReportLockerContent(5, 1, 77)", true, "subject", "'LockerContent:<invalid>'"},
        {"return ReportWallPost(5, 1.5, 12, 3)", false, nullptr, nullptr},
        {"return ReportWallPost(-5, 1, 12, 3)", false, nullptr, nullptr},
        {"return ReportWallPost('12x', 1, 12, 3)", false, nullptr, nullptr},
        {"return ReportWallPost('x12', 1, 12, 3)", false, nullptr, nullptr},
        {"return ReportWallPost('-12', 1, 12, 3)", false, nullptr, nullptr},
        {"return ReportWallPost('123456789012345678901', 1, 12, 3)", false, nullptr, nullptr},
        {"return ReportWallPost('99999999999999999999', 1, 12, 3)", false, nullptr, nullptr},
        {"return ReportWallPost(5, 9, 12, 3)", false, nullptr, nullptr},
        {"return ReportLockerContent(5, 1)", false, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        f.started.calls = 0;
        // A refused report is an ordinary false, not a Lua error, so each chunk must run through.
        ASSERT_EQ(luaL_dostring(L, c.chunk), 0) << c.chunk;
        ASSERT_TRUE(lua_isboolean(L, -1)) << c.chunk;
        EXPECT_EQ(lua_toboolean(L, -1) != 0, c.started) << c.chunk;
        // Takes the result off, so the stack doesn't grow from case to case.
        lua_pop(L, 1);
        EXPECT_EQ(f.started.calls, c.started ? 1u : 0u) << c.chunk;
        if (c.field != nullptr)
        {
            EXPECT_EQ(f.Form()[c.field], c.value) << c.chunk;
        }
        // Let the report end before the next.
        if (f.manager.IsBusy())
        {
            // Only a started report is busy here; without an answer and an update each later case
            // would be refused.
            f.Answer(0, 0, "");
            f.manager.Update();
        }
    }
    // The registered actions work on the fixture's manager, so the state is closed while the
    // fixture still exists.
    lua_close(L);
}
} // namespace content_reporting_test
