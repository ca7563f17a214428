#include "notes/notes_status.h"

#include "text_buffer.h"

namespace notes {
namespace {

struct StatusText {
    STATUS status;
    const char* text;
};

constexpr StatusText kTexts[] = {
    {ERR_NOT_INITIALIZED, "The Notes client run time is not started"},
    {ERR_INVALID, "Invalid argument"},
    {ERR_NO_MEMORY, "Insufficient memory"},
    {ERR_DATABASE, "The database file cannot be read or written"},
    {ERR_NO_SUCH_FILE, "File does not exist"},
    {ERR_EXISTS, "File already exists"},
    {ERR_CANT_CREATE, "File cannot be created"},
    {ERR_NOT_A_DATABASE, "File is not a database"},
    {ERR_NOT_ENCRYPTED, "Document is not encrypted"},
    {ERR_COMPACTING, "Database is being compacted"},
    {ERR_NOT_FOUND, "Entry not found in index"},
    {ERR_BAD_VALUE, "Item value has an invalid layout"},
    {ERR_BAD_RICH_TEXT, "Invalid rich text record"},
    {ERR_UNID_EXISTS, "A note with this universal id already exists"},
    {ERR_FOLDER_EXISTS, "A folder with this name already exists"},
    {ERR_SERVER_UNREACHABLE, "Server not responding"},
    {ERR_BUSY, "Remote system no longer responding"},
    {ERR_SEARCH_FAILED, "Search failed"},
    {ERR_EXTRACT_FAILED, "Attachment could not be extracted"},
    {ERR_WRONG_PASSWORD, "Wrong password"},
    {ERR_BAD_ID_FILE, "The ID file is damaged"},
    {ERR_ID_LOCKED, "The ID file is locked by another process"},
    {ERR_NO_PASSWORD, "No password was given for the ID file"},
    {ERR_EM_CONTINUE, "Continue with the next handler"},
    {ERR_BSAFE_EXTERNAL_PASSWORD, "Password supplied by an extension"},
    {ERR_CALENDAR_TEXT, "The calendar text holds no event to create"},
};

}  // namespace

WORD ErrorTextGet(STATUS status, char* buffer, WORD capacity) {
    status &= ERR_MASK;
    std::string text = "Unknown status " + std::to_string(status);
    for (const StatusText& t : kTexts)
        if (t.status == status) text = t.text;
    return static_cast<WORD>(CopyText(text, buffer, capacity));
}

}  // namespace notes
