// The process zone of a test, set as the system reads it (TZ + tzset).
#pragma once

#include <string>

class ScopedProcessZone {
public:
    explicit ScopedProcessZone(const char* zone);
    ~ScopedProcessZone();

private:
    std::string saved_;
    bool hadZone_;
};

// The zones every zone-dependent test runs under.
inline constexpr const char* kTestZones[] = {"America/New_York", "Asia/Kolkata"};
