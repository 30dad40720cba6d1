// Device nodes, the device array, and opening and closing device handles.
#include "backend_source/Device.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "backend_source/BugChk.h"
#include "backend_source/CallPause.h"
#include "backend_source/DebugLog.h"
#include "backend_source/DevCap.h"
#include "backend_source/DriverPaths.h"
#include "backend_source/EnumDev.h"
#include "backend_source/IniFile.h"
#include "backend_source/Options.h"
#include "backend_source/SaneStatus.h"
#include "backend_source/ScanJob.h"
#include "backend_source/VsSdkWrapper.h"

namespace {

constexpr char kSource[] = "device";
constexpr int kIndent = 3;

// One SANE device, in discovery order.
struct TDeviceNode {
    // The next node in discovery order. It is null at the end, because bugchk_calloc zero-fills
    // each node.
    TDeviceNode* next;
    int index;  // entry of the discovery table
    // Its four strings are copies that MakeNodes makes with bugchk_strdup and the node owns.
    // FreeNode frees them together with the node.
    SANE_Device device;
};

struct DeviceBase {
    // count goes up as soon as a node is linked, before its strings are checked, so it also counts
    // a partly filled node.
    TDeviceNode* first;
    int count;
};

// Front end's thread only, like everything below but the list of open
// handles, which a call on a worker thread looks up.
DeviceBase devBase = {nullptr, 0};
// The array that device_get_devices hands out. It holds count + 1 pointers into the nodes' device
// fields, with the last one null. Each call replaces it, and freeTDevice frees it.
const SANE_Device** g_deviceArray = nullptr;
// Guards g_open, each handle's nextOpen link and each handle's users count. g_usersDone waits on
// it.
std::mutex g_openMutex;
My_Scanner* g_open = nullptr;  // guarded by g_openMutex: open handles, newest first
// Notified under g_openMutex when the last call of a handle being closed
// returns.
std::condition_variable g_usersDone;
// The table entry the engine serves, -1 none; changed only under the
// engine's claim (scan_claim_device).
int g_selected = -1;

// SANE_Device holds the strings as const, hence the casts. The node is freed last, since the
// strings are reached through it.
void FreeNode(TDeviceNode* node)
{
    bugchk_free(const_cast<char*>(node->device.name), __LINE__, kSource);
    bugchk_free(const_cast<char*>(node->device.vendor), __LINE__, kSource);
    bugchk_free(const_cast<char*>(node->device.model), __LINE__, kSource);
    bugchk_free(const_cast<char*>(node->device.type), __LINE__, kSource);
    bugchk_free(node, __LINE__, kSource);
}

// next is read before its node is freed. The head and count are reset so that MakeNodes starts
// from an empty list.
void FreeNodes()
{
    TDeviceNode* node = devBase.first;
    while (node != nullptr) {
        TDeviceNode* next = node->next;
        FreeNode(node);
        node = next;
    }
    devBase.first = nullptr;
    devBase.count = 0;
}

// The SANE name, vendor, model and type of entry by name_type.
void FormNames(const AvailableScanner& entry, int nameType, int* usbCounter, int* netCounter, char* name, size_t size,
               const char** model, const char** type)
{
    // Example with a USB entry at bus 3, port 2. nameType 1 gives "bus3:2". nameType 2 gives "usb"
    // and its counter, then ':' and its model key, as in "usb00:". Any other nameType, 0 by
    // default, gives "bus3;dev2". Network entries use the network counter in place of bus and
    // port.
    bool usb = entry.kind == kUsbScanner;
    UsbAddress address = usb_address_of(entry);
    if (nameType == 1) {
        if (usb) {
            std::snprintf(name, size, "bus%d:%d", address.bus, address.port);
        } else {
            std::snprintf(name, size, "net1:%d", *netCounter);
        }
        *model = entry.displayModel;
        *type = usb ? "USB scanner" : "NET scanner";
    } else if (nameType == 2) {
        if (usb) {
            std::snprintf(name, size, "usb%02d:%s", *usbCounter, entry.modelKey);
        } else {
            std::snprintf(name, size, "net%02d:%s", *netCounter, entry.modelKey);
        }
        *model = entry.displayModel;
        *type = usb ? "USB scanner" : "NET scanner";
    } else {
        if (usb) {
            std::snprintf(name, size, "bus%d;dev%d", address.bus, address.port);
        } else {
            std::snprintf(name, size, "net1;dev%d", *netCounter);
        }
        *model = entry.modelKey;
        *type = usb ? "USB scanner" : entry.displayModel;
    }
    // Only the counter of the entry's kind moves, so USB and network entries are each numbered
    // from 0. Under nameType 2, the order USB, net, USB gives usb00, net00, usb01.
    ++*(usb ? usbCounter : netCounter);
}

bool MakeNodes(int nameType)
{
    int usbCounter = 0;
    int netCounter = 0;
    // link points at the field the next node goes into, so nodes are appended in table order
    // without walking the list.
    TDeviceNode** link = &devBase.first;
    for (int i = 0; i < get_available_scanner_num(); ++i) {
        const AvailableScanner& entry = *select_available_scanner(i);
        char name[kRegisteredNameSize + 16];
        const char* model = "";
        const char* type = "";
        FormNames(entry, nameType, &usbCounter, &netCounter, name, sizeof name, &model, &type);
        auto* node = static_cast<TDeviceNode*>(bugchk_calloc(1, sizeof(TDeviceNode), __LINE__, kSource));
        if (node == nullptr) {
            // The nodes made so far stay listed. initializeTDevice frees them when this returns
            // false.
            return false;
        }
        node->index = i;
        node->device.name = bugchk_strdup(name, __LINE__, kSource);
        node->device.vendor = bugchk_strdup(entry.manufacturer, __LINE__, kSource);
        node->device.model = bugchk_strdup(model, __LINE__, kSource);
        node->device.type = bugchk_strdup(type, __LINE__, kSource);
        *link = node;
        link = &node->next;
        // A node is linked and counted before its strings are checked. A failed copy therefore
        // leaves it on the list, where FreeNodes frees it with the rest.
        ++devBase.count;
        if (node->device.name == nullptr || node->device.vendor == nullptr || node->device.model == nullptr ||
            node->device.type == nullptr) {
            return false;
        }
        // A name of kRegisteredNameSize characters or more is refused here. It still names the
        // node but is not registered, so OpenClaimed cannot open the entry by it.
        if (set_registored_scanner_name(i, name) != 0) {
            error_detect(kSource, __LINE__);
        }
        writelog(kSource, __LINE__, kIndent, "device %d: %s [%s] [%s] [%s]\n", i, name, node->device.vendor,
                 node->device.model, node->device.type);
    }
    return true;
}

// The engine's selection record of a table entry.
vscore::_VS_SELECT_DEVICE_INFO SelectionOf(int index)
{
    vscore::_VS_SELECT_DEVICE_INFO selection;
    // Zero-filled, so an index outside the table gives an all-zero record.
    std::memset(&selection, 0, sizeof selection);
    const AvailableScanner* entry = select_available_scanner(index);
    if (entry == nullptr) {
        return selection;
    }
    if (entry->kind == kUsbScanner) {
        UsbAddress address = usb_address_of(*entry);
        // A USB device is selected by its vendor and product ID alone. Bus and port are not passed
        // to the engine.
        selection.typeDeviceIf = vscore::USB;
        selection.typeDeviceId = vscore::UsbId;
        selection.usbId.idVendor = address.idVendor;
        selection.usbId.idProduct = address.idProduct;
    } else {
        // A network device is selected by its registered SANE name and its address text. The
        // address is at most 31 characters of the entry's 32 address bytes.
        selection.typeDeviceIf = vscore::NETWORK;
        selection.typeDeviceId = vscore::NodeNameOrIpAddress;
        std::snprintf(selection.nameDevice, sizeof selection.nameDevice, "%s", entry->registeredName);
        std::snprintf(selection.addrNetwork, sizeof selection.addrNetwork, "%.31s",
                      reinterpret_cast<const char*>(entry->address));
    }
    return selection;
}

SANE_Status SelectEntry(int index)
{
    vscore::_VS_SELECT_DEVICE_INFO selection = SelectionOf(index);
    if (selection.typeDeviceIf == vscore::NETWORK) {
        writelog(kSource, __LINE__, kIndent, "vssdkwrapper_SelectDevice [%s] %s\n", selection.nameDevice,
                 selection.addrNetwork);
    }
    VSRSLT result = vssdkwrapper_SelectDevice(&selection);
    if (result != 0) {
        writelog(kSource, __LINE__, kIndent, "vssdkwrapper_SelectDevice ERROR %x (%s)\n", result,
                 get_registored_scanner_name(index));
        error_detect(kSource, __LINE__);
        // After a failed selection, which entry the engine serves is not known. g_selected is
        // cleared, so device_select_for_scan selects again on the next start.
        g_selected = -1;
        return sane_status_of(result);
    }
    // Only a successful selection records the entry, which lets device_select_for_scan skip
    // selecting again.
    g_selected = index;
    return SANE_STATUS_GOOD;
}

SANE_Status ReadCapabilities(My_Scanner* s)
{
    writelog(kSource, __LINE__, kIndent, "my_get_device_capabilities start \n");
    if (s->devcap == nullptr) {
        writelog(kSource, __LINE__, kIndent, "my_get_device_capabilities ERROR devcap==NULL\n");
        error_detect(kSource, __LINE__);
        return SANE_STATUS_NO_MEM;
    }
    vscore::_VS_SELECT_DEVICE_INFO selection;
    std::memset(&selection, 0, sizeof selection);
    // The record read back is used only for its result. A failure here stops the open before the
    // capabilities are queried.
    VSRSLT result = vssdkwrapper_GetSelectedDevInfo(&selection);
    if (result != 0) {
        writelog(kSource, __LINE__, kIndent, "vssdkwrapper_GetSelectedDevInfo ERROR %x\n", result);
        error_detect(kSource, __LINE__);
        return sane_status_of(result);
    }
    vscore::tagVS_SCANNER_CAPABILITY_VER1 capability;
    // The query asks for version 1 (its first argument), so the record must have that version's
    // fixed size.
    static_assert(sizeof capability == 1096, "the version-1 capability record is 1096 bytes");
    // Bytes that the query leaves unwritten hold 0xFE rather than leftover stack contents.
    std::memset(static_cast<void*>(&capability), 0xFE, sizeof capability);
    result = vssdkwrapper_QueryDeviceCapabilities(1, &capability);
    if (result != 0) {
        writelog(kSource, __LINE__, kIndent, "vssdkwrapper_QueryDeviceCapabilities ERROR %x\n", result);
        error_detect(kSource, __LINE__);
        return sane_status_of(result);
    }
    writelog(kSource, __LINE__, kIndent, "pDevCapV1->deskew           = %d\n", capability.deskew.cap);
    writelog(kSource, __LINE__, kIndent, "pDevCapV1->autoCrop         = %d\n", capability.autoCrop);
    writelog(kSource, __LINE__, kIndent, "pDevCapV1->multifeedDetect  = %d\n", capability.multifeedDetect);
    writelog(kSource, __LINE__, kIndent, "pDevCapV1->blankRemoval     = %d\n", capability.blankRemoval.cap);
    writelog(kSource, __LINE__, kIndent, "  blankLevel.levelmax = %d\n", capability.blankRemoval.blankLevel.levelMax);
    make_devcap(s->devcap, &capability);
    return SANE_STATUS_GOOD;
}

// Undoes OpenClaimed. The options, the capability record and the name are freed first. Then the
// object built by placement new is destroyed explicitly, before its raw memory goes back to
// bugchk_free.
void FreeHandle(My_Scanner* s)
{
    free_options(s);
    bugchk_free(s->devcap, __LINE__, kSource);
    bugchk_free(s->name, __LINE__, kSource);
    s->~My_Scanner();
    bugchk_free(s, __LINE__, kSource);
}

// The steps run in this order, and each failure returns at once, leaving the caller to free the
// handle. init_options' own status is not passed on: any failure there becomes INVAL.
SANE_Status Open(My_Scanner* s, int index)
{
    writelog(kSource, __LINE__, kIndent, "current scanner   %s \n", s->name);
    SANE_Status status = SelectEntry(index);
    if (status != SANE_STATUS_GOOD) {
        return status;
    }
    writelog(kSource, __LINE__, kIndent, "vssdkwrapper_CheckConnection();\n");
    if (!vssdkwrapper_CheckConnection()) {
        // The device does not answer where it was found.
        writelog(kSource, __LINE__, kIndent, "CheckConnection() [%d] ERROR\n", 0);
        error_detect(kSource, __LINE__);
        return SANE_STATUS_IO_ERROR;
    }
    status = ReadCapabilities(s);
    if (status != SANE_STATUS_GOOD) {
        return status;
    }
    if (init_options(s) != SANE_STATUS_GOOD) {
        error_detect(kSource, __LINE__);
        return SANE_STATUS_INVAL;
    }
    return SANE_STATUS_GOOD;
}

// The open of name under the engine's claim: the handle is handed out and
// listed only on success.
SANE_Status OpenClaimed(SANE_String_Const name, SANE_Handle* handle)
{
    int index = -1;
    if (name != nullptr && name[0] != '\0') {
        // The first registered name equal to name wins, and the loop stops once index is set.
        for (int i = 0; i < get_available_scanner_num() && index < 0; ++i) {
            const char* registered = get_registored_scanner_name(i);
            writelog(kSource, __LINE__, kIndent, "compare  %s %s\n", registered, name);
            // Entries with an empty registered name never match, so an entry whose name was not
            // registered cannot be opened.
            if (registered[0] != '\0' && std::strcmp(registered, name) == 0) {
                index = i;
            }
        }
    }
    if (index < 0) {
        error_detect(kSource, __LINE__);
        return SANE_STATUS_INVAL;
    }
    void* memory = bugchk_calloc(1, sizeof(My_Scanner), __LINE__, kSource);
    if (memory == nullptr) {
        return SANE_STATUS_NO_MEM;
    }
    // The object is built in place over zeroed memory from bugchk_calloc, which is why FreeHandle
    // must destroy it before freeing.
    My_Scanner* s = new (memory) My_Scanner();
    s->device = index;
    s->devcap = static_cast<DEVCAP*>(bugchk_calloc(1, sizeof(DEVCAP), __LINE__, kSource));
    s->name = bugchk_strdup(name, __LINE__, kSource);
    // When either copy failed, Open is not run and the half-made handle is freed below.
    SANE_Status status = s->devcap == nullptr || s->name == nullptr ? SANE_STATUS_NO_MEM : Open(s, index);
    writelog(kSource, __LINE__, kIndent, "<<< sane_open end : status = %d", status);
    if (status != SANE_STATUS_GOOD) {
        FreeHandle(s);
        return status;
    }
    scan_call_pause(s, "open");
    {
        // The handle is listed only after a successful open and before the front end gets the
        // pointer. HandleUse therefore never finds a half-made handle.
        std::lock_guard<std::mutex> lock(g_openMutex);
        s->nextOpen = g_open;
        g_open = s;
    }
    *handle = s;
    return SANE_STATUS_GOOD;
}

// The rest of a close once the handle is off the list and cancelled for
// good: the calls that found it open return first (each within its cancel
// check, or the bounds it waits by), then its job ends and it is freed.
void CloseUnlisted(My_Scanner* s)
{
    scan_call_pause(s, "close");
    {
        // Any handle's last call wakes every waiting close: this one goes
        // on once its own count is 0.
        std::unique_lock<std::mutex> lock(g_openMutex);
        // The loop also copes with wakeups meant for other handles and with spurious ones.
        while (s->users != 0) {
            g_usersDone.wait(lock);
            scan_call_pause(s, "woken");
        }
    }
    scan_call_pause(s, "waited");
    {
        // Another handle's claim may be ending the job meanwhile.
        ScanCall call(s);
        scan_end_job(s);
    }
    // The handle is freed only after its calls have returned and its job has ended, so nothing
    // else still holds it.
    FreeHandle(s);
}

}  // namespace

