/*
 * Keeps the address-book field names by slot in one table with English, French and German columns.
 * It fills a FieldNames array either from one column or from the lines of a field-name file.
 * CurrentFieldNames fills its static array from the English column on its first call. The French
 * and German appliers overwrite only slots whose cell is non-empty, so after SetEnglishFieldNames
 * the open cells keep their English names.
 */
#include "gw_field_names.h"

#include "gw_text.h"

#include <string_view>

namespace {

// One row per slot: English, French, German; an empty cell keeps the name
// before it.
struct FieldNameRow {
    std::string_view english, french, german;
};

// Rows are indexed by GwField, so their order must follow the enum; FIELD_COUNT sizes the table.
constexpr FieldNameRow kFieldNameTable[FIELD_COUNT] = {
    {"Name", "Nom", "Name"},
    {"First Name", "Prénom", "Vorname"},
    {"Last Name", "Nom", "Nachname"},
    {"Comments", "Commentaires", "Kommentar"},
    {"Office Phone Number", "Nº de téléphone bureau", "Faxnummer (Büro)"},
    {"Home Phone Number", "Nº de téléphone domicile", "Telefonnummer (Privat)"},
    {"Phone Number", "", "Telefonnummer"},
    {"Organization", "", "Organisation"},
    {"Title", "", "Titel"},
    {"Department", "", "Abteilung"},
    {"Cellular Phone Number", "", "Mobiltelefon"},
    {"Fax Number", "", "Faxnummer"},
    {"Country", "", "Land"},
    {"City", "", "Ort"},
    {"State", "", "Bundesland"},
    {"Address", "", "Adresse"},
    {"ZIP Code", "", "Postleitzahl"},
    {"Mailstop", "", "Postverteiler"},
    {"Greeting", "", "Anrede"},
    {"Home City", "", "Ort (privat)"},
    {"Home Country", "", "Land (privat)"},
    {"Home ZIP", "", "PLZ (priv.)"},
    {"Home State", "", "Bundesland (priv.)"},
    {"Home Address", "", "Privatadresse"},
    {"Office Web Site", "", "Geschäftliche Website"},
    {"Birthday", "", "Geburtstag"},
    {"E-Mail Addresses", "", ""},
    {"Categories", "Catégories", "Kategorien"},
};

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Column picks one cell from a row; an empty cell leaves that slot as it was.
template <class Column>
void ApplyColumn(FieldNames& names, Column column) {
    for (int slot = 0; slot < FIELD_COUNT; ++slot) {
        const std::string_view name = column(kFieldNameTable[slot]);
        if (!name.empty()) names[slot] = name;
    }
}

}  // namespace

FieldNames& CurrentFieldNames() {
    // A function-local static is initialized once, on first call, and later calls get the same
    // array, including any names applied to it since.
    static FieldNames names = [] {
        FieldNames english;
        SetEnglishFieldNames(english);
        return english;
    }();
    return names;
}

void SetEnglishFieldNames(FieldNames& Names) {
    ApplyColumn(Names, [](const FieldNameRow& r) { return r.english; });
}

void ApplyFrenchFieldNames(FieldNames& Names) {
    ApplyColumn(Names, [](const FieldNameRow& r) { return r.french; });
}

void ApplyGermanFieldNames(FieldNames& Names) {
    ApplyColumn(Names, [](const FieldNameRow& r) { return r.german; });
}

void ReadFieldNames(std::FILE* File, FieldNames& Names) {
    // Slots are filled in file order; any slot the file has no line for keeps its earlier name.
    size_t slot = 0;
    // The mark takes three bytes of the line's room.
    while (auto line = ReadTextLine(File, kFieldNameMax + kUtf8Mark.size())) {
        std::string_view name = *line;
        // The mark is checked on every line, not only the first.
        if (name.substr(0, kUtf8Mark.size()) == kUtf8Mark) name.remove_prefix(kUtf8Mark.size());
        // Lines past the last slot are still read but dropped; each name is cut to kFieldNameMax
        // bytes.
        if (slot < Names.size()) Names[slot++] = CutUtf8(name, kFieldNameMax);
    }
}
