// The hand-on of one read GroupWise item: the duplicate test, the target,
// and the report with what the target made of the item.
#pragma once

#include "folder_run.h"
#include "gw_com.h"
#include "mdat.h"

enum class GwItemEnd { Next, StopFolder };

struct GwHandOnRules {
    bool translateAddresses = true;
    bool pauseAfterOutput = false;  // give the GroupWise client a breath after each item
    int objectType = OBJ_MAIL;
};

// Status is what the reader made of the item; a converted one that velcore
// has not migrated yet and whose attachments are within the job's limit (else
// it is skipped) goes to OutputMsg. An item the target did not write is
// reported skipped and stays unmarked; only a written item is deleted from
// GroupWise under /DELETEGWMSG (Message may be null: nothing to delete).
// The record is released either way.
GwItemEnd HandOnGwItem(FolderRun& run, int Status, const GwHandOnRules& Rules, gw::IGWMessage* Message);
