// The message without buttons the monitor shows while a long migration
// report is written.
#pragma once

#include <QDialog>

inline constexpr const char* kReportWaitText = "Please wait while your XML Report is formatted";

class ReportWaitWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 64;

    explicit ReportWaitWindow(QWidget* parent = nullptr);
};
