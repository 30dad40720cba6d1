// The test pause points of the backend's calls: a test build lets a test
// hold a call at a named point while other threads act.
#pragma once

#include "backend_source/My_Scanner.h"

// Lets a test hold a call where it holds what another thread must not
// free or take: inside sane_start before the next page is fetched
// ("start"), sane_read ("read") and sane_get_parameters ("parameters")
// with the job and its page; inside every call of a handle after it found
// the handle open and before it takes the handle's lock ("found"); inside
// sane_open ("open") with the engine's claim before the handle is listed;
// and in scan_end_job ("end") before the job is freed. More points mark
// events a test waits for or counts: a close that has taken its handle off
// the list and is about to wait for its calls ("close"), the same close
// woken in that wait ("woken", with the open handles' lock held) and past
// it ("waited"), and a claim about to wait for a cancelled handle's call
// ("claim", with the engine's lock held); a test must not hold a call at a
// point reached with a lock held. Calls scan_test_call_pause in a test build
// where a test has set it; nothing otherwise. The tests that set it call
// the backend in their own process; sane_start's pause for a cancel
// (ScanJob.cpp) is named by an environment variable instead, for tests
// that run it under a front end.
void scan_call_pause(My_Scanner* s, const char* call);
#ifdef VEXMOR_TEST_HOOKS
extern void (*scan_test_call_pause)(My_Scanner* s, const char* call);
#endif
