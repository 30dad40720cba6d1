// The Avahi browse: a simple poll loop on the caller's thread with a client,
// one service browser and a resolver per announced service, and the list of
// services it fills.
#include "backend_source/AvahiClientCore.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <strings.h>

#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "backend_source/BugChk.h"
#include "backend_source/DebugLog.h"
#include "devaccess/SafeText.h"

namespace {

// Tag of every log line written here, passed to writelog as its source.
constexpr char kSource[] = "avahi";
// Entries a new list has room for, and entries added each time a full list grows: 16, then 32, 48
// and so on.
constexpr int kGrowth = 16;
// A TXT string marks the maker only when it has exactly this many bytes and matches it ignoring
// case, so "mfg=Vordane Inc" does not count.
constexpr char kMaker[] = "mfg=Vordane";
constexpr char kModelKey[] = "mdl=";
constexpr size_t kTxtModelSize = 256;  // a TXT string holds at most 255 bytes

// State shared by the client, browser and resolver callbacks through their userdata pointer; it
// lives on the stack of get_avahi_device_list for one browse. The poll loop is told to quit once
// failed is set, or once allForNow is set and pending is back to zero.
struct Browse {
    AvahiSimplePoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiDeviceList* list = nullptr;
    AvahiLogStyle style = kBackendAvahiLog;
    int pending = 0;  // resolvers started and not yet answered
    // Set on AVAHI_BROWSER_ALL_FOR_NOW; on its own it does not end the browse while resolvers are
    // still pending.
    bool allForNow = false;
    bool failed = false;
};

// A text the daemon passed on from the network (a service name, type or
// domain), made safe for the log and the list; whole, however it grew.
std::string Safe(const char* text)
{
    // A null text gives an empty string, so callers can log or copy the result without checking.
    return text != nullptr ? vscore::WholeSafeText(text, std::strlen(text)) : std::string();
}

// Called after every browser and resolver event. Quitting the simple poll makes the next
// avahi_simple_poll_iterate return nonzero, which ends the loop in get_avahi_device_list.
void QuitWhenDone(Browse* browse)
{
    if (browse->failed || (browse->allForNow && browse->pending == 0)) {
        avahi_simple_poll_quit(browse->poll);
    }
}

// Runs once for each resolver that BrowserCallback started, whether it resolved or failed. Both
// paths free the resolver and decrement pending, so each increment at the resolver's start is
// matched exactly once.
void ResolverCallback(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                      const char* rawName, const char* rawType, const char* rawDomain, const char*,
                      const AvahiAddress* address, uint16_t, AvahiStringList* txt, AvahiLookupResultFlags,
                      void* userdata)
{
    auto* browse = static_cast<Browse*>(userdata);
    const std::string name = Safe(rawName);
    if (event == AVAHI_RESOLVER_FOUND) {
        char text[AVAHI_ADDRESS_STR_MAX] = "";
        // Only an IPv4 address is registered; a found service with no address or another protocol
        // is logged and skipped.
        if (address != nullptr && address->proto == AVAHI_PROTO_INET) {
            avahi_address_snprint(text, sizeof text, address);
            // Each TxtString points into the daemon's TXT list with its byte count, and no bytes
            // are copied. walk_txt_strings reads them within this callback, before the list can go
            // away.
            std::vector<TxtString> strings;
            for (AvahiStringList* s = txt; s != nullptr; s = avahi_string_list_get_next(s)) {
                strings.push_back(TxtString{avahi_string_list_get_text(s), avahi_string_list_get_size(s)});
            }
            // A TXT string holds at most 255 bytes, so its model part (after "mdl=") always fits
            // in 256 bytes with its terminator.
            char model[kTxtModelSize];
            // True only when a maker string and a usable model string were both found; any other
            // service is dropped without a log line.
            if (walk_txt_strings(strings.data(), strings.size(), model, sizeof model)) {
                // The model whole in its safe form (the list refuses one
                // that does not fit its field), the name cut to its field
                // at a character, which matters only where its safe form
                // grew.
                char safeName[sizeof(AvahiDevice::name)];
                vscore::CopySafeText(name.c_str(), name.size(), safeName, sizeof safeName);
                // A refused record is skipped; the services listed so far stay.
                register_avahi_device_list(Safe(model).c_str(), text, safeName, browse->list, browse->style);
            }
        } else {
            writelog(kSource, __LINE__, browse->style.indent, "service '%s' has no IPv4 address\n", name.c_str());
        }
    } else {
        writelog(kSource, __LINE__, browse->style.indent,
                 "callbackfunc__service_resolver -> AVAHI_RESOLVER_FAILURE:'%s' : type='%s' : domainname='%s': %s\n",
                 name.c_str(), Safe(rawType).c_str(), Safe(rawDomain).c_str(),
                 avahi_strerror(avahi_client_errno(browse->client)));
    }
    // The resolver is freed here, once it has answered, and pending is then decremented. If the
    // order or the decrement were lost, the browse would wait until boundMs.
    avahi_service_resolver_free(resolver);
    --browse->pending;
    QuitWhenDone(browse);
}

// Drives the browse: it starts resolvers for new services, records failure and the end of the
// daemon's initial answer, and only logs removals.
void BrowserCallback(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                     const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* userdata)
{
    auto* browse = static_cast<Browse*>(userdata);
    switch (event) {
    case AVAHI_BROWSER_FAILURE:
        writelog(kSource, __LINE__, browse->style.indent, "callbackfunc__service_browser -> AVAHI_BROWSER_FAILURE:%s\n",
                 avahi_strerror(avahi_client_errno(browse->client)));
        // A browser failure ends the browse at the QuitWhenDone below, even while resolvers are
        // pending.
        browse->failed = true;
        break;
    case AVAHI_BROWSER_NEW:
        // Addresses are IPv4 only: the resolver asks for A records.
        if (avahi_service_resolver_new(browse->client, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                                       static_cast<AvahiLookupFlags>(0), ResolverCallback, browse) == nullptr) {
            writelog(kSource, __LINE__, browse->style.indent,
                     "callbackfunc__service_browser-> AVAHI_BROWSER_NEW: '%s': %s\n", Safe(name).c_str(),
                     avahi_strerror(avahi_client_errno(browse->client)));
        } else {
            // Only resolvers that actually started are counted, so a failed start cannot hold the
            // loop open.
            ++browse->pending;
        }
        break;
    case AVAHI_BROWSER_REMOVE:
        writelog(kSource, __LINE__, browse->style.indent,
                 "callbackfunc__service_browser -> AVAHI_BROWSER_REMOVE:service='%s' : type='%s': domainname='%s'\n",
                 Safe(name).c_str(), Safe(type).c_str(), Safe(domain).c_str());
        break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
        browse->allForNow = true;
        break;
    // Ignored; only ALL_FOR_NOW marks the end of what the daemon already knew.
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
        break;
    }
    // For example, ALL_FOR_NOW arriving with two resolvers pending does not quit. The quit comes
    // from ResolverCallback when the second resolver answers.
    QuitWhenDone(browse);
}

// Only the failure state acts. It quits the poll directly, because QuitWhenDone is not reached
// from here; poll is set before the client is created, and the null check covers any call without
// one.
void ClientCallback(AvahiClient* client, AvahiClientState state, void* userdata)
{
    auto* browse = static_cast<Browse*>(userdata);
    writelog(kSource, __LINE__, browse->style.indent, "callbackfunc__client_new\n");
    if (state == AVAHI_CLIENT_FAILURE) {
        writelog(kSource, __LINE__, browse->style.indent, "callbackfunc__client_new->AVAHI_CLIENT_FAILURE: %s\n",
                 avahi_strerror(avahi_client_errno(client)));
        browse->failed = true;
        if (browse->poll != nullptr) {
            avahi_simple_poll_quit(browse->poll);
        }
    }
}

// True when text exists and, with its terminator, fits in limit bytes. For example, with limit 128
// a 127-character name fits and a 128-character name is refused.
bool Fits(const char* text, size_t limit) { return text != nullptr && strnlen(text, limit) < limit; }

}  // namespace

