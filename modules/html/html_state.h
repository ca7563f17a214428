// velhtml's settings and state, from Logon to the unloading of the module.
#pragma once

#include "html_attachment_list.h"
#include "html_folder_file.h"
#include "html_unique_names.h"
#include "held_lock.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unordered_set>

struct HtmlSettings {
    bool singleHtml = false;      // /SINGLEHTML: one file per message
    bool tableIndex = false;      // /D6: page indexes as tables
    bool folderLevels = false;    // /D83: one directory per folder level
    bool filesBeside = false;     // /D109: attachments in "<message>_files"
    bool keepFolderCopy = false;  // /HTMLDEBUG
    int pageSize = 1000;          // /D78
    std::string attachDirSwitch;  // /ATTACHDIR
    std::string namePrefix;       // /SINGLEHTML value or Misc
    int prefixCounter = 0;
};

struct HtmlState {
    HtmlSettings settings;
    std::string outputDir;  // ends in '/'
    sys::HeldLock outputLock;  // on outputDir while this job writes there: one job at a time
    std::string attachDir;  // ends in '/'
    std::string linkBase;   // put before an attachment's file name in its link
    UniqueNames fileNames;  // of the directories messages and attachments go into, for the run
    std::string groupName;
    int nameSeed = 0;       // hhmmss of the UTC time at Logon
    int daylightShift = 0;  // minutes

    // Standard mode: the running folder file of the open target folder.
    FolderFile folder;
    std::string folderFile;
    AttachmentList attachmentList;     // lines of the taken messages' attachments
    std::string folderBase;            // page files are <base><n>.htm
    std::string folderTitle;           // the folder's name as the pages show it
    std::set<std::string> takenBases;  // folder bases this session has used

    // One-file-per-message mode.
    std::string messageDir;  // ends in '/'
    // The items the message files of a directory hold, by directory, read
    // once a run first writes there.
    std::map<std::string, std::unordered_set<std::string>> messageFileItems;

    std::string workDir;  // WorkDir of the last WriteMsg

    std::string addressFile;
    std::FILE* addressOut = nullptr;
};

HtmlState& Html();

// Sets the name prefix and counter from a text such as "ARC100": the prefix
// is the text before its first digit, the counter the number from there on.
void SetNamePrefix(HtmlSettings& s, const std::string& value);
// Reads the module's switches from the job's switch string.
void ParseHtmlSwitches(HtmlSettings& s);