SANE_Status initializeTDevice()
{
    writelog(kSource, __LINE__, kIndent, "InitializeTDevice");
    // A repeated init first drops the old nodes, so MakeNodes starts from an empty list.
    FreeNodes();
    // When name_type is missing from the settings it is 0, which is FormNames' third naming form.
    int nameType = get_inifile_int_at(driver_ini_path(), "name_type", 0);
    initialize_available_scanners();
    if (!MakeNodes(nameType)) {
        error_detect(kSource, __LINE__);
        FreeNodes();
        clear_available_scanners();
        // The nodes and the table are dropped together, leaving no device listed.
        return SANE_STATUS_NO_MEM;
    }
    writelog(kSource, __LINE__, kIndent, "vssdkwrapper_Initialize();\n");
    // The engine is bound only after the list is built. If binding fails, everything built so far
    // is undone.
    VSRSLT result = vssdkwrapper_Initialize(nullptr, false);
    if (result != 0) {
        writelog(kSource, __LINE__, kIndent, "vssdkwrapper_Initialize() ERROR %x\n", result);
        error_detect(kSource, __LINE__);
        vssdkwrapper_UnInitialize();
        FreeNodes();
        clear_available_scanners();
        return SANE_STATUS_INVAL;
    }
    // A freshly initialised engine serves no entry yet.
    g_selected = -1;
    return SANE_STATUS_GOOD;
}

