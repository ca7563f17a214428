/*
 * Builds the fixed-place labels and buttons the options dialogs share, turns UTF-8 text into Qt
 * strings, and works out where each button of a centred bottom row goes.
 */
#include "dialog_controls.h"

#include <QLabel>
#include <QPushButton>

QString Utf8Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPushButton* DialogButton(const char* caption, const QString& name, QRect geometry, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

QLabel* DialogLabel(const QString& text, const QString& name, QRect geometry, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    return label;
}

QRect ButtonRowPlace(QSize window, int margin, QSize button, int count, int index) {
    constexpr int kGap = 10;
    // With a 680 by 336 window, three 90 by 26 buttons and margin 12, left is (680 - 270 - 20) / 2
    // = 195, so button 1 sits at x 295 and every button at y 298.
    const int left = (window.width() - count * button.width() - (count - 1) * kGap) / 2;
    return QRect(left + index * (button.width() + kGap), window.height() - margin - button.height(), button.width(),
                 button.height());
}
