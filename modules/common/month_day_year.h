// The dates contact records carry as text ("4/23/1985", the birthday and the
// anniversary), read the same by every target.
#pragma once

// The month, day and year of a text that is a month/day/year date and
// nothing more. A year of two digits, as a spreadsheet saves a contact file
// ("2/29/84"), is read in the window spreadsheets read it in: 30 to 99 are
// the 1900s, 00 to 29 the 2000s. False when the text is no such date (a
// month or day out of range, a year before 1).
bool ReadMonthDayYear(const char* text, int& month, int& day, int& year);
