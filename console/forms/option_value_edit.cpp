/*
 * Sets up and reads the line edits that hold option values, and opens the folder or file picker
 * for them.
 */
#include "option_value_edit.h"

#include "console_prompter.h"
#include "text_util.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

void SetUpOptionValueEdit(QLineEdit& edit, OptionParm editor, bool hidden) {
    if (editor == kParmNumber) {
        if (!edit.validator())
            edit.setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), &edit));
    } else if (const QValidator* digits = edit.validator()) {
        edit.setValidator(nullptr);
        delete digits;
    }
    edit.setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
}

std::string OptionValueText(QLineEdit& edit) {
    std::string text = edit.text().toStdString();
    // The limit is counted in UTF-8 bytes; the cut text is written back so the edit shows what is
    // returned.
    if (text.size() > kOptionParmvalMax) {
        text.resize(velcore::Utf8Prefix(text, kOptionParmvalMax));
        edit.setText(QString::fromStdString(text));
    }
    return text;
}

std::string BrowseOptionValue(ConsolePrompter& prompter, OptionParm editor, const std::string& current) {
    if (editor == kParmFolder) return prompter.ChooseDirectory(current);
    const size_t slash = current.find_last_of('/');
    // The start directory is the current value up to and including its last '/'; a value with no
    // slash starts the dialog with an empty directory.
    return prompter.ChooseFile(slash == std::string::npos ? std::string() : current.substr(0, slash + 1),
                               "All Files (*.*)|*.*");
}
