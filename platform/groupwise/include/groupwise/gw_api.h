// The GroupWise Object API stand-in: the objects and members our module
// calls, over a post-office directory on disk (gw_postoffice.h).
//
// Every object is an automation object (com::IDispatch): ask it for the
// interface below before use; each pointer handed out carries one reference
// and each BSTR is the caller's to free. Members answer S_OK on success and
// an error code otherwise, never undefined behaviour: an index out of range
// answers DISP_E_BADINDEX, an argument of the wrong VARIANT kind
// DISP_E_TYPEMISMATCH, and a member that the object lacks (a message without
// a sender, the members of an entry that is no group, a field the entry does
// not hold) DISP_E_MEMBERNOTFOUND with a null result.
//
// Collections count from 1; Item takes a 16- or 32-bit integer VARIANT
// (AllFolders also a FolderID text, Fields also a field name) and answers in
// constant time. Dates are automation dates in local time. Flags are
// VARIANT_BOOL.
#pragma once

#include "com/com_date.h"
#include "com/com_dispatch.h"
#include "com/com_variant.h"

namespace gw {

using com::BSTR;
using com::DATE;
using com::HRESULT;
using com::IDispatch;
using com::IID;
using com::LONG;
using com::SHORT;
using com::VARIANT;
using com::VARIANT_BOOL;

// The GroupWise session class.
inline constexpr com::CLSID CLSID_GroupWiseSession = {
    0x761C9540, 0xBAFD, 0x11CE, {0xB6, 0xF9, 0x00, 0x60, 0x8C, 0x84, 0xE1, 0xC4}};

// Our interface ids: one family, numbered by the last byte.
#define VELMORA_GW_IID(n) {0x5E1A6D00, 0x7A3B, 0x4C21, {0x9F, 0x10, 0x6B, 0x2D, 0x44, 0x0C, 0x00, n}}
inline constexpr IID IID_IGWSession = VELMORA_GW_IID(0x01);       // single-login session
inline constexpr IID IID_IGWMultiSession = VELMORA_GW_IID(0x02);  // multi-login session
inline constexpr IID IID_IGWAccount = VELMORA_GW_IID(0x03);
inline constexpr IID IID_IGWFolder = VELMORA_GW_IID(0x04);
inline constexpr IID IID_IGWFolders = VELMORA_GW_IID(0x05);
inline constexpr IID IID_DIGWMessages = VELMORA_GW_IID(0x06);
inline constexpr IID IID_IGWMessages = VELMORA_GW_IID(0x07);
inline constexpr IID IID_IGWMessageList = VELMORA_GW_IID(0x08);
inline constexpr IID IID_IGWMessage = VELMORA_GW_IID(0x09);
inline constexpr IID IID_IGWAppointment = VELMORA_GW_IID(0x0A);
inline constexpr IID IID_IGWTask = VELMORA_GW_IID(0x0B);
inline constexpr IID IID_IGWNote = VELMORA_GW_IID(0x0C);
inline constexpr IID IID_IGWFormattedText = VELMORA_GW_IID(0x0D);
inline constexpr IID IID_IGWRecipients = VELMORA_GW_IID(0x0E);
inline constexpr IID IID_DIGWRecipient = VELMORA_GW_IID(0x0F);
inline constexpr IID IID_DIGWAttachments = VELMORA_GW_IID(0x10);
inline constexpr IID IID_IGWAttachment = VELMORA_GW_IID(0x11);
inline constexpr IID IID_IGWAddress = VELMORA_GW_IID(0x12);
inline constexpr IID IID_IGWQuery = VELMORA_GW_IID(0x13);
inline constexpr IID IID_IGWTrash = VELMORA_GW_IID(0x14);
inline constexpr IID IID_IGWTrashEntries = VELMORA_GW_IID(0x15);
inline constexpr IID IID_IGWTrashEntry = VELMORA_GW_IID(0x16);
inline constexpr IID IID_IGWAddressBooks = VELMORA_GW_IID(0x17);
inline constexpr IID IID_IGWCAddressBook = VELMORA_GW_IID(0x18);
inline constexpr IID IID_IGWAddressBookEntries = VELMORA_GW_IID(0x19);
inline constexpr IID IID_IGWAddressBookEntry = VELMORA_GW_IID(0x1A);
inline constexpr IID IID_IGWFields = VELMORA_GW_IID(0x1B);
inline constexpr IID IID_IGWField = VELMORA_GW_IID(0x1C);
inline constexpr IID IID_IGWFieldDefinitions = VELMORA_GW_IID(0x1D);
inline constexpr IID IID_IGWFieldDefinition = VELMORA_GW_IID(0x1E);
inline constexpr IID IID_IGWGroupMembers = VELMORA_GW_IID(0x1F);
inline constexpr IID IID_IGWDocumentLibraries = VELMORA_GW_IID(0x20);
inline constexpr IID IID_IGWDocumentLibrary = VELMORA_GW_IID(0x21);
inline constexpr IID IID_IGWDocuments = VELMORA_GW_IID(0x22);
inline constexpr IID IID_IGWDocumentIterator = VELMORA_GW_IID(0x23);
inline constexpr IID IID_IGWDocument = VELMORA_GW_IID(0x24);
inline constexpr IID IID_IGWDocumentVersions = VELMORA_GW_IID(0x25);
inline constexpr IID IID_IGWDocumentVersion = VELMORA_GW_IID(0x26);
#undef VELMORA_GW_IID

// Error codes of our own.
inline constexpr HRESULT GW_E_LOGIN_REFUSED = com::MakeCode(0x8004D101);  // unknown user or wrong password
inline constexpr HRESULT GW_E_PROXY_REFUSED = com::MakeCode(0x8004D102);  // no proxy grant
inline constexpr HRESULT GW_E_NOT_FOUND = com::MakeCode(0x8004D103);      // archive, folder id, query text
inline constexpr HRESULT GW_E_STORE = com::MakeCode(0x8004D104);          // the store file failed
inline constexpr HRESULT GW_E_NOT_LOGGED_IN = com::MakeCode(0x8004D105);
// A fault inside the client while an attachment is read (on Windows a
// structured exception); the attachment's members answer it.
inline constexpr HRESULT GW_E_CLIENT_FAULT = com::MakeCode(0xC0000005);

// Box types, folder types, object and target types the module relies on.
inline constexpr LONG egwOutgoing = 2;  // BoxType of a sent item
inline constexpr LONG egwEmbeddedMessage = 2;  // attachment ObjType
inline constexpr LONG egwFolderMailbox = 1, egwFolderQuery = 3, egwFolderCalendar = 6, egwFolderSentItems = 12;
inline constexpr LONG egwEntryUser = 1, egwEntryResource = 3, egwEntryGroup = 4;

// A collection: Count and Item.
class IGWCollection : public IDispatch {
public:
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT Item(VARIANT index, IDispatch** item) = 0;
};

class IGWSession : public IDispatch {
public:
    virtual HRESULT get_APIVersion(LONG* major, LONG* minor) = 0;
    // user and password: texts, or both empty for the user the client logs
    // on with ("default" of the post office). commandLine: text or empty;
    // promptMode: 16-bit integer; reserved: empty.
    virtual HRESULT Login(VARIANT user, VARIANT commandLine, VARIANT password, VARIANT promptMode,
                          VARIANT reserved, IDispatch** account) = 0;
    // As Login; answers DISP_E_EXCEPTION when it cannot serve.
    virtual HRESULT MultiLogin(VARIANT user, VARIANT commandLine, VARIANT password, VARIANT promptMode,
                               VARIANT reserved, IDispatch** account) = 0;
    // The owner's account, when the owner granted the logged-on user.
    virtual HRESULT Proxy(VARIANT owner, IDispatch** account) = 0;
};

class IGWAccount : public IDispatch {
public:
    virtual HRESULT get_Owner(IDispatch** address) = 0;
    virtual HRESULT get_RootFolder(IDispatch** folder) = 0;
    virtual HRESULT get_Cabinet(IDispatch** folder) = 0;
    virtual HRESULT get_MailBox(IDispatch** folder) = 0;
    // Every folder of the account; Item takes a FolderID text.
    virtual HRESULT get_AllFolders(IDispatch** folders) = 0;
    virtual HRESULT get_Trash(IDispatch** trash) = 0;
    virtual HRESULT get_DefaultPathToArchive(BSTR* path) = 0;
    // The directory of the post office the account lives in.
    virtual HRESULT get_PathToHost(BSTR* path) = 0;
    // The archive account at a path (text VARIANT); GW_E_NOT_FOUND when no
    // archive lies there.
    virtual HRESULT GetArchiveAccount(VARIANT path, IDispatch** account) = 0;
    virtual HRESULT CreateQuery(IDispatch** query) = 0;
    virtual HRESULT get_AddressBooks(IDispatch** books) = 0;
    virtual HRESULT get_DocumentLibraries(IDispatch** libraries) = 0;
};

class IGWFolder : public IDispatch {
public:
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Shared(LONG* shared) = 0;  // 0 not shared, 1 shared by the owner, 2 shared with the owner
    virtual HRESULT get_FolderType(LONG* type) = 0;
    virtual HRESULT get_FolderID(BSTR* id) = 0;
    virtual HRESULT get_Folders(IDispatch** folders) = 0;
    virtual HRESULT get_Messages(IDispatch** messages) = 0;
    // The items the seed lists for this exact expression, as a message list.
    virtual HRESULT FindMessages(VARIANT expression, IDispatch** list) = 0;
    virtual HRESULT get_Description(BSTR* text) = 0;
    virtual HRESULT put_Description(BSTR text) = 0;
};

class IGWFolders : public IGWCollection {
public:
    // name: text; reserved: empty. A new subfolder, stored at once.
    virtual HRESULT Add(VARIANT name, VARIANT reserved, IDispatch** folder) = 0;
};

// The messages of a folder, as DIGWMessages and as IGWMessages.
class IGWMessages : public IGWCollection {
public:
    // className: text ("GW.MESSAGE.MAIL", ".APPOINTMENT", ".TASK", ".NOTE");
    // boxType: 32-bit integer; sourceKey: empty, or the text the new item's
    // SourceKey holds from the start (one step with the add, so no crash
    // leaves an item without it). Stored at once.
    virtual HRESULT Add(VARIANT className, VARIANT boxType, VARIANT sourceKey, IDispatch** message) = 0;
};

// A query result or FindMessages answer.
class IGWMessageList : public IGWCollection {};

class IGWMessage : public IDispatch {
public:
    virtual HRESULT get_ClassName(BSTR* name) = 0;
    virtual HRESULT get_BoxType(LONG* type) = 0;
    virtual HRESULT get_Subject(IDispatch** formattedText) = 0;
    virtual HRESULT get_BodyText(IDispatch** formattedText) = 0;
    virtual HRESULT get_FromText(BSTR* text) = 0;
    virtual HRESULT put_FromText(BSTR text) = 0;
    virtual HRESULT get_Sender(IDispatch** address) = 0;
    virtual HRESULT get_Recipients(IDispatch** recipients) = 0;
    // The recipients with groups expanded (our store holds them expanded).
    virtual HRESULT get_ExpandedRecipients(IDispatch** recipients) = 0;
    // The message's date; its creation date is the second date property.
    virtual HRESULT get_DeliveredDate(DATE* date) = 0;
    virtual HRESULT get_CreationDate(DATE* date) = 0;
    virtual HRESULT get_Priority(LONG* priority) = 0;  // 1 low, 2 normal, 3 high
    virtual HRESULT put_Priority(LONG priority) = 0;   // 1 to 3, else E_INVALIDARG
    virtual HRESULT get_Private(VARIANT_BOOL* flag) = 0;
    virtual HRESULT get_Read(VARIANT_BOOL* flag) = 0;
    virtual HRESULT put_Read(VARIANT_BOOL flag) = 0;
    virtual HRESULT get_MessageID(BSTR* id) = 0;
    virtual HRESULT put_MessageID(BSTR id) = 0;  // the internet Message-ID, stored at once
    virtual HRESULT get_ViewName(BSTR* name) = 0;
    virtual HRESULT get_Attachments(IDispatch** attachments) = 0;
    virtual HRESULT Delete() = 0;
    // A text of the caller's own kept with the item, empty until put; our
    // writers keep there the key of the source item they wrote it from.
    virtual HRESULT get_SourceKey(BSTR* key) = 0;
    virtual HRESULT put_SourceKey(BSTR key) = 0;  // stored at once
};

class IGWAppointment : public IGWMessage {
public:
    virtual HRESULT get_Place(BSTR* place) = 0;
    virtual HRESULT put_Place(BSTR place) = 0;
    virtual HRESULT get_StartDate(DATE* date) = 0;
    virtual HRESULT put_StartDate(DATE date) = 0;
    virtual HRESULT get_EndDate(DATE* date) = 0;
    virtual HRESULT put_EndDate(DATE date) = 0;
    virtual HRESULT get_AlarmDate(DATE* date) = 0;
    virtual HRESULT put_AlarmDate(DATE date) = 0;
};

class IGWTask : public IGWMessage {
public:
    virtual HRESULT get_StartDate(DATE* assigned) = 0;
    virtual HRESULT put_StartDate(DATE assigned) = 0;
    virtual HRESULT get_DueDate(DATE* due) = 0;
    virtual HRESULT put_DueDate(DATE due) = 0;
    virtual HRESULT get_Completed(VARIANT_BOOL* flag) = 0;
    virtual HRESULT put_Completed(VARIANT_BOOL flag) = 0;
    virtual HRESULT get_TaskPriority(BSTR* letter) = 0;  // the priority letter text
    virtual HRESULT get_TaskPriorityNumber(LONG* number) = 0;
    virtual HRESULT put_TaskPriorityNumber(LONG number) = 0;
};

class IGWNote : public IGWMessage {
public:
    virtual HRESULT get_NoteDate(DATE* date) = 0;
    virtual HRESULT get_NoteFlag(SHORT* flag) = 0;
};

class IGWFormattedText : public IDispatch {
public:
    virtual HRESULT get_PlainText(BSTR* text) = 0;
    virtual HRESULT put_PlainText(BSTR text) = 0;  // stored at once
};

class IGWRecipients : public IGWCollection {
public:
    // address: text ("Name" or "Name <address>"); targetType: 32-bit integer.
    virtual HRESULT Add(VARIANT address, VARIANT targetType, IDispatch** recipient) = 0;
};

class DIGWRecipient : public IDispatch {
public:
    virtual HRESULT get_DisplayName(BSTR* name) = 0;
    virtual HRESULT get_EMailAddress(BSTR* address) = 0;
    virtual HRESULT get_TargetType(LONG* type) = 0;  // 0 To, 1 Cc, 2 Bc
};

class DIGWAttachments : public IGWCollection {
public:
    // path: text naming the file whose bytes are taken at once; reserved:
    // null or empty; displayName: text.
    virtual HRESULT Add(VARIANT path, VARIANT reserved, VARIANT displayName, IDispatch** attachment) = 0;
};

class IGWAttachment : public IDispatch {
public:
    virtual HRESULT get_DisplayName(BSTR* name) = 0;
    virtual HRESULT get_ObjType(LONG* type) = 0;  // 2: an embedded message
    virtual HRESULT get_FileName(BSTR* name) = 0;
    // Writes the attachment's bytes to the file at path (UTF-16).
    virtual HRESULT Save(BSTR path) = 0;
    virtual HRESULT get_Message(IDispatch** message) = 0;  // embedded messages only
};

class IGWAddress : public IDispatch {
public:
    virtual HRESULT get_DisplayName(BSTR* name) = 0;
    virtual HRESULT get_EMailAddress(BSTR* address) = 0;
};

class IGWQuery : public IDispatch {
public:
    virtual HRESULT get_Expression(BSTR* text) = 0;
    virtual HRESULT put_Expression(BSTR text) = 0;
    // "(SENT)" finds the items of box type 2, "(TASK)" the tasks; another
    // expression finds what the seed lists for it, else GW_E_NOT_FOUND.
    virtual HRESULT Start() = 0;
    virtual HRESULT get_Completed(VARIANT_BOOL* done) = 0;
    virtual HRESULT Refresh() = 0;
    virtual HRESULT get_QueryMessages(IDispatch** list) = 0;
};

class IGWTrash : public IDispatch {
public:
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT Refresh() = 0;
    virtual HRESULT get_TrashEntries(IDispatch** entries) = 0;
};

class IGWTrashEntries : public IGWCollection {};

class IGWTrashEntry : public IDispatch {
public:
    virtual HRESULT get_Message(IDispatch** message) = 0;
};

class IGWAddressBooks : public IGWCollection {};

class IGWCAddressBook : public IDispatch {
public:
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_AddressBookType(LONG* type) = 0;
    virtual HRESULT get_AddressBookSubType(LONG* subtype) = 0;
    virtual HRESULT get_AddressBookEntries(IDispatch** entries) = 0;
    virtual HRESULT get_FieldDefinitions(IDispatch** definitions) = 0;
};

class IGWAddressBookEntries : public IGWCollection {
public:
    // displayName, address, addressType: texts or empty; kind: 32-bit
    // integer (1 person, 4 group); sourceKey: empty, or the text the new
    // entry's SourceKey holds from the start, as IGWMessages::Add.
    virtual HRESULT Add(VARIANT displayName, VARIANT address, VARIANT addressType, VARIANT kind, VARIANT sourceKey,
                        IDispatch** entry) = 0;
};

class IGWAddressBookEntry : public IDispatch {
public:
    virtual HRESULT get_DisplayName(BSTR* name) = 0;
    virtual HRESULT get_EMailAddress(BSTR* address) = 0;
    virtual HRESULT get_EntryType(LONG* type) = 0;  // 1 user, 3 resource, 4 group
    virtual HRESULT get_Fields(IDispatch** fields) = 0;
    virtual HRESULT get_GroupMembers(IDispatch** members) = 0;  // groups only
    // Removes the entry with its fields, its members and its place in groups.
    virtual HRESULT Delete() = 0;
    // As IGWMessage's: a text of the caller's own kept with the entry.
    virtual HRESULT get_SourceKey(BSTR* key) = 0;
    virtual HRESULT put_SourceKey(BSTR key) = 0;  // stored at once
};

class IGWFields : public IDispatch {
public:
    virtual HRESULT get_Count(LONG* count) = 0;
    // index: a number, or a field name with type a 32-bit integer.
    virtual HRESULT Item(VARIANT index, VARIANT type, IDispatch** field) = 0;
    // name: text; type: 32-bit integer (1 text); value: text. Fails for a
    // name the book's field definitions do not know.
    virtual HRESULT Add(VARIANT name, VARIANT type, VARIANT value, IDispatch** field) = 0;
};

class IGWField : public IDispatch {
public:
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Value(VARIANT* value) = 0;  // a text
};

class IGWFieldDefinitions : public IGWCollection {};

class IGWFieldDefinition : public IDispatch {
public:
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_FieldType(LONG* type) = 0;
};

class IGWGroupMembers : public IGWCollection {
public:
    // member: a dispatch VARIANT of an entry of the same book; reserved: empty.
    virtual HRESULT Add(VARIANT member, VARIANT reserved) = 0;
};

class IGWDocumentLibraries : public IGWCollection {};

class IGWDocumentLibrary : public IDispatch {
public:
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_Documents(IDispatch** documents) = 0;
};

class IGWDocuments : public IDispatch {
public:
    virtual HRESULT get_Count(LONG* count) = 0;
    virtual HRESULT CreateDocumentIterator(IDispatch** iterator) = 0;
};

class IGWDocumentIterator : public IDispatch {
public:
    virtual HRESULT Rewind() = 0;
    // The next document; at the end S_FALSE with a null document.
    virtual HRESULT Next(IDispatch** document) = 0;
};

class IGWDocument : public IDispatch {
public:
    virtual HRESULT get_Subject(BSTR* subject) = 0;
    virtual HRESULT get_CreationDate(DATE* date) = 0;
    virtual HRESULT get_Author(IDispatch** address) = 0;
    virtual HRESULT get_DocumentVersions(IDispatch** versions) = 0;
};

// Item takes the version number (1 to Count).
class IGWDocumentVersions : public IGWCollection {};

class IGWDocumentVersion : public IDispatch {
public:
    virtual HRESULT get_VersionNumber(LONG* number) = 0;
    virtual HRESULT get_OriginalFileType(BSTR* type) = 0;
    virtual HRESULT get_VersionDescription(BSTR* text) = 0;
    // Writes the version's file to a path (text VARIANT).
    virtual HRESULT CopyOut(VARIANT path) = 0;
};

// Creates the session object: CLSID_GroupWiseSession with IID_IGWSession or
// IID_IGWMultiSession. CO_E_NOTINITIALIZED on a thread that has not started
// COM; REGDB_E_CLASSNOTREG for another class or when no post office is set.
HRESULT CoCreateInstance(const com::CLSID& clsid, void* outer, unsigned long context, const IID& iid, void** out);

}  // namespace gw
