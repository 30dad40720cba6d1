// The records discovery reads without I/O: registration-file lines, a
// service's TXT strings, the list of mDNS services with its limits, and a
// browse over a stand-in for the Avahi client library.
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend_source/AvahiClientCore.h"
#include "backend_source/EnumDev.h"

// This program's own client, browser and resolver stand in for the Avahi
// client library's (the program's definitions come before the library's):
// on the browse's own poll the browser announces one service, then says it
// told all, and the resolver finds that service of the maker on 192.0.2.7.
// Its name is 63 bytes of 0xFF, which no daemon passes on (the bus carries
// only well-formed UTF-8), but a client must not trust that.
namespace {
const std::string kRawServiceName(63, '\xFF');
const timeval kDueNow = {0, 0};
}  // namespace

struct AvahiClient {
    const AvahiPoll* poll;
};

struct AvahiServiceBrowser {
    AvahiServiceBrowserCallback callback;
    void* userdata;
    AvahiTimeout* timeout;
};

struct AvahiServiceResolver {
    AvahiServiceResolverCallback callback;
    void* userdata;
    const AvahiPoll* poll;
    AvahiTimeout* timeout;
};

AvahiClient* avahi_client_new(const AvahiPoll* poll, AvahiClientFlags, AvahiClientCallback, void*, int*)
{
    return new AvahiClient{poll};
}

void avahi_client_free(AvahiClient* client) { delete client; }

int avahi_client_errno(AvahiClient*) { return AVAHI_OK; }

AvahiServiceBrowser* avahi_service_browser_new(AvahiClient* client, AvahiIfIndex, AvahiProtocol, const char*,
                                               const char*, AvahiLookupFlags, AvahiServiceBrowserCallback callback,
                                               void* userdata)
{
    auto* browser = new AvahiServiceBrowser{callback, userdata, nullptr};
    browser->timeout = client->poll->timeout_new(
        client->poll, &kDueNow,
        [](AvahiTimeout*, void* data) {
            auto* b = static_cast<AvahiServiceBrowser*>(data);
            const auto none = static_cast<AvahiLookupResultFlags>(0);
            b->callback(b, 1, AVAHI_PROTO_INET, AVAHI_BROWSER_NEW, kRawServiceName.c_str(), "_scanner._tcp", "local",
                        none, b->userdata);
            b->callback(b, 1, AVAHI_PROTO_INET, AVAHI_BROWSER_ALL_FOR_NOW, nullptr, nullptr, nullptr, none,
                        b->userdata);
        },
        browser);
    return browser;
}

int avahi_service_browser_free(AvahiServiceBrowser* browser)
{
    delete browser;  // the poll, freed after the browser, frees its timeout
    return AVAHI_OK;
}

AvahiServiceResolver* avahi_service_resolver_new(AvahiClient* client, AvahiIfIndex, AvahiProtocol, const char*,
                                                 const char*, const char*, AvahiProtocol, AvahiLookupFlags,
                                                 AvahiServiceResolverCallback callback, void* userdata)
{
    auto* resolver = new AvahiServiceResolver{callback, userdata, client->poll, nullptr};
    resolver->timeout = client->poll->timeout_new(
        client->poll, &kDueNow,
        [](AvahiTimeout*, void* data) {
            auto* r = static_cast<AvahiServiceResolver*>(data);
            AvahiAddress address;
            avahi_address_parse("192.0.2.7", AVAHI_PROTO_INET, &address);
            AvahiStringList* txt = avahi_string_list_new("mfg=Vordane", "mdl=XY-100", nullptr);
            // The callback frees the resolver.
            r->callback(r, 1, AVAHI_PROTO_INET, AVAHI_RESOLVER_FOUND, kRawServiceName.c_str(), "_scanner._tcp", "local",
                        "scan-a.local", &address, 54921, txt, static_cast<AvahiLookupResultFlags>(0), r->userdata);
            avahi_string_list_free(txt);
        },
        resolver);
    return resolver;
}

