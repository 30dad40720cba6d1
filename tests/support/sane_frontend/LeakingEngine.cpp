// A "libvexmor.so.3" for the leak check's own test: its factory loses a
// block of 4321 bytes and a libusb context, and offers no engine, so the
// backend unloads it again at once unless it was linked not to unload.
#include <libusb.h>

#include <cstdlib>

namespace {

void* volatile lost = nullptr;

// A frame of its own, for the test to find in the report.
__attribute__((noinline)) void LoseABlockOf(size_t bytes)
{
    lost = std::malloc(bytes);
    lost = nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* CreateInstance()
{
    LoseABlockOf(4321);
    libusb_context* context = nullptr;
    libusb_init(&context);
    return nullptr;
}
