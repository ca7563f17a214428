// Loading velcore into the console and binding the entry points the console
// calls, by name and in a fixed order: the position of a name that cannot be
// bound is what the user is told.
#pragma once

#include "velcore_api.h"

#include <array>
#include <string>
#include <string_view>

// The names in binding order; a failure reports the position counted from 1.
inline constexpr std::array<std::string_view, 28> kVelcoreEntryNames = {
    "com_HtmlHelp",       "com_GetTrueFolder",      "com_Initialize",      "com_LoadLibraries",
    "com_Logon",          "com_Terminate",          "com_Logoff",          "com_GetFolderNames",
    "com_ConvertFolder",  "com_InitRead",           "com_CloseRead",       "com_InitWrite",
    "com_CloseWrite",     "com_DisplayLog",         "com_ExpandEnv",       "com_Reconfigure",
    "com_Logit",          "com_GetLogonParameters", "Check_Notes_Version", "com_SetRegValue",
    "com_GetRegValue",    "com_UpdateParams",       "com_UploadFTP",       "com_EmailLogFiles",
    "strstri",            "com_Remove_Quotes",      "com_SetQuestionAsker", "com_SystemModule"};

// The library's file in the program directory.
inline constexpr std::string_view kVelcoreLibrary = "libvelcore.so";

class VelcoreBinding {
public:
    // Loads the library at path and binds every name. On failure the library
    // is let go and message() holds the one text to show the user.
    explicit VelcoreBinding(const std::string& path);
    ~VelcoreBinding();
    VelcoreBinding(const VelcoreBinding&) = delete;
    VelcoreBinding& operator=(const VelcoreBinding&) = delete;

    bool ok() const { return handle_ != nullptr; }
    const std::string& message() const { return message_; }
    const VelcoreApi& api() const { return api_; }

private:
    void* handle_ = nullptr;
    VelcoreApi api_{};
    std::string message_;
};
