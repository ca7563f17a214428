// Any bytes as a laid-out contact answer, and as a list's member stream: the
// readers must neither crash nor read out of bounds.
#include "contact_reader.h"

#include "velcore.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    mdat record{};
    ParseContactItem(answer.c_str(), &record, "/tmp/");
    com_Deallocate_All(&record, "/tmp/");
    mdat list{};
    ParseTnefMembers(data, size, &list);
    com_Deallocate_All(&list, "/tmp/");
    return 0;
}