int avahi_service_resolver_free(AvahiServiceResolver* resolver)
{
    resolver->poll->timeout_free(resolver->timeout);
    delete resolver;
    return AVAHI_OK;
}

namespace {

TEST(RegistrationLine, DevicesNameModelAndAddress)
{
    struct Case {
        std::string line;
        bool device;
        const char* name;
        const char* model;
        const char* address;
    };
    const std::string longAddress(40, '7');
    // clang-format off
    const std::vector<Case> cases = {
        {"DEVICE=office , XY-100 , 1 , IP-ADDRESS=127.0.0.2\n", true, "office", "XY-100", "127.0.0.2"},
        {"DEVICE=office,XY-100,1,IP-ADDRESS=127.0.0.2", true, "office", "XY-100", "127.0.0.2"},  // commas widened
        {"DEVICE=\"lab\" , \"XY-100\" , 1 , NODENAME=\"host.lan\" , FLAG=1\n", true, "lab", "XY-100", "host.lan"},
        {"DEVICE=a , b , , IP-ADDRESS=10.0.0.1\n", true, "a", "b", ""},      // an empty field: read again
        {"DEVICE=a , b , c , IP-ADDRESS=" + longAddress, true, "a", "b", "77777777777777777777777777777777"},
        {"DEVICE=\n", false, "", "", ""},
        {"# DEVICE=a , b , c , IP-ADDRESS=1.2.3.4\n", false, "", "", ""},
        {"[DEVICE]\n", false, "", "", ""},
        {"\n", false, "", "", ""},
        {"DEVICE a , b , c , IP-ADDRESS 1.2.3.4\n", false, "", "", ""},       // no '='
        {"NAME=a , b , c , IP-ADDRESS=1.2.3.4\n", false, "", "", ""},
        {"DEVICE=a , b , c , MAC=00:11:22:33:44:55\n", false, "", "", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RegistrationEntry entry;
        EXPECT_EQ(c.device, parse_registration_line(c.line.c_str(), &entry));
        if (c.device) {
            EXPECT_STREQ(c.name, entry.name);
            EXPECT_STREQ(c.model, entry.model);
            EXPECT_STREQ(c.address, entry.address);
        }
    }
}

TEST(RegistrationLine, OnlyTheFirst276CharactersCount)
{
    // The address starts at character 268: 8 of its characters are read.
    std::string head = "DEVICE=" + std::string(239, 'n') + " , m , t , IP-ADDRESS=";
    ASSERT_EQ(268u, head.size());
    RegistrationEntry entry;
    ASSERT_TRUE(parse_registration_line((head + "192.168.100.200\n").c_str(), &entry));
    EXPECT_STREQ("192.168.", entry.address);
    // A name that fills the line fits its text; what lies past character
    // 276 never counts.
    ASSERT_TRUE(parse_registration_line(("DEVICE=" + std::string(250, 'w') + ",m,t,IP-ADDRESS=1").c_str(), &entry));
    EXPECT_EQ(250u, std::string(entry.name).size());
    EXPECT_FALSE(parse_registration_line(("DEVICE=" + std::string(600, 'w') + ",m,t,IP-ADDRESS=1").c_str(), &entry));
}

std::vector<TxtString> Txt(const std::vector<std::string>& strings)
{
    std::vector<TxtString> out;
    for (const std::string& s : strings) {
        out.push_back(TxtString{reinterpret_cast<const uint8_t*>(s.data()), s.size()});
    }
    return out;
}

TEST(TxtWalk, TheMakerMarksAndTheFirstModelCounts)
{
    const std::string withNul("mdl=XY\0Z", 8);
    struct Case {
        std::vector<std::string> strings;
        size_t modelSize;
        bool found;
        const char* model;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {{"mfg=Vordane", "mdl=XY-100 series"}, 64, true, "XY-100 series"},
        {{"txtvers=1", "MFG=VORDANE", "mdl=XY-100"}, 64, true, "XY-100"},
        {{"mdl=first", "mdl=second", "mfg=vordane"}, 64, true, "first"},
        {{"mfg=Other", "mdl=XY-100"}, 64, false, ""},
        {{"mfg=Vordane Inc", "mdl=XY-100"}, 64, false, ""},
        {{"mfg=Vordane"}, 64, false, ""},
        {{"mfg=Vordane", "Mdl=XY-100"}, 64, false, ""},          // the key as written
        {{"mfg=Vordane", withNul}, 64, false, ""},
        {{"mfg=Vordane", "mdl=" + std::string(63, 'x')}, 64, true, nullptr},
        {{"mfg=Vordane", "mdl=" + std::string(64, 'x')}, 64, false, ""},
        {{"mfg=Vordane", "mdl="}, 64, true, ""},
    };
    // clang-format on
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        std::vector<TxtString> txt = Txt(c.strings);
        std::vector<char> model(c.modelSize, '?');
        EXPECT_EQ(c.found, walk_txt_strings(txt.data(), txt.size(), model.data(), model.size()));
        if (c.found) {
            EXPECT_EQ(c.model != nullptr ? std::string(c.model) : std::string(63, 'x'), model.data());
        }
    }
}

TEST(AvahiList, FieldLimitsDuplicatesAndGrowth)
{
    AvahiDeviceList* list = new_avahi_device_list();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(16, list->max);
    // clang-format off
    struct Case { std::string model, address, name; bool added; };
    const std::vector<Case> cases = {
        {std::string(63, 'm'), "10.0.0.1", "a", true},  {std::string(64, 'm'), "10.0.0.2", "b", false},
        {"XY", std::string(39, '1'), "c", true},        {"XY", std::string(40, '1'), "d", false},
        {"XY", "10.0.0.3", std::string(127, 'n'), true}, {"XY", "10.0.0.4", std::string(128, 'n'), false},
        {"XY", "10.0.0.1", "again", true},               // listed already: the list as it was
    };
    // clang-format on
    for (const Case& c : cases) {
        int before = list->num;
        AvahiDeviceList* result = register_avahi_device_list(c.model.c_str(), c.address.c_str(), c.name.c_str(), list);
        EXPECT_EQ(c.added ? list : nullptr, result) << c.model.size() << " " << c.address << " " << c.name.size();
        EXPECT_LE(list->num, before + 1);
    }
    EXPECT_EQ(3, list->num);
    EXPECT_STREQ("a", list->entries[0].name);
    EXPECT_TRUE(check_sane_avahi_device_in_list("10.0.0.3", list));
    EXPECT_FALSE(check_sane_avahi_device_in_list("10.0.0.2", list));
    EXPECT_EQ(nullptr, register_avahi_device_list("XY", "10.9.9.9", "x", nullptr));

    // Growth keeps the header where it is and every entry intact.
    for (int i = 0; i < 40; ++i) {
        std::string address = "10.2.0." + std::to_string(i);
        ASSERT_EQ(list, register_avahi_device_list("XY", address.c_str(), ("s" + std::to_string(i)).c_str(), list));
    }
    EXPECT_EQ(43, list->num);
    EXPECT_EQ(48, list->max);
    EXPECT_EQ(48 * 233, list->size);
    EXPECT_STREQ("s39", list->entries[42].name);
    EXPECT_STREQ(std::string(63, 'm').c_str(), list->entries[0].model);
    free_avahi_device_list(list);
}

// The name's safe form, 63 times U+FFFD (189 bytes), is cut at a character
// to the 127 bytes of its field: 42 characters, not 42 and a byte.
TEST(AvahiBrowse, ANameWhoseSafeFormOutgrowsItsFieldIsCutAtACharacter)
{
    AvahiDeviceList* list = get_avahi_device_list("_scanner._tcp", 60000);
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(1, list->num);
    std::string cut;
    for (int i = 0; i < 42; ++i) {
        cut += "\xEF\xBF\xBD";
    }
    EXPECT_EQ(cut, list->entries[0].name);
    EXPECT_STREQ("192.0.2.7", list->entries[0].address);
    EXPECT_STREQ("XY-100", list->entries[0].model);
    free_avahi_device_list(list);
}

}  // namespace
