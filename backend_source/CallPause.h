// The test pause points of the backend's calls: a test build lets a test
// hold a call at a named point while other threads act.
#pragma once

#include "backend_source/My_Scanner.h"

// Lets a test hold a call where it holds what another thread must not
// free or take: inside sane_start ("start"), sane_read ("read") and
// sane_get_parameters ("parameters") with the job and its page, inside
// sane_open ("open") with the engine's claim before the handle is listed,
// and in scan_end_job ("end") before the job is freed. Calls
// scan_test_call_pause in a test build where a test has set it; nothing
// otherwise.
void scan_call_pause(My_Scanner* s, const char* call);
#ifdef VEXMOR_TEST_HOOKS
extern void (*scan_test_call_pause)(My_Scanner* s, const char* call);
#endif
