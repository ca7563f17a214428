#include "com/com_object.h"

namespace com {
namespace {

std::atomic<long> gLiveObjects{0};
std::atomic<int> gInitCount{0};

}  // namespace

IUnknown::IUnknown() { ++gLiveObjects; }
IUnknown::~IUnknown() { --gLiveObjects; }

long LiveObjects() { return gLiveObjects.load(); }

HRESULT CoInitialize(void*) { return gInitCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
    int n = gInitCount.load();
    while (n > 0 && !gInitCount.compare_exchange_weak(n, n - 1)) {
    }
}

bool IsInitialized() { return gInitCount.load() > 0; }

}  // namespace com
