// The message record's plain fields by their names, so that a JSON record
// of the test system can set any of them.
#pragma once

#include "mdat.h"

#include <cstddef>
#include <span>
#include <string_view>

enum class FieldKind { Text, Int, Short, Date };

struct RecordField {
    const char* name;
    size_t offset;
    size_t width;  // bytes of a Text field, 0 for the others
    FieldKind kind;
};

// The field of this name (exact spelling), or null.
const RecordField* FindRecordField(std::string_view name);

// Every field that can be set by name, in the record's order.
std::span<const RecordField> RecordFields();

inline void* FieldIn(mdat& record, const RecordField& field) {
    return reinterpret_cast<char*>(&record) + field.offset;
}

inline const void* FieldIn(const mdat& record, const RecordField& field) {
    return reinterpret_cast<const char*>(&record) + field.offset;
}
