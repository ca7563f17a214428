// The console's view of velcore: one pointer per entry point it calls, bound
// by name when velcore is loaded. Logic that calls velcore takes this, so
// tests can hand it recorders in place of the library.
#pragma once

#include "velcore_console.h"

struct VelcoreApi {
    decltype(&com_HtmlHelp) HtmlHelp;
    decltype(&com_GetTrueFolder) GetTrueFolder;
    decltype(&com_Initialize) Initialize;
    decltype(&com_LoadLibraries) LoadLibraries;
    decltype(&com_Logon) Logon;
    decltype(&com_Terminate) Terminate;
    decltype(&com_Logoff) Logoff;
    decltype(&com_GetFolderNames) GetFolderNames;
    decltype(&com_ConvertFolder) ConvertFolder;
    decltype(&com_InitRead) InitRead;
    decltype(&com_CloseRead) CloseRead;
    decltype(&com_InitWrite) InitWrite;
    decltype(&com_CloseWrite) CloseWrite;
    decltype(&com_DisplayLog) DisplayLog;
    decltype(&com_ExpandEnv) ExpandEnv;
    decltype(&com_Reconfigure) Reconfigure;
    decltype(&com_Logit) Logit;
    decltype(&com_GetLogonParameters) GetLogonParameters;
    decltype(&Check_Notes_Version) CheckNotesVersion;
    decltype(&com_SetRegValue) SetRegValue;
    decltype(&com_GetRegValue) GetRegValue;
    decltype(&com_UpdateParams) UpdateParams;
    decltype(&com_UploadFTP) UploadFTP;
    decltype(&com_EmailLogFiles) EmailLogFiles;
    decltype(&strstri) Strstri;
    decltype(&com_Remove_Quotes) RemoveQuotes;
    decltype(&com_SetQuestionAsker) SetQuestionAsker;
    decltype(&com_SystemModule) SystemModule;
};
