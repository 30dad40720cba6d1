// A SANE scan job: the first sane_start of a handle starts the engine's scan
// and a reader thread that queues the pages the engine hands over, at most
// one ahead of the page the front end reads; each
// sane_start moves to the next page, sane_read copies its lines out, and the
// job ends when the handle is cancelled and used again, when it is started
// again after its end was told (NO_DOCS or a failed page returned), when
// another handle needs the device after such a cancel or end and no call of
// the handle is under way, or when the handle is closed or the backend
// exits.
#pragma once

#include <sane/sane.h>

#include <cstdint>

#include "VexmorApi/VexmorApiTypes.h"
#include "backend_source/My_Scanner.h"

// sane_start: starts the job when the handle has none (ending first a
// cancelled one, or one whose end a start or read already returned), gives
// the previous page back and waits for the next page to deliver. GOOD with a
// page; NO_DOCS when no page is left, also when the job ended without any;
// CANCELLED when sane_cancel came while starting or waiting, and at once,
// leaving the job to the close, when the handle's close began before the
// call looked at the cancel flag (a close that begins just after the look
// of a call that found a front end's cancel has that job ended by the
// call, under the call lock); otherwise the status of the failure
// (SaneStatus.h). DEVICE_BUSY while
// another handle's job runs or another handle's call holds the engine
// (scan_claim_device).
// Within a ScanCall of s, on any one thread at a time.
SANE_Status scan_start(My_Scanner* s);
// sane_read: copies lines of the current page into buf, whole lines when
// one fits, else a part of the line. *len is 0 unless GOOD. EOF after the
// page's last byte; CANCELLED at once after a cancel or once the handle's
// close has begun. Within a ScanCall of s.
SANE_Status scan_read(My_Scanner* s, SANE_Byte* buf, SANE_Int max, SANE_Int* len);
// sane_cancel: only sets the handle's cancel flag (no lock, no I/O, no
// allocation), so a signal handler on any thread may call it. Within one
// poll the reader asks the engine to abort the scan, so the device stops
// feeding, and gives every page that still arrives back; a waiting or later
// sane_start or sane_read of the job gives CANCELLED, sane_get_parameters
// gives the options' estimate, and the next sane_start ends the job and
// begins a new one.
void scan_cancel(My_Scanner* s);
// Ends the handle's job: the reader aborts the scan as for a cancel, is
// waited for (at most until the engine gives up on the device's
// acknowledgement), every queued page goes back once and the job is freed;
// the engine is free for other handles after it. A reader that gave the
// scan up on its page time-out has asked the engine to abort it and ended
// at once; the engine's own scan then ends before its next command reaches
// the device (the next job's first engine call waits for it, as long as the
// acknowledgement time-out at most). A handle without a job is left as it
// is. The caller holds s->callMutex (a ScanCall of s, or the claim of
// another handle).
void scan_end_job(My_Scanner* s);

// Claims the one engine, which serves all handles, for the start of a job
// of s, or for an open when s is null (held until scan_release_device).
// Another handle's job that was cancelled, or whose end was told to its
// front end, is ended here first (scan_end_job, bounded as there), but
// never while a call of that handle is under way: this waits for a
// cancelled handle's call to return (otherCallWaitMs at most) and ends the
// job after it. False (the front end gets DEVICE_BUSY) while another
// handle's job runs, its call does not return in time, or another open or
// start holds the engine. Any thread; s's call holds s->callMutex.
bool scan_claim_device(My_Scanner* s);
// Gives up a claim that started no job: an open's (s null) or a failed
// start's.
void scan_release_device(My_Scanner* s);

// A front end's call on handle s under way: holds s->callMutex for the
// object's life, so that no other thread ends s's job meanwhile, and tells
// a claim waiting for it when it ends. The handle must stay allocated (a
// HandleUse of it, or its close).
class ScanCall {
public:
    explicit ScanCall(My_Scanner* s);
    ~ScanCall();
    ScanCall(const ScanCall&) = delete;
    ScanCall& operator=(const ScanCall&) = delete;

private:
    My_Scanner* const s_;
};
