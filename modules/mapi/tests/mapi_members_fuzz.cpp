// Fuzz target for the list-member bytes a source store hands us: the first
// byte picks the member stream, a one-off entry id or a bare entry-id
// string; the rest is the input.
#include "mapi_list_members.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0) return 0;
    const uint8_t pick = Data[0];
    const std::vector<mapi::BYTE> bytes(Data + 1, Data + Size);
    switch (pick % 4) {
    case 0: {
        size_t at = 0;
        std::string warning;
        ReadMemberStream(
            [&](void* out, size_t n) {
                if (n > bytes.size() - at) return false;
                std::memcpy(out, bytes.data() + at, n);
                at += n;
                return true;
            },
            bytes.size(), 28591, [](const ListMember&) {}, &warning);
        break;
    }
    case 1: {
        ListMember m;
        ParseOneOffMember(bytes.data(), bytes.size(), &m, pick & 4 ? 65001 : 1252);
        break;
    }
    default: {
        std::string text;
        ReadEntryIdString(pick % 4 == 2, &text, bytes.data(), bytes.size());
        break;
    }
    }
    return 0;
}
