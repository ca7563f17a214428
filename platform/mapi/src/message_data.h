// The content of a message while it is open: its values, recipient rows and
// attachments (each possibly holding an embedded message). Opening a message
// copies its stored content into this form and SaveChanges writes it back
// whole, which is what makes a message transactional.
#pragma once

#include <memory>
#include <vector>

#include "value.h"

namespace mapi {

struct MessageData;

struct AttachmentData {
    ULONG num = 0;  // PR_ATTACH_NUM
    PropMap props;
    std::shared_ptr<MessageData> embedded;  // ATTACH_EMBEDDED_MSG content, or none
};

struct MessageData {
    PropMap props;
    std::vector<PropMap> recipients;  // each carries PR_ROWID
    std::vector<AttachmentData> attachments;
    ULONG nextRowId = 0;
    ULONG nextAttachNum = 0;
};

inline constexpr ULONG PR_ROWID = 0x30000003;

}  // namespace mapi
