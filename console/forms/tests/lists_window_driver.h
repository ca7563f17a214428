// Drives the lists window's lists and grids as a user does.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QTest>

namespace lists_window_test {

// A right click at the centre of the cell, as the view's viewport gets it.
inline void RightClick(QAbstractItemView& view, const QModelIndex& index) {
    const QPoint at = view.visualRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &event);
}

inline void ClickCell(QAbstractItemView& view, const QModelIndex& index) {
    view.scrollTo(index);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(index).center());
}

// Selects the cell, types the text into its editor and ends with Enter.
inline void TypeCell(QAbstractItemView& view, int row, int column, const QString& text) {
    ClickCell(view, view.model()->index(row, column));
    // The click opened the cell's editor; editors closed before may still
    // wait for their deletion, hidden.
    QLineEdit* editor = nullptr;
    for (QLineEdit* open : view.viewport()->findChildren<QLineEdit*>())
        if (open->isVisible()) editor = open;
    ASSERT_NE(editor, nullptr) << "no editor at " << row << ", " << column;
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

}  // namespace lists_window_test
