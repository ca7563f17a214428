#include "report_wait_window.h"

#include <QLabel>

ReportWaitWindow::ReportWaitWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("TForm9");
    // No border icons, and not resizable; the monitor gives the caption.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kWidth, kHeight);
    auto* label = new QLabel(kReportWaitText, this);
    label->setObjectName("Label1");
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(8, 8, kWidth - 16, kHeight - 16);
}
