// The about box: the product's name, its version with the build number and
// date fixed when the build was configured, and the maker.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;
class QWidget;

// "Version %s (build %d, %s)".
std::string AboutVersionText(const std::string& version, int build, const std::string& date);

class AboutBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDesignedWidth = 412;
    static constexpr int kHeight = 325;

    explicit AboutBox(QWidget* parent = nullptr);

    QLabel& version() { return *version_; }
    QPushButton& okButton() { return *okButton_; }

private:
    QLabel* version_;
    QPushButton* okButton_;
};
