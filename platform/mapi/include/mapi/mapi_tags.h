// Property types, tags and the flags of the MAPI stand-in's calls, with the
// published values ([MS-OXCDATA], [MS-OXPROPS]).
#pragma once

#include "mapi_types.h"

namespace mapi {

// Property types: the low 16 bits of a tag.
inline constexpr ULONG PT_UNSPECIFIED = 0x0000;
// PT_NULL and PT_OBJECT carry no data of their own in the value union; they share the LONG member
// x.
inline constexpr ULONG PT_NULL = 0x0001;
inline constexpr ULONG PT_SHORT = 0x0002;
inline constexpr ULONG PT_LONG = 0x0003;
inline constexpr ULONG PT_FLOAT = 0x0004;
inline constexpr ULONG PT_DOUBLE = 0x0005;
inline constexpr ULONG PT_CURRENCY = 0x0006;
inline constexpr ULONG PT_APPTIME = 0x0007;
// A PT_ERROR value keeps the property id and puts an HRESULT in Value.err:
// CHANGE_PROP_TYPE(0x0037001F, PT_ERROR) gives 0x0037000A, which still names the subject.
inline constexpr ULONG PT_ERROR = 0x000A;
// PT_BOOLEAN is held in the 16-bit member b, not in a LONG.
inline constexpr ULONG PT_BOOLEAN = 0x000B;
inline constexpr ULONG PT_OBJECT = 0x000D;
inline constexpr ULONG PT_I8 = 0x0014;
// PT_STRING8 and PT_UNICODE differ only in the low bit, so each A tag is one less than its W tag,
// as with 0x001A001E and 0x001A001F.
inline constexpr ULONG PT_STRING8 = 0x001E;
inline constexpr ULONG PT_UNICODE = 0x001F;
inline constexpr ULONG PT_SYSTIME = 0x0040;
inline constexpr ULONG PT_CLSID = 0x0048;
inline constexpr ULONG PT_BINARY = 0x0102;
// MV_FLAG is OR'd into a single-valued type, so PT_LONG 0x0003 becomes PT_MV_LONG 0x1003, and type
// & ~MV_FLAG gives the element type back.
inline constexpr ULONG MV_FLAG = 0x1000;
inline constexpr ULONG PT_MV_LONG = MV_FLAG | PT_LONG;
inline constexpr ULONG PT_MV_STRING8 = MV_FLAG | PT_STRING8;
inline constexpr ULONG PT_MV_UNICODE = MV_FLAG | PT_UNICODE;
inline constexpr ULONG PT_MV_BINARY = MV_FLAG | PT_BINARY;
inline constexpr ULONG PT_MV_SHORT = MV_FLAG | PT_SHORT;
inline constexpr ULONG PT_MV_FLOAT = MV_FLAG | PT_FLOAT;
inline constexpr ULONG PT_MV_DOUBLE = MV_FLAG | PT_DOUBLE;
inline constexpr ULONG PT_MV_CURRENCY = MV_FLAG | PT_CURRENCY;
inline constexpr ULONG PT_MV_APPTIME = MV_FLAG | PT_APPTIME;
inline constexpr ULONG PT_MV_SYSTIME = MV_FLAG | PT_SYSTIME;
inline constexpr ULONG PT_MV_CLSID = MV_FLAG | PT_CLSID;
inline constexpr ULONG PT_MV_I8 = MV_FLAG | PT_I8;

// Splits a tag into its two halves: for PR_SUBJECT_W, 0x0037001F, PROP_TYPE gives 0x001F and
// PROP_ID gives 0x0037.
constexpr ULONG PROP_TYPE(ULONG tag) { return tag & 0xFFFFu; }
constexpr ULONG PROP_ID(ULONG tag) { return tag >> 16; }
// Neither argument is masked, so the id and the type must each fit in 16 bits. For example,
// PROP_TAG(PT_LONG, 0x8000) gives 0x80000003, the first named-property id as a LONG.
constexpr ULONG PROP_TAG(ULONG type, ULONG id) { return (id << 16) | type; }
// Keeps the top 16 bits and replaces the type: CHANGE_PROP_TYPE(PR_SUBJECT_A, PT_UNICODE) yields
// 0x0037001F, which is PR_SUBJECT_W.
constexpr ULONG CHANGE_PROP_TYPE(ULONG tag, ULONG type) { return (tag & 0xFFFF0000u) | type; }

// Named-property ids are handed out from here on, one map per store.
inline constexpr ULONG FIRST_NAMED_PROP_ID = 0x8000;

// Object types answered by OpenEntry.
inline constexpr ULONG MAPI_STORE = 1;
inline constexpr ULONG MAPI_FOLDER = 3;
inline constexpr ULONG MAPI_MESSAGE = 5;
inline constexpr ULONG MAPI_MAILUSER = 6;
// The address book's OpenEntry reports MAPI_ABCONT for the root and for every container alike.
inline constexpr ULONG MAPI_ABCONT = 4;
inline constexpr ULONG MAPI_ATTACH = 7;
inline constexpr ULONG MAPI_STATUS = 12;

// PR_RESOURCE_TYPE of status rows.
inline constexpr ULONG MAPI_STORE_PROVIDER = 33;
inline constexpr ULONG MAPI_SUBSYSTEM = 39;

// PR_DISPLAY_TYPE of address-book rows.
inline constexpr ULONG DT_MAILUSER = 0x00000000;
// The address book gives DT_GLOBAL to its container rows and DT_MAILUSER to its entry rows.
inline constexpr ULONG DT_GLOBAL = 0x00020000;

// Flags of the open, create and save calls.
inline constexpr ULONG MAPI_MODIFY = 0x00000001;
inline constexpr ULONG MAPI_CREATE = 0x00000002;
inline constexpr ULONG MAPI_DEFERRED_ERRORS = 0x00000008;
inline constexpr ULONG MAPI_BEST_ACCESS = 0x00000010;
// MAPI_UNICODE takes the top bit, so it can be OR'd onto any of the other flags, e.g. MAPI_MODIFY
// | MAPI_UNICODE is 0x80000001.
inline constexpr ULONG MAPI_UNICODE = 0x80000000;
// These flags are read per call, so one bit can mean several things: 0x1 is MAPI_MODIFY,
// OPEN_IF_EXISTS or KEEP_OPEN_READONLY depending on the call that takes it.
inline constexpr ULONG OPEN_IF_EXISTS = 0x00000001;
inline constexpr ULONG FOLDER_GENERIC = 1;
inline constexpr ULONG KEEP_OPEN_READONLY = 0x00000001;
inline constexpr ULONG KEEP_OPEN_READWRITE = 0x00000002;
// FORCE_SAVE and CLEAR_READ_FLAG are both 0x4; which one is meant follows from the call.
inline constexpr ULONG FORCE_SAVE = 0x00000004;
inline constexpr ULONG CLEAR_READ_FLAG = 0x00000004;
inline constexpr ULONG MODRECIP_ADD = 0x00000002;
inline constexpr ULONG MODRECIP_MODIFY = 0x00000004;
// ModifyRecipients takes one of these three, each with its own bit.
inline constexpr ULONG MODRECIP_REMOVE = 0x00000008;
// DEL_ASSOCIATED shares 0x8 with MAPI_DEFERRED_ERRORS, which belongs to other calls.
inline constexpr ULONG DEL_ASSOCIATED = 0x00000008;
inline constexpr ULONG TBL_BATCH = 0x00000002;
inline constexpr ULONG MAPI_ASSOCIATED = 0x00000040;

// Stream access modes and commit flags.
inline constexpr ULONG STGM_READ = 0x00000000;
// STGM_READ is zero, so read access cannot be tested with a bitwise AND. A mode is read-only when
// neither STGM_WRITE nor STGM_READWRITE is set.
inline constexpr ULONG STGM_WRITE = 0x00000001;
inline constexpr ULONG STGM_READWRITE = 0x00000002;
inline constexpr ULONG STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr ULONG STGM_SHARE_DENY_WRITE = 0x00000020;
// STGM_CREATE | STGM_READWRITE, 0x1002, is the mode with which OpenStreamOnFile creates or
// truncates a file.
inline constexpr ULONG STGM_CREATE = 0x00001000;
inline constexpr ULONG STGC_DEFAULT = 0;
inline constexpr ULONG STGC_OVERWRITE = 1;
// Seek origins are values, not bits: exactly one of the three is passed.
inline constexpr ULONG STREAM_SEEK_SET = 0;
inline constexpr ULONG STREAM_SEEK_CUR = 1;
inline constexpr ULONG STREAM_SEEK_END = 2;

// PR_MESSAGE_FLAGS bits.
inline constexpr ULONG MSGFLAG_READ = 0x0001;
inline constexpr ULONG MSGFLAG_UNMODIFIED = 0x0002;
// The bits combine, so a read message with attachments has 0x0011.
inline constexpr ULONG MSGFLAG_HASATTACH = 0x0010;

// PR_STORE_SUPPORT_MASK bits.
inline constexpr ULONG STORE_ENTRYID_UNIQUE = 0x00000001;
inline constexpr ULONG STORE_READONLY = 0x00000002;
inline constexpr ULONG STORE_MODIFY_OK = 0x00000010;
// A store that can both modify and create has at least 0x30 in its mask.
inline constexpr ULONG STORE_CREATE_OK = 0x00000020;
inline constexpr ULONG STORE_ATTACH_OK = 0x00000040;
// Stores of this provider set STORE_RTF_OK, which is why RTFSync has nothing to bring in line.
inline constexpr ULONG STORE_RTF_OK = 0x00000800;
inline constexpr ULONG STORE_UNICODE_OK = 0x00040000;

// Recipient types.
inline constexpr ULONG MAPI_ORIG = 0;
// These are values, not bits: MAPI_BCC is 3, the same as MAPI_TO | MAPI_CC, so they must not be
// OR'd together.
inline constexpr ULONG MAPI_TO = 1;
inline constexpr ULONG MAPI_CC = 2;
inline constexpr ULONG MAPI_BCC = 3;

// Attachment methods.
inline constexpr ULONG ATTACH_BY_VALUE = 1;
// These are the values of PR_ATTACH_METHOD; one is chosen per attachment, not combined.
inline constexpr ULONG ATTACH_EMBEDDED_MSG = 5;
inline constexpr ULONG ATTACH_OLE = 6;

// Tags. The A forms are 8-bit texts, the W forms Unicode; the layer keeps one
// value per property id and answers either form.
inline constexpr ULONG PR_IMPORTANCE = 0x00170003;
inline constexpr ULONG PR_MESSAGE_CLASS_A = 0x001A001E;
inline constexpr ULONG PR_MESSAGE_CLASS_W = 0x001A001F;
inline constexpr ULONG PR_PRIORITY = 0x00260003;
inline constexpr ULONG PR_SENSITIVITY = 0x00360003;
inline constexpr ULONG PR_SUBJECT_A = 0x0037001E;
inline constexpr ULONG PR_SUBJECT_W = 0x0037001F;
inline constexpr ULONG PR_CLIENT_SUBMIT_TIME = 0x00390040;
inline constexpr ULONG PR_SENT_REPRESENTING_NAME_W = 0x0042001F;
inline constexpr ULONG PR_SENDER_NAME_A = 0x0C1A001E;
inline constexpr ULONG PR_SENDER_NAME_W = 0x0C1A001F;
inline constexpr ULONG PR_SENDER_EMAIL_ADDRESS_A = 0x0C1F001E;
inline constexpr ULONG PR_SENDER_EMAIL_ADDRESS_W = 0x0C1F001F;
inline constexpr ULONG PR_RECIPIENT_TYPE = 0x0C150003;
inline constexpr ULONG PR_DISPLAY_BCC_A = 0x0E02001E;
inline constexpr ULONG PR_DISPLAY_CC_A = 0x0E03001E;
inline constexpr ULONG PR_DISPLAY_TO_A = 0x0E04001E;
inline constexpr ULONG PR_MESSAGE_DELIVERY_TIME = 0x0E060040;
inline constexpr ULONG PR_MESSAGE_FLAGS = 0x0E070003;
inline constexpr ULONG PR_MESSAGE_SIZE = 0x0E080003;
// Entry-id tags all have type PT_BINARY (0x0102); the address book's ids are "VLAB" followed by
// 4-byte numbers.
inline constexpr ULONG PR_PARENT_ENTRYID = 0x0E090102;
inline constexpr ULONG PR_HASATTACH = 0x0E1B000B;
inline constexpr ULONG PR_ATTACH_SIZE = 0x0E200003;
inline constexpr ULONG PR_ATTACH_NUM = 0x0E210003;
inline constexpr ULONG PR_OBJECT_TYPE = 0x0FFE0003;
inline constexpr ULONG PR_ENTRYID = 0x0FFF0102;
inline constexpr ULONG PR_RECORD_KEY = 0x0FF90102;
inline constexpr ULONG PR_STORE_ENTRYID = 0x0FFB0102;
inline constexpr ULONG PR_BODY_A = 0x1000001E;
inline constexpr ULONG PR_BODY_W = 0x1000001F;
// PR_RTF_COMPRESSED is a binary stream that is turned into RTF text through
// WrapCompressedRTFStream.
inline constexpr ULONG PR_RTF_COMPRESSED = 0x10090102;
// PR_HTML and PR_BODY_HTML_A share id 0x1013, as binary and as 8-bit text.
inline constexpr ULONG PR_HTML = 0x10130102;
inline constexpr ULONG PR_BODY_HTML_A = 0x1013001E;
inline constexpr ULONG PR_DISPLAY_NAME_A = 0x3001001E;
inline constexpr ULONG PR_DISPLAY_NAME_W = 0x3001001F;
inline constexpr ULONG PR_ADDRTYPE_A = 0x3002001E;
inline constexpr ULONG PR_EMAIL_ADDRESS_A = 0x3003001E;
inline constexpr ULONG PR_EMAIL_ADDRESS_W = 0x3003001F;
inline constexpr ULONG PR_COMMENT_A = 0x3004001E;
inline constexpr ULONG PR_CREATION_TIME = 0x30070040;
inline constexpr ULONG PR_LAST_MODIFICATION_TIME = 0x30080040;
inline constexpr ULONG PR_DEFAULT_STORE = 0x3400000B;
inline constexpr ULONG PR_STORE_SUPPORT_MASK = 0x340D0003;
inline constexpr ULONG PR_IPM_SUBTREE_ENTRYID = 0x35E00102;
inline constexpr ULONG PR_FOLDER_TYPE = 0x36010003;
inline constexpr ULONG PR_CONTENT_COUNT = 0x36020003;
inline constexpr ULONG PR_SUBFOLDERS = 0x360A000B;
inline constexpr ULONG PR_CONTAINER_CLASS_A = 0x3613001E;
inline constexpr ULONG PR_IPM_APPOINTMENT_ENTRYID = 0x36D00102;
inline constexpr ULONG PR_IPM_CONTACT_ENTRYID = 0x36D10102;
inline constexpr ULONG PR_IPM_TASK_ENTRYID = 0x36D40102;
inline constexpr ULONG PR_ATTACH_DATA_BIN = 0x37010102;
// PR_ATTACH_DATA_OBJ shares id 0x3701 with PR_ATTACH_DATA_BIN but has type PT_OBJECT, so it is
// opened through OpenProperty, e.g. as IID_IStreamDocfile, not read as a value.
inline constexpr ULONG PR_ATTACH_DATA_OBJ = 0x3701000D;
inline constexpr ULONG PR_ATTACH_FILENAME_A = 0x3704001E;
inline constexpr ULONG PR_ATTACH_FILENAME_W = 0x3704001F;
inline constexpr ULONG PR_ATTACH_METHOD = 0x37050003;
inline constexpr ULONG PR_ATTACH_LONG_FILENAME_A = 0x3707001E;
inline constexpr ULONG PR_ATTACH_LONG_FILENAME_W = 0x3707001F;
inline constexpr ULONG PR_DISPLAY_TYPE = 0x39000003;
// Address-book entry rows carry this tag only when their SMTP address is non-empty.
inline constexpr ULONG PR_SMTP_ADDRESS_A = 0x39FE001E;
inline constexpr ULONG PR_SMTP_ADDRESS_W = 0x39FE001F;
inline constexpr ULONG PR_DEFAULT_PROFILE = 0x3D04000B;
inline constexpr ULONG PR_SERVICE_NAME_A = 0x3D09001E;
inline constexpr ULONG PR_SERVICE_UID = 0x3D0C0102;
inline constexpr ULONG PR_RESOURCE_TYPE = 0x3E030003;
inline constexpr ULONG PR_PROFILE_CONNECT_FLAGS = 0x66040003;
inline constexpr ULONG PR_PROFILE_UNRESOLVED_NAME = 0x6607001E;
inline constexpr ULONG PR_PROFILE_UNRESOLVED_SERVER = 0x6608001E;
// PR_ROH_PROXY_SERVER is the one W-form tag among these profile tags; its neighbours are A texts
// or PT_LONG values.
inline constexpr ULONG PR_ROH_PROXY_SERVER = 0x6622001F;
inline constexpr ULONG PR_ROH_FLAGS = 0x66230003;
inline constexpr ULONG PR_ROH_PROXY_AUTH_SCHEME = 0x66270003;
// The path and the password tags of a personal folders file exist here only in the 8-bit form.
inline constexpr ULONG PR_PST_PATH = 0x6700001E;
inline constexpr ULONG PR_PST_REMEMBER_PW = 0x6701000B;
inline constexpr ULONG PR_PST_PW_SZ_OLD = 0x6703001E;
inline constexpr ULONG PR_PST_PW_SZ_NEW = 0x6704001E;
// This layer's own: the blocks of a personal folders file whose trailers do
// not match (size, signature, CRC, id), one line each; absent when none.
inline constexpr ULONG PR_PST_DAMAGED_BLOCKS_W = 0x6710001F;

}  // namespace mapi