// The mutex is recursive so that register_avahi_device_list can call
// check_sane_avahi_device_in_list, which locks again, while it already holds the lock.
void InitializeCriticalSection(pthread_mutex_t* mutex)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void EnterCriticalSection(pthread_mutex_t* mutex) { pthread_mutex_lock(mutex); }

void LeaveCriticalSection(pthread_mutex_t* mutex) { pthread_mutex_unlock(mutex); }

// The header and the entries are two separate zeroed allocations; if the second fails, the first
// is freed and null is returned.
AvahiDeviceList* new_avahi_device_list()
{
    auto* list = static_cast<AvahiDeviceList*>(bugchk_calloc(1, sizeof(AvahiDeviceList), __LINE__, kSource));
    if (list == nullptr) {
        return nullptr;
    }
    list->entries = static_cast<AvahiDevice*>(bugchk_calloc(kGrowth, sizeof(AvahiDevice), __LINE__, kSource));
    if (list->entries == nullptr) {
        bugchk_free(list, __LINE__, kSource);
        return nullptr;
    }
    list->max = kGrowth;
    list->num = 0;
    // Bytes of the entries' block: 16 × 233 = 3728 for a new list.
    list->size = static_cast<int>(kGrowth * sizeof(AvahiDevice));
    InitializeCriticalSection(&list->mutex);
    return list;
}

