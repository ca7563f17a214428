// Controls the options windows place the same way.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <string_view>

class QLabel;
class QPushButton;
class QWidget;

// UTF-8 text as Qt shows it.
QString Utf8Text(std::string_view text);

// A push button at a fixed place that Enter does not press: Enter in a tree
// or an edit must not close a dialog.
QPushButton* DialogButton(const char* caption, const QString& name, QRect geometry, QWidget* parent);

// A label at a fixed place.
QLabel* DialogLabel(const QString& text, const QString& name, QRect geometry, QWidget* parent);

// The place of button `index` (from 0, left to right) in a row of `count`
// buttons of size `button`, 10 pixels apart, centred across a window of size
// `window` and `margin` above its bottom edge.
QRect ButtonRowPlace(QSize window, int margin, QSize button, int count, int index);
