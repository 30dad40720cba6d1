// The SANE device list built from discovery, and the device handles: opening
// (selection, connection check, capability read, options), closing, and the
// one engine that serves every handle.
#pragma once

#include <sane/sane.h>

#include "backend_source/My_Scanner.h"

// sane_init's device list: discovery, a SANE device per table entry named by
// the settings key name_type, then the engine binding. INVAL (nothing kept)
// when the engine cannot be bound or initialised. Front end's thread.
SANE_Status initializeTDevice();
// sane_exit's part: frees every device node and unbinds the engine.
void freeTDevice();
// sane_get_devices: a null-terminated array of the devices, owned by the
// backend until the next call or sane_exit. NO_MEM when it cannot be made.
SANE_Status device_get_devices(const SANE_Device*** list);

// sane_open: the handle of the device whose SANE name is name, handed out
// only on success. INVAL for an empty or unknown name and every failure of
// selection, connection check or capability read; NO_MEM; DEVICE_BUSY while
// another handle's scan job runs, or its call after a cancel does not
// return in time (selecting a device would take the engine from it:
// scan_claim_device).
SANE_Status device_open(SANE_String_Const name, SANE_Handle* handle);
// sane_close: takes the handle off the list of open ones and sets its
// cancel flag for good, so that a call of it under way on another thread
// returns soon (a start waiting for a page within its cancel check, one
// inside the engine's steps within the engine's abort bound of 10 s, one
// ending another handle's cancelled job within 13 s) and one that comes, or
// gets the handle's lock, from then on answers at once; waits as long for
// every call that found the handle open to return, ends its job (as long
// as the device's acknowledgement of the abort at most) and frees it.
// Nothing for a handle that is not open. Any thread.
void device_close(SANE_Handle handle);
// sane_exit's part: closes every open handle as device_close does, all of
// them taken off the list and cancelled first.
void device_close_all();

// A front end's call of a handle (every entry point but sane_cancel, which
// touches only the flag): looks the handle up among the open ones and, when
// it is there, keeps it from being freed until the object ends, also when
// another thread closes it meanwhile. get() is null for a handle that is not
// open. Any thread.
class HandleUse {
public:
    explicit HandleUse(SANE_Handle handle);
    ~HandleUse();
    HandleUse(const HandleUse&) = delete;
    HandleUse& operator=(const HandleUse&) = delete;
    My_Scanner* get() const { return s_; }

private:
    My_Scanner* s_;
};

// Selects the handle's device in the engine unless the engine serves it
// already (sane_start). INVAL when the engine refuses it.
SANE_Status device_select_for_scan(My_Scanner* s);
