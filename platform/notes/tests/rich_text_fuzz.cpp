// The record walker and the field reader on arbitrary bytes: every record
// handed out lies inside the value, starts at an even offset and is at least
// its header long; the field reader never reads past a record.
#include <cstdint>
#include <cstdlib>

#include "notes/notes_cd_layout.h"
#include "notes/notes_rich_text.h"

using namespace notes;

namespace {

struct Bounds {
    const char* begin;
    size_t size;
};

STATUS Check(const char* record, WORD type, DWORD length, void* context) {
    const auto* b = static_cast<const Bounds*>(context);
    size_t offset = static_cast<size_t>(record - b->begin);
    if (offset % 2 != 0 || length < 2 || length > b->size - offset) std::abort();
    CDFIELDS fields;
    if (StoredRecordRead(record, length, type, &fields) == NOERROR &&
        fields.Variable + fields.VariableLength > record + length)
        std::abort();
    return NOERROR;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bounds bounds{reinterpret_cast<const char*>(data), size};
    RichTextEnumerate(data, static_cast<DWORD>(size), Check, &bounds);
    return 0;
}
