#include "option_value_edit.h"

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
    if (text.size() > kOptionParmvalMax) {
        text.resize(velcore::Utf8Prefix(text, kOptionParmvalMax));
        edit.setText(QString::fromStdString(text));
    }
    return text;
}
