// Drives a system picker as a user does: opens its drop-down and clicks a
// row, or closes it with Escape.
#pragma once

#include "sectioned_picker.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QTest>

// Opens the picker's drop-down and clicks the row, or presses Escape for a
// close without a choice.
inline void Choose(SectionedPicker& picker, int row) {
    picker.showPopup();
    QAbstractItemView* view = picker.view();
    if (row < 0) {
        QTest::keyClick(view, Qt::Key_Escape);
    } else {
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }
    // A close without a choice arrives through the popup's own handling.
    if (picker.view()->isVisible()) picker.hidePopup();
    QCoreApplication::processEvents();
}