// A null list is ignored. The mutex is destroyed before the memory is freed, so no other thread
// may still use the list.
void free_avahi_device_list(AvahiDeviceList* list)
{
    if (list == nullptr) {
        return;
    }
    pthread_mutex_destroy(&list->mutex);
    bugchk_free(list->entries, __LINE__, kSource);
    bugchk_free(list, __LINE__, kSource);
}

// Linear scan under the lock, matching the whole address exactly; the first match stops it.
bool check_sane_avahi_device_in_list(const char* address, AvahiDeviceList* list)
{
    if (list == nullptr || address == nullptr) {
        return false;
    }
    EnterCriticalSection(&list->mutex);
    bool found = false;
    for (int i = 0; i < list->num && !found; ++i) {
        found = std::strcmp(list->entries[i].address, address) == 0;
    }
    LeaveCriticalSection(&list->mutex);
    return found;
}

AvahiDeviceList* register_avahi_device_list(const char* model, const char* address, const char* name,
                                            AvahiDeviceList* list, const AvahiLogStyle& style)
{
    if (list == nullptr) {
        writelog(kSource, __LINE__, style.indent, "register_avahi_device_list: ERROR Invalid list 1 \n");
        return nullptr;
    }
    // The model field is 64 bytes, so at most 63 characters are accepted; a longer model is
    // refused whole, never cut.
    if (!Fits(model, sizeof(AvahiDevice::model))) {
        writelog(kSource, __LINE__, style.indent, "register_avahi_device_list: ERROR Invalid model %s\n",
                 model != nullptr ? model : "");
        return nullptr;
    }
    // The limit here is one byte below the 41-byte field, so an address of 40 characters or more
    // is refused.
    if (!Fits(address, sizeof(AvahiDevice::address) - 1)) {
        writelog(kSource, __LINE__, style.indent, "register_avahi_device_list: ERROR Invalid IP %s\n",
                 address != nullptr ? address : "");
        return nullptr;
    }
    if (!Fits(name, sizeof(AvahiDevice::name))) {
        writelog(kSource, __LINE__, style.indent, "register_avahi_device_list: ERROR Invalid name %.127s\n",
                 name != nullptr ? name : "");
        return nullptr;
    }
    EnterCriticalSection(&list->mutex);
    AvahiDeviceList* result = list;
    // A count outside 0..max leaves the list untouched and returns null.
    if (list->num > list->max || list->num < 0) {
        writelog(kSource, __LINE__, style.indent, "register_avahi_device_list: ERROR Invalid list 2 num = %d max= %d\n",
                 list->num, list->max);
        result = nullptr;
    } else if (check_sane_avahi_device_in_list(address, list)) {
        if (style.sameDevice) {
            writelog(kSource, __LINE__, style.indent, "     ##### same device %s\n", address);
        }
    } else {
        // The block grows by copying into a new, larger allocation, for example from 16 to 32
        // entries. Only entries moves; the header and its mutex stay at the same address.
        if (list->num == list->max) {
            int max = list->max + kGrowth;
            auto* grown = static_cast<AvahiDevice*>(
                bugchk_calloc(static_cast<size_t>(max), sizeof(AvahiDevice), __LINE__, kSource));
            if (grown == nullptr) {
                writelog(kSource, __LINE__, style.indent, "register_avahi_device_list: ERROR cannot allocate memory\n");
                // The lock is released before this early return; the old block and count stay
                // valid.
                LeaveCriticalSection(&list->mutex);
                return nullptr;
            }
            std::memcpy(grown, list->entries, static_cast<size_t>(list->num) * sizeof(AvahiDevice));
            bugchk_free(list->entries, __LINE__, kSource);
            list->entries = grown;
            list->max = max;
            list->size = static_cast<int>(static_cast<size_t>(max) * sizeof(AvahiDevice));
        }
        AvahiDevice& entry = list->entries[list->num++];
        // Zeroing the entry first supplies each field's terminator, since the lengths copied below
        // were already checked by Fits.
        std::memset(&entry, 0, sizeof entry);
        std::memcpy(entry.model, model, std::strlen(model));
        std::memcpy(entry.address, address, std::strlen(address));
        std::memcpy(entry.name, name, std::strlen(name));
    }
    LeaveCriticalSection(&list->mutex);
    return result;
}

