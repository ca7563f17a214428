// Fixed-width text fields, read within their width whether or not they hold
// a terminator.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

inline std::string FieldText(const char* field, size_t width) {
    return std::string(field, strnlen(field, width));
}

template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}
