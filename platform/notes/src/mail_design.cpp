#include "notes/notes_mail_design.h"

#include "notes/notes_faults.h"

namespace notes {
namespace {

struct DesignNote {
    const char* title;
    const char* flags;  // "F" for a folder
    const char* rule;   // view_rule.h
};

constexpr DesignNote kMailDesign[] = {
    {"($Inbox)|$Inbox", "F", ""},
    // Views, as in a Notes mail design: the mail writer saves sent mail and
    // drafts unfiled, and these select them by their dates. A mail that is
    // no draft though it has no PostedDate carries "D" in ExcludeFromView.
    {"($Sent)|$Sent", "", "forms=Memo|Reply;has=PostedDate;lacks=DeliveredDate"},
    {"($Drafts)|$Drafts", "", "forms=Memo|Reply;lacks=PostedDate;excluded=D"},
    {"($Trash)|$Trash", "F", ""},
    {"($JunkMail)|$JunkMail", "F", ""},
    {"($All)|$All", "", ""},
    {"($SoftDeletions)|$SoftDeletions", "", "deleted=1"},
    {"($Calendar)|$Calendar", "", "forms=Appointment"},
    {"($Meetings)|$Meetings", "", "forms=Appointment"},
    {"($Alarms)|$Alarms", "F", ""},
    {"($ToDo)|$ToDo", "", "forms=Task"},
    {"($People)|$People", "", "forms=Person"},
    {"($Contacts)|$Contacts", "", "forms=Person|Group"},
    {"($VIMGroups)|$VIMGroups", "", "forms=Group"},
    {"(RULES)", "", "forms=Mailrule"},
    {"($Reservations)|$Reservations", "", "forms=Reservation"},
};

}  // namespace

void AddMailDesign(NsfStore& store) {
    for (const DesignNote& d : kMailDesign) {
        NoteRow row;
        row.noteClass = NOTE_CLASS_VIEW;
        row.oid = store.NewOid();
        row.modified = Now();
        std::vector<StoredItem> items = {{"$TITLE", TYPE_TEXT, ITEM_SUMMARY, d.title},
                                         {"$Flags", TYPE_TEXT, ITEM_SUMMARY, d.flags}};
        if (*d.rule) items.push_back({"$SelectRule", TYPE_TEXT, ITEM_SUMMARY, d.rule});
        store.SaveNote(row, items);
    }
}

}  // namespace notes
