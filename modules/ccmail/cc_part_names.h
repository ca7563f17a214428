// Part names as the archive stores them, made into attachment names.
#pragma once

#include <string>

// Without CutDate: a name that ends in a time stamp loses its date and time
// ("report.doc 12/05/97 10:30AM" gives "report.doc"). With CutDate the name
// ends at its first blank.
std::string TrimPartNameDate(const std::string& Name, bool CutDate);

// Fax pages named "PAGE n" become "PAGE-n.PCX" (blanks to '-', ".PCX" added
// when the name has no extension). Other names are returned unchanged.
std::string FaxPageName(const std::string& Name);

// Whether a fax part is stored as a TIFF file already.
bool IsTiffName(const std::string& Name);
