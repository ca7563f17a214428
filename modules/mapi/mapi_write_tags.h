// Property tags the writers set and the readers read beyond those of the
// MAPI stand-in's tag list.
#pragma once

#include "mapi/mapi.h"

namespace write_tags {
using mapi::ULONG;

// The low 16 bits of each tag give the MAPI property type: 001E an 8-bit string, 001F a Unicode
// string, 0003 a 32-bit long, 0102 binary, 0040 a time and 000B a boolean. The high 16 bits give
// the property id.
inline constexpr ULONG PR_SENDER_ADDRTYPE_A = 0x0C1E001E;
inline constexpr ULONG PR_SENDER_ENTRYID = 0x0C190102;
inline constexpr ULONG PR_SENT_REPRESENTING_NAME_A = 0x0042001E;
inline constexpr ULONG PR_SENT_REPRESENTING_EMAIL_ADDRESS_A = 0x0065001E;
inline constexpr ULONG PR_SENT_REPRESENTING_ADDRTYPE_A = 0x0064001E;
inline constexpr ULONG PR_SENT_REPRESENTING_ENTRYID = 0x00410102;
// Follow-up flag state and icon, both 32-bit longs.
inline constexpr ULONG PR_FLAG_STATUS = 0x10900003;
inline constexpr ULONG PR_FLAG_ICON = 0x10950003;
inline constexpr ULONG PR_INTERNET_CPID = 0x3FDE0003;
inline constexpr ULONG PR_RCVD_REPRESENTING_NAME_A = 0x0044001E;
inline constexpr ULONG PR_INTERNET_MESSAGE_ID_A = 0x1035001E;
inline constexpr ULONG PR_RECEIVED_BY_NAME_A = 0x0040001E;
inline constexpr ULONG PR_ICON_INDEX = 0x10800003;
// The conversation topic is taken in Unicode form only.
inline constexpr ULONG PR_CONVERSATION_TOPIC_W = 0x0070001F;
inline constexpr ULONG PR_TRANSPORT_MESSAGE_HEADERS_A = 0x007D001E;
inline constexpr ULONG PR_DEFERRED_DELIVERY_TIME = 0x000F0040;
inline constexpr ULONG PR_REPLY_RECIPIENT_ENTRIES = 0x004F0102;
inline constexpr ULONG PR_REPLY_RECIPIENT_NAMES_A = 0x0050001E;
// The _A and _W tags share one id and differ only in string type, so either form of the reply
// names can be asked for.
inline constexpr ULONG PR_REPLY_RECIPIENT_NAMES_W = 0x0050001F;

// Attachment properties; the hidden and contact-photo markers are booleans (000B).
inline constexpr ULONG PR_ATTACH_CONTENT_ID_W = 0x3712001F;
inline constexpr ULONG PR_ATTACH_CONTENT_LOCATION_W = 0x3713001F;
inline constexpr ULONG PR_ATTACH_FLAGS = 0x37140003;
inline constexpr ULONG PR_ATTACHMENT_FLAGS = 0x7FFD0003;
inline constexpr ULONG PR_RENDERING_POSITION = 0x370B0003;
inline constexpr ULONG PR_ATTACH_MIME_TAG_A = 0x370E001E;
inline constexpr ULONG PR_ATTACH_MIME_SEQUENCE = 0x37100003;
inline constexpr ULONG PR_ATTACHMENT_HIDDEN = 0x7FFE000B;
inline constexpr ULONG PR_ATTACHMENT_CONTACTPHOTO = 0x7FFF000B;
inline constexpr ULONG PR_ATTACHMENT_LINKID = 0x7FFA0003;
// The exception start and end times are time-valued (0040).
inline constexpr ULONG PR_EXCEPTION_STARTTIME = 0x7FFB0040;
inline constexpr ULONG PR_EXCEPTION_ENDTIME = 0x7FFC0040;
inline constexpr ULONG PR_ATTACH_LONG_PATHNAME_A = 0x370D001E;
inline constexpr ULONG PR_ATTACH_PATHNAME_A = 0x3708001E;
inline constexpr ULONG PR_ATTACH_EXTENSION_A = 0x3703001E;

// Properties of recipient rows.
inline constexpr ULONG PR_RECIPIENT_RESOURCE_STATE = 0x5FDE0003;
inline constexpr ULONG PR_RECIPIENT_ORDER = 0x5FDF0003;
inline constexpr ULONG PR_RECIPIENT_FLAGS = 0x5FFD0003;
inline constexpr ULONG PR_RECIPIENT_TRACK_STATUS = 0x5FFF0003;
inline constexpr ULONG PR_RESPONSIBILITY = 0x0E0F000B;
inline constexpr ULONG PR_RECIPIENT_DISPLAY_NAME_W = 0x5FF6001F;
// The same id as the _W tag above, in its 8-bit string form.
inline constexpr ULONG PR_RECIPIENT_DISPLAY_NAME_A = 0x5FF6001E;

// "via VL" on items an earlier migration wrote.
inline constexpr ULONG PR_MARKER_A = 0x3004001E;
// Time-valued tags (0040) for reports and for contacts' dates.
inline constexpr ULONG PR_REPORT_TIME = 0x00320040;
inline constexpr ULONG PR_BIRTHDAY = 0x3A420040;
inline constexpr ULONG PR_WEDDING_ANNIVERSARY = 0x3A410040;
// Type 101F is a multivalued Unicode string, holding one string per child.
inline constexpr ULONG PR_CHILDRENS_NAMES_W = 0x3A58101F;

// PR_SENSITIVITY of a private item.
inline constexpr int kSensitivityPrivate = 2;

}  // namespace write_tags
