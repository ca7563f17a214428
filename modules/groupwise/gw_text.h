// Texts in velgroupwise: the line reads of its small text files (the
// field-name file, the trusted-application key file, the name list), the
// byte limits of the texts it stores, and the small edits it makes.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// The bytes of a name or title a calendar entry, task or document takes, and
// of a sender's address.
inline constexpr size_t kItemTextMax = 507;
inline constexpr size_t kSenderEmailMax = 250;
// The notes of a calendar entry or task, and the name of its attached file.
inline constexpr size_t kNotesMax = 32763;
inline constexpr size_t kFileNameMax = 127;

// The next line of File without its CR and LF, or nothing at the end of the
// file. A line longer than MaxBytes keeps its first MaxBytes bytes (cut on a
// UTF-8 character boundary); the rest of it is passed over.
std::optional<std::string> ReadTextLine(std::FILE* File, size_t MaxBytes);

// At most MaxBytes bytes of Text, ending on a UTF-8 character boundary.
std::string_view CutUtf8(std::string_view Text, size_t MaxBytes);

// Copies at most Cap - 1 bytes of Text (cut on a character boundary) into
// Out and terminates it.
void PutUtf8(char* Out, size_t Cap, std::string_view Text);

// Text without one pair of enclosing double quotes.
std::string Unquoted(const std::string& Text);

// Text with every From written as To.
std::string Replaced(std::string Text, char From, char To);
