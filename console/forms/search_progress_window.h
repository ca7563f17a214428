// The small window "Search In Progress": the directory a recursive search
// is in, and Cancel, which ends the search at the next directory.
#pragma once

#include "column_from_directory.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

class SearchProgressWindow : public QWidget, public SearchProgressView {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 100;

    // `cancel` runs when Cancel is clicked.
    SearchProgressWindow(std::function<void()> cancel, QWidget* parent = nullptr);

    void Open() override;
    void Close() override;
    // Shows the directory and lets the window's events run.
    void Searching(const std::string& directory) override;

    QLabel& directoryName() { return *directory_; }
    QPushButton& cancelButton() { return *cancel_; }

private:
    QLabel* directory_;
    QPushButton* cancel_;
};
