// The cells of the CSV files the system writes: the one guard every cell gets,
// and the quoted form of a field.
#pragma once

#include <string>
#include <string_view>

namespace velcore {

// A cell a spreadsheet program would run as a formula when it opens the file
// (one that begins, past any blanks, with '=', '+', '-', '@', a tab or a CR;
// the blanks, the tab and the CR because some programs strip them and then
// see the formula) gets an apostrophe before it, the spreadsheets' own mark
// for "text follows"; every other cell stays as it is. So that the guard can
// be taken off exactly, a cell whose apostrophes are followed by such a
// character gets one more.
// Quoting for the file's separator is the caller's.
//
// A telephone number in its international form, a '+' followed only by
// digits, blanks and ( ) . / - (at least one digit), is written as it
// stands: it can call nothing, and an apostrophe in front would end up in
// the phone field of every importer that does not know the mark.
std::string SpreadsheetSafeCell(std::string_view cell);

// A cell read back from a file the system wrote (or a spreadsheet saved from
// it) without the apostrophe SpreadsheetSafeCell put before it: one leading
// apostrophe goes when the cell, without its apostrophes, begins as a
// formula would. SpreadsheetUnguardedCell(SpreadsheetSafeCell(x)) == x.
std::string_view SpreadsheetUnguardedCell(std::string_view cell);

// The cell in double quotes, each double quote inside doubled.
std::string QuotedCsvCell(std::string_view cell);

}  // namespace velcore