// Only the first "mdl=" string is considered. If it is too long or holds a NUL, every later "mdl="
// string is ignored too. Maker and model may appear in either order.
bool walk_txt_strings(const TxtString* strings, size_t count, char* model, size_t modelSize)
{
    bool maker = false;
    bool haveModel = false;
    bool badModel = false;
    const size_t makerLength = sizeof kMaker - 1;
    const size_t keyLength = sizeof kModelKey - 1;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* text = strings[i].text;
        size_t size = strings[i].size;
        if (text == nullptr) {
            continue;
        }
        if (size == makerLength && strncasecmp(reinterpret_cast<const char*>(text), kMaker, makerLength) == 0) {
            maker = true;
        } else if (!haveModel && !badModel && size >= keyLength && std::memcmp(text, kModelKey, keyLength) == 0) {
            size_t length = size - keyLength;
            // Example: "mdl=DS-30" has 9 bytes, giving a length of 5, which is copied with a
            // terminator into any modelSize above 5. A length equal to modelSize is refused,
            // leaving no room for the terminator.
            if (length >= modelSize || std::memchr(text + keyLength, '\0', length) != nullptr) {
                badModel = true;
            } else {
                std::memcpy(model, text + keyLength, length);
                model[length] = '\0';
                haveModel = true;
            }
        }
    }
    return maker && haveModel;
}

// Setup runs in the order poll, client, browser. Each failure frees what was already made and
// returns null; after setup, the list is returned even if the browse failed.
AvahiDeviceList* get_avahi_device_list(const char* type, int boundMs, const AvahiLogStyle& style)
{
    Browse browse;
    browse.style = style;
    browse.list = new_avahi_device_list();
    if (browse.list == nullptr) {
        return nullptr;
    }
    browse.poll = avahi_simple_poll_new();
    if (browse.poll == nullptr) {
        writelog(kSource, __LINE__, style.indent, "avahi_simple_poll_new :Failed .\n");
        free_avahi_device_list(browse.list);
        return nullptr;
    }
    int error = 0;
    browse.client = avahi_client_new(avahi_simple_poll_get(browse.poll), static_cast<AvahiClientFlags>(0),
                                     ClientCallback, &browse, &error);
    if (browse.client == nullptr) {
        writelog(kSource, __LINE__, style.indent, "call avahi_client_new Failed:%s\n", avahi_strerror(error));
        avahi_simple_poll_free(browse.poll);
        free_avahi_device_list(browse.list);
        return nullptr;
    }
    AvahiServiceBrowser* browser =
        avahi_service_browser_new(browse.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type, nullptr,
                                  static_cast<AvahiLookupFlags>(0), BrowserCallback, &browse);
    if (browser == nullptr) {
        writelog(kSource, __LINE__, style.indent, "call avahi_service_browser_new Failed: %s\n",
                 avahi_strerror(avahi_client_errno(browse.client)));
        avahi_client_free(browse.client);
        avahi_simple_poll_free(browse.poll);
        free_avahi_device_list(browse.list);
        return nullptr;
    }
    // The deadline uses the steady clock, and each iterate waits at most the time left. For
    // example, with boundMs 3000 and 2200 ms already spent, the next wait is at most 800 ms.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A boundMs of zero or less runs no iteration and returns the empty list.
        if (left.count() <= 0) {
            writelog(kSource, __LINE__, style.indent, "browse bound of %d ms reached, %d resolvers pending\n", boundMs,
                     browse.pending);
            break;
        }
        if (avahi_simple_poll_iterate(browse.poll, static_cast<int>(left.count())) != 0) {
            break;  // quit by a callback, or the poll failed
        }
    }
    // Freeing the client frees the resolvers still pending.
    avahi_service_browser_free(browser);
    avahi_client_free(browse.client);
    avahi_simple_poll_free(browse.poll);
    // The list holds whatever was registered before a quit, a failure or the deadline; the caller
    // frees it.
    return browse.list;
}
