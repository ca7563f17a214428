// The names of the GroupWise address-book fields the reader and writer use,
// by slot: English by default, the French or German client's names, or the
// names of a field-name file.
#pragma once

#include <array>
#include <cstdio>
#include <string>

enum GwField : int {
    FIELD_NAME, FIELD_FIRST_NAME, FIELD_LAST_NAME, FIELD_COMMENTS, FIELD_OFFICE_PHONE,
    FIELD_HOME_PHONE, FIELD_PHONE, FIELD_ORGANIZATION, FIELD_TITLE, FIELD_DEPARTMENT,
    FIELD_CELLULAR_PHONE, FIELD_FAX, FIELD_COUNTRY, FIELD_CITY, FIELD_STATE, FIELD_ADDRESS,
    FIELD_ZIP, FIELD_MAILSTOP, FIELD_GREETING, FIELD_HOME_CITY, FIELD_HOME_COUNTRY,
    FIELD_HOME_ZIP, FIELD_HOME_STATE, FIELD_HOME_ADDRESS, FIELD_WEB_SITE, FIELD_BIRTHDAY,
    FIELD_EMAIL_ADDRESSES, FIELD_CATEGORIES, FIELD_COUNT
};

inline constexpr size_t kFieldNameMax = 63;  // bytes of one name

using FieldNames = std::array<std::string, FIELD_COUNT>;

// The table in force (English until Logon applies another).
FieldNames& CurrentFieldNames();

// The English names; then the French or German column over them (a slot that
// language leaves open keeps the name it had).
void SetEnglishFieldNames(FieldNames& Names);
void ApplyFrenchFieldNames(FieldNames& Names);
void ApplyGermanFieldNames(FieldNames& Names);

// Fills the slots from slot 0 with the lines of a field-name file (a UTF-8
// byte-order mark before the first name is dropped); lines past the last
// slot are ignored.
void ReadFieldNames(std::FILE* File, FieldNames& Names);