void freeTDevice()
{
    FreeNodes();
    bugchk_free(g_deviceArray, __LINE__, kSource);
    g_deviceArray = nullptr;
    vssdkwrapper_UnInitialize();
    clear_available_scanners();
    g_selected = -1;
}

SANE_Status device_get_devices(const SANE_Device*** list)
{
    // The array from an earlier call is freed first, so a front end must not keep it across calls.
    bugchk_free(g_deviceArray, __LINE__, kSource);
    g_deviceArray = static_cast<const SANE_Device**>(
        bugchk_calloc(static_cast<size_t>(devBase.count) + 1, sizeof(SANE_Device*), __LINE__, kSource));
    if (g_deviceArray == nullptr) {
        error_detect(kSource, __LINE__);
        if (list != nullptr) {
            *list = nullptr;
        }
        return SANE_STATUS_NO_MEM;
    }
    int i = 0;
    // The i < count bound keeps the terminator slot null.
    for (TDeviceNode* node = devBase.first; node != nullptr && i < devBase.count; node = node->next) {
        g_deviceArray[i++] = &node->device;
    }
    if (list != nullptr) {
        *list = g_deviceArray;
    }
    return SANE_STATUS_GOOD;
}

SANE_Status device_open(SANE_String_Const name, SANE_Handle* handle)
{
    writelog(kSource, __LINE__, kIndent, "<<< sane_open start\n");
    if (handle == nullptr) {
        return SANE_STATUS_INVAL;
    }
    *handle = nullptr;
    // *handle is nulled just before, so every failure leaves null there. The engine's claim is
    // held for the whole open and released on every path, whether the open succeeds or not.
    if (!scan_claim_device(nullptr)) {
        writelog(kSource, __LINE__, kIndent, "the engine is busy with another handle\n");
        return SANE_STATUS_DEVICE_BUSY;
    }
    SANE_Status const status = OpenClaimed(name, handle);
    scan_release_device(nullptr);
    return status;
}

