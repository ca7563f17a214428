// Any bytes as a laid-out task answer: the task reader must neither crash nor
// read out of bounds, and keeps its fields within their limits.
#include "task_reader.h"

#include "velcore.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    mdat record{};
    ParseTaskItem(answer.c_str(), &record, "/tmp/");
    if (record.percent < 0 || record.percent > 100 || record.TaskStatus < 0 || record.TaskStatus > 5)
        __builtin_trap();
    com_Deallocate_All(&record, "/tmp/");
    return 0;
}
