/*
 * Builds the fixed-size About dialog: a sunken panel holds the program picture and a column of
 * text labels to its right, and an OK button below the panel accepts the dialog. The width grows
 * with the caption's length, and every position is derived from the margin, the picture top and
 * the OK size below. AboutVersionText formats the version line that appears in the panel.
 */
#include "about_box.h"

#include "configuration_session.h"
#include "page_pictures.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <cstdio>

namespace {

// Space around the panel, between the panel and OK, and below OK.
constexpr int kAboutMargin = 8;
constexpr int kPictureTop = 24;
// Labels start 72 pixels from the panel's left edge, to the right of the picture placed at 16.
constexpr int kTextLeft = 72;
constexpr int kOkWidth = 100;
constexpr int kOkHeight = 28;

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int top, int width) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Each label stretches from kTextLeft to one margin short of the panel's right edge and is 22
    // pixels high.
    label->setGeometry(kTextLeft, top, width - kTextLeft - kAboutMargin, 22);
    return label;
}

}  // namespace

std::string AboutVersionText(const std::string& version, int build, const std::string& date) {
    char text[256];
    // snprintf stops at 255 bytes and a terminator, so a long version or date text is truncated
    // rather than overflowing.
    std::snprintf(text, sizeof text, "Version %s (build %d, %s)", version.c_str(), build, date.c_str());
    return text;
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("TForm2");
    setWindowTitle("About");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The box grows by the caption's length and 50 pixels, room for the name.
    const int width = kDesignedWidth + static_cast<int>(kConsoleCaption.size()) + 50;
    // A fixed size keeps the user from resizing the dialog.
    setFixedSize(width, kHeight);

    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    const int panelWidth = width - 2 * kAboutMargin;
    // The panel's height leaves room for the top margin, a margin above OK, OK's height and the
    // bottom margin.
    panel->setGeometry(kAboutMargin, kAboutMargin, panelWidth, kHeight - 3 * kAboutMargin - kOkHeight);

    auto* picture = new QLabel(panel);
    picture->setObjectName("ProgramIcon");
    picture->setPixmap(PagePicture("MAIL_CHECK"));
    picture->setGeometry(16, kPictureTop, kPagePictureSize, kPagePictureSize);

    // The caption's view is converted with its explicit size rather than read up to a terminating
    // zero.
    QLabel* appname = AddLabel(panel, "appname", QString::fromUtf8(kConsoleCaption.data(), kConsoleCaption.size()),
                               kPictureTop, panelWidth);
    QFont bold = appname->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 3);
    appname->setFont(bold);
    appname->setStyleSheet("color: blue");
    // The enlarged bold font gets 28 pixels in place of the 22 given to the other labels.
    appname->setFixedHeight(28);
    version_ = AddLabel(panel, "version",
                        QString::fromStdString(AboutVersionText(VELMORA_VERSION, VELMORA_BUILD_NUMBER,
                                                                VELMORA_BUILD_DATE)),
                        kPictureTop + 50, panelWidth);
    AddLabel(panel, "Copyright", "Copyright Velmora Corp.", kPictureTop + 90, panelWidth);
    AddLabel(panel, "WebAddress", "www.velmora.example", kPictureTop + 116, panelWidth);

    okButton_ = new QPushButton("OK", this);
    okButton_->setObjectName("Button1");
    // OK's left edge sits 50 pixels, half its 100-pixel width, before the panel width's midpoint,
    // and its bottom is one margin above the dialog's bottom.
    okButton_->setGeometry(panelWidth / 2 - 50, kHeight - kAboutMargin - kOkHeight, kOkWidth, kOkHeight);
    // Clicking OK accepts the dialog and closes it.
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
}
