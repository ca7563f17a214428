// Makes the Notes program directory reachable for the Notes module's user
// list: the directory the registry store names for the installed Notes is
// added to the process's PATH.
#pragma once

#include <functional>
#include <string>

// Reads value "Path" of a key under HKEY_LOCAL_MACHINE; false when the key
// or value is missing.
using NotesPathReader = std::function<bool(const std::string& key, std::string& value)>;

// The Notes program directory: "Path" of SOFTWARE\Lotus\Notes\8.0, else 7.0,
// else 6.0; then 5.0, else 4.0, whose value, when found, is taken instead.
// Empty when none is set.
std::string NotesProgramDirectory(const NotesPathReader& read);

// PATH with the directory added after a ':' unless PATH already holds its
// text (case matters). An empty PATH becomes the directory alone: an empty
// entry would name the working directory.
std::string PathWithDirectory(const std::string& path, const std::string& directory);

// Adds the Notes program directory to this process's PATH; only the first
// call of a run does anything.
void AddNotesToPath(const NotesPathReader& read);
