// The value edits of the options windows: digits only for a number, the
// value of a secret-carrying switch hidden, and the text kept within what an
// option row holds.
#pragma once

#include "option_table.h"

#include <string>

class QLineEdit;

// Sets the edit up for a row's kind of value and whether it hides it.
void SetUpOptionValueEdit(QLineEdit& edit, OptionParm editor, bool hidden);

// The edit's text as UTF-8; a text longer than an option row holds is first
// cut in the edit, on a character boundary.
std::string OptionValueText(QLineEdit& edit);
