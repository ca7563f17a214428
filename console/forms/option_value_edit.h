// The value edits of the options windows: digits only for a number, the
// value of a secret-carrying switch hidden, the text kept within what an
// option row holds, and the browse for a folder or file value.
#pragma once

#include "option_table.h"

#include <string>

class ConsolePrompter;
class QLineEdit;

// Sets the edit up for a row's kind of value and whether it hides it.
void SetUpOptionValueEdit(QLineEdit& edit, OptionParm editor, bool hidden);

// The edit's text as UTF-8; a text longer than an option row holds is first
// cut in the edit, on a character boundary.
std::string OptionValueText(QLineEdit& edit);

// A folder value opens the folder picker at the current value, a file value
// the file dialog in the current value's directory. The path chosen, or
// empty when the dialog was cancelled.
std::string BrowseOptionValue(ConsolePrompter& prompter, OptionParm editor, const std::string& current);