HandleUse::HandleUse(SANE_Handle handle) : s_(nullptr)
{
    {
        std::lock_guard<std::mutex> lock(g_openMutex);
        // Handles are matched by pointer value, so a handle that is closed or was never opened is
        // not dereferenced.
        for (My_Scanner* s = g_open; s != nullptr; s = s->nextOpen) {
            if (s == handle) {
                // The count goes up under the same lock that device_close takes the handle off the
                // list under. A close therefore either never sees this call or waits for it.
                ++s->users;
                s_ = s;
                break;
            }
        }
    }
    if (s_ != nullptr) {
        scan_call_pause(s_, "found");
    }
}

HandleUse::~HandleUse()
{
    if (s_ == nullptr) {
        return;
    }
    // The count goes down under the lock the closes check it under. One
    // condition serves every handle: any handle's last call wakes every
    // waiting close, and each close's own count decides whether it goes on.
    // Once the lock is let go, the handle's close may free it.
    std::lock_guard<std::mutex> lock(g_openMutex);
    if (--s_->users == 0) {
        g_usersDone.notify_all();
    }
}

void device_close(SANE_Handle handle)
{
    My_Scanner* s = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_openMutex);
        // link walks the list through the field that points at each handle, so unlinking the head
        // and unlinking a later handle are the same step.
        for (My_Scanner** link = &g_open; *link != nullptr; link = &(*link)->nextOpen) {
            if (*link == handle) {
                s = *link;
                *link = s->nextOpen;
                // The flag is set in the same locked section that unlists the handle, so no later
                // HandleUse finds it uncancelled. fetch_or keeps the flag's other bits. A second
                // close of the same handle finds nothing.
                s->cancel.fetch_or(kCancelClosing);
                break;
            }
        }
    }
    if (s != nullptr) {
        CloseUnlisted(s);
    }
}

void device_close_all()
{
    My_Scanner* list = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_openMutex);
        // The whole list is taken at once, so no handle can be looked up while the others are
        // being closed.
        list = g_open;
        g_open = nullptr;
        for (My_Scanner* s = list; s != nullptr; s = s->nextOpen) {
            s->cancel.fetch_or(kCancelClosing);
        }
    }
    while (list != nullptr) {
        // next is read before CloseUnlisted frees the handle.
        My_Scanner* const next = list->nextOpen;
        CloseUnlisted(list);
        list = next;
    }
}

SANE_Status device_select_for_scan(My_Scanner* s)
{
    // Example with handles on entries 0 and 1. After handle 1's start has selected entry 1, a
    // start on handle 0 finds g_selected at 1 and selects entry 0 again.
    if (g_selected == s->device) {
        return SANE_STATUS_GOOD;
    }
    writelog(kSource, __LINE__, kIndent, "the engine serves another device: selecting %s again\n", s->name);
    return SelectEntry(s->device);
}
