// The folders the mail writer writes into: the root folder of the written
// mail and, below it, the folder path of each source folder, found again
// whatever the case of its names or created.
#pragma once

#include "gw_com.h"

#include <string>

// CreateGWFolder's answers.
enum : int {
    GWFOLDER_OK = 0,
    GWFOLDER_NO_FOLDERS = 3,   // the parent's folders cannot be read
    GWFOLDER_NO_QUERY = 4,     // the folder collection cannot be queried
    GWFOLDER_NOT_MADE = 5,     // the folder cannot be created
};

// A subfolder of Parent named Name (any case) becomes the session's target
// folder: 1; else 0.
int find_existing_folder(const std::string& Name, gw::IGWFolder* Parent);

// Makes the session's target root folder: "root" (any case) is the
// account's root folder; another name a folder of the cabinet (found or
// created), or under /D49 the cabinet itself. 0 or 1 when made; 2 and 3
// when the cabinet or its folders cannot be read; 1 too when there is no
// cabinet (no root then).
int CreateRootFolder(const std::string& RootName);

// Finds or creates each level of Path (levels joined by '^'; one level
// under /NOSUBFOLDERS) under Parent, each through the job's folder map;
// the last level is returned in Folder and becomes the target folder.
int CreateGWFolder(const std::string& Path, gw::IGWFolder* Parent, Ref<gw::IGWFolder>* Folder);
