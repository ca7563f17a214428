/*
 * A tool window that shows the directory a search is visiting, with a Cancel button that runs the
 * callback given at construction. Open shows and raises the window, and Close hides it so it can
 * be used again. Searching updates the label and then runs pending events, so a click on Cancel is
 * handled while the search is still running.
 */
#include "search_progress_window.h"

#include "form_metrics.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

SearchProgressWindow::SearchProgressWindow(std::function<void()> cancel, QWidget* parent)
    // A tool window with a title and no window buttons: only Cancel ends it.
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("TForm5");
    setWindowTitle("Search In Progress");
    setFixedSize(kWidth, kHeight);
    directory_ = new QLabel(this);
    directory_->setObjectName("dirname");
    directory_->setGeometry(kMargin, kMargin, kWidth - 2 * kMargin, 24);
    directory_->setTextFormat(Qt::PlainText);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("Button1");
    cancel_->setGeometry((kWidth - kButtonWidth) / 2, kHeight - kMargin - kButtonHeight, kButtonWidth,
                         kButtonHeight);
    connect(cancel_, &QPushButton::clicked, this, [cancel = std::move(cancel)] { cancel(); });
}

void SearchProgressWindow::Open() {
    show();
    raise();
}

void SearchProgressWindow::Close() { hide(); }

void SearchProgressWindow::Searching(const std::string& directory) {
    // A long path keeps its start and its end.
    directory_->setText(directory_->fontMetrics().elidedText(QString::fromLocal8Bit(directory.c_str()),
                                                             Qt::ElideMiddle, directory_->width()));
    // Without this, the label would not repaint and a Cancel click would not be delivered until
    // the search hands control back to the event loop.
    QApplication::processEvents();
}
