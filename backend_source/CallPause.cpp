// The test pause points: a hook a test build's tests may set.
#include "backend_source/CallPause.h"

#ifdef VEXMOR_TEST_HOOKS
void (*scan_test_call_pause)(My_Scanner* s, const char* call) = nullptr;
#endif

void scan_call_pause(My_Scanner* s, const char* call)
{
#ifdef VEXMOR_TEST_HOOKS
    if (scan_test_call_pause != nullptr) {
        scan_test_call_pause(s, call);
    }
#else
    (void)s;
    (void)call;
#endif
}
