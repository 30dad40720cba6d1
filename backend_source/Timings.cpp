// The timing table and its test-time scaling.
#include "backend_source/Timings.h"

#include <initializer_list>

#include "VexmorApi/Utilities/TestTimeScale.h"

namespace {

#ifdef VEXMOR_TEST_HOOKS
BackendTimings MakeTimings()
{
    BackendTimings timings;
    double const scale = vexmor::TestTimeScale();
    // A scale of exactly 1.0 returns the header's values as they stand; any other scale passes
    // each of the eight waits through ScaledWait, in place in this local copy.
    if (scale == 1.0) {
        return timings;
    }
    for (int* ms :
         {&timings.pageTimeoutLowMs, &timings.pageTimeoutMidMs, &timings.pageTimeoutHighMs, &timings.statusPollMs,
          &timings.abortWaitMs, &timings.cancelCheckMs, &timings.otherCallWaitMs, &timings.browseBoundMs}) {
        *ms = vexmor::ScaledWait(*ms, scale);
    }
    return timings;
}
#else
BackendTimings MakeTimings() { return BackendTimings(); }
#endif

}  // namespace

const BackendTimings& backend_timings()
{
    // A function-local static is built once, on the first call from any thread, so the scale is
    // read once and every caller shares the same table.
    static const BackendTimings timings = MakeTimings();
    return timings;
}

int page_timeout_ms(const BackendTimings& timings, uint32_t dpi)
{
    // 299 dpi and below take the low bound, 300 to 600 the middle and 601 upwards the high one:
    // 600 dpi gives 30000 ms, 601 gives 120000 ms.
    if (dpi <= 299) {
        return timings.pageTimeoutLowMs;
    }
    return dpi > 600 ? timings.pageTimeoutHighMs : timings.pageTimeoutMidMs;
}
