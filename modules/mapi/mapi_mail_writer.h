// The mail message writer: one mail record as a new message of the target
// folder, with its properties, body, recipients and attachments.
#pragma once

#include "mapi/mapi.h"
#include "mdat.h"

#include <string>

// What became of one message.
enum class WalkResult { Saved, Failed, StoreFull };

// One message being written. The record is only read, except that /D120
// stores the new message's entry id in its UNID.
struct MessageWrite {
    mdat* record = nullptr;
    const char* workDir = "";
    const char* writeContext = "";
    bool embedded = false;      // a nested record inside an attachment
    bool stickyNote = false;    // the target folder is the notes folder
    std::string smimeFile;      // /SMIME: the encrypted copy of the message
    std::string signedEntityFile;  // a clear-signed message's entity as it came
    std::string opaqueSmimeType;   // an encrypted or opaque-signed message's smime-type
    std::string itemKey;        // velcore's identity of the item, stamped on the message
};

// Writes the record as a new message of Folder. With /SMIME the message is
// first rendered and encrypted; an item that cannot be encrypted is not
// written. A nonempty ItemKey is stamped on the message.
WalkResult WriteExchMsg(mdat* Record, const char* WriteContext, const char* WorkDir,
                        mapi::IMAPIFolder* Folder, bool StickyNote, const std::string& ItemKey = {});

// Fills Message (a new message, or the embedded message of an attachment)
// from the record and saves it; takes Message over and releases it.
WalkResult Walk_MSG(MessageWrite& Write, mapi::IMessage* Message);

// The body of the message from the record's text and HTML parts; Html is set
// when the body is HTML, Charset filled from an HTML part when still empty.
// Parts the body leaves out (a text part beside an HTML body under /D28, a
// body past the size budget) become attachments in Parts.
struct PartView;
std::string BuildBody(const mdat* Record, const char* WorkDir, std::vector<PartView>& Parts,
                      bool& Html, std::string& Charset);

// The subject without its reply and forward prefixes.
std::string ConversationTopic(const std::string& Subject);

// The archive properties of a record's ArchiveProps text.
void SetArchiveProps(const std::string& ArchiveText, mapi::IMessage* Message);

// Copies the message of a .msg file into Message. 1 imported, 0 not a .msg
// file (nothing changed).
int ImportMsgFile(mapi::IMessage* Message, const std::string& Path);

// The code page of a charset name as the message's PR_INTERNET_CPID; 1252
// for names not listed.
int InternetCodePage(const std::string& Charset);
