// Failure branches of the GroupWise stand-in, switched on by tests or, for
// whole runs, by VELMORA_GW_FAULTS, a comma-separated list of name=value:
//   password=1         Login and MultiLogin refuse every password
//   multilogin=1       MultiLogin answers DISP_E_EXCEPTION
//   proxy=1            Proxy is refused
//   account=N          the next N QueryInterface calls on a mailbox account fail
//   archive=N          the next N GetArchiveAccount calls find no archive
//   archiveaccount=N   the next N QueryInterface calls on an archive account fail
//   rootfolder=N       the next N RootFolder reads fail
//   apimajor=V         the API reports major version V
//   item=N             the N-th Item call from now (any collection) fails
//   qi.<kind>=N        the next N QueryInterface calls on objects of that kind
//                      fail (kinds: folder, folders, messages, message,
//                      appointment, task, note, formattedtext, recipients,
//                      recipient, attachments, attachment, address, query,
//                      trash, trashentries, trashentry, addressbooks,
//                      addressbook, entries, entry, fields, field,
//                      fielddefinitions, fielddefinition, groupmembers,
//                      libraries, library, documents, iterator, document,
//                      versions, version, messagelist, session)
//   attachsave=N       the next N attachment Saves fail
//   attachfault=N      the N-th attachment handed out from now raises a client
//                      fault on every member
//   add.folder=N, add.message=N, add.entry=N, add.member=N
//                      the next N Adds of that collection fail
//   add.field.<name>=N the next N Adds of the field of that name fail
//   allfolders=N       the next N AllFolders lookups by FolderID find nothing
//   countextra=N       message counts report N items more than there are
//   killafterwrite=N   the process is killed right after the N-th SourceKey
//                      is stored, on an item or an address-book entry (a
//                      writer's last step of an item)
//   killafteradd=N     the process is killed right after the N-th message or
//                      address-book entry is added (a writer's first step of
//                      an item, before its content)
#pragma once

#include <map>
#include <string>

namespace gw {

struct FaultKnobs {
    bool refusePassword = false;
    bool multiLoginFails = false;
    bool refuseProxy = false;
    int failAccount = 0;
    int failArchive = 0;
    int failArchiveAccount = 0;
    int failRootFolder = 0;
    int apiMajor = 0;  // 0: the normal version
    int failItemAt = 0;
    std::map<std::string, int> failQueryInterface;
    int failAttachmentSave = 0;
    int attachmentFaultAt = 0;
    int failFolderAdd = 0;
    int failMessageAdd = 0;
    int failEntryAdd = 0;
    int failMemberAdd = 0;
    std::map<std::string, int> failFieldAdd;
    int allFoldersMissing = 0;
    int extraCount = 0;
    int killAfterKeyPut = 0;
    int killAfterAdd = 0;
};

// The process-wide knobs; read from the environment on first use.
FaultKnobs& Faults();

// Clears every knob.
void ResetFaults();

}  // namespace gw
