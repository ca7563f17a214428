#include "com/com_object.h"

namespace com {
namespace {

std::atomic<long> gLiveObjects{0};
// Start-ups of the library on this thread.
thread_local int gInitCount = 0;

}  // namespace

IUnknown::IUnknown() { ++gLiveObjects; }
IUnknown::~IUnknown() { --gLiveObjects; }

long LiveObjects() { return gLiveObjects.load(); }

HRESULT CoInitialize(void*) { return gInitCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
    if (gInitCount > 0) --gInitCount;
}

bool IsInitialized() { return gInitCount > 0; }

}  // namespace com
