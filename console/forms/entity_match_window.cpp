/*
 * Builds the Entity Matching dialog: an explanation, a source and a target side each built by
 * BuildSide, and a centred row of Match, Help and Cancel. Each side pairs a system combo box with
 * a label, a path edit and a Browse button, and SystemChosen shows these three only when the
 * chosen kUserSystems entry has an edit label. Match gathers both sides through Sides and passes
 * them to the supplied match function. The dialog accepts only when that function returns true.
 * Browse opens the file chooser in the folder of the path already typed.
 */
#include "entity_match_window.h"

#include "console_prompter.h"
#include "dialog_controls.h"
#include "form_metrics.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// Width of controls spanning the window inside both margins: with kWidth 680 and kMargin 12 this
// is 656.
constexpr int kEntityMatchContentWidth = EntityMatchWindow::kWidth - 2 * kMargin;
constexpr int kSideCaptionWidth = 110;

constexpr const char* kExplanation =
    "This function allows you to load columns with logon information for selected source and target systems,\n"
    "and attempts to match them based on address/name.  Existing columns will be cleared.";

}  // namespace

EntityMatchWindow::EntityMatchWindow(ConsolePrompter& prompter, std::function<bool(const EntityMatchSides&)> match,
                                     std::function<void(int topic)> openHelp, QWidget* parent)
    : QDialog(parent), prompter_(prompter), match_function_(std::move(match)) {
    setObjectName("TForm16");
    setWindowTitle("Entity Matching");
    setFixedSize(kWidth, kHeight);

    auto* explanation = new QLabel(kExplanation, this);
    explanation->setObjectName("Label1");
    explanation->setWordWrap(true);
    explanation->setGeometry(kMargin, kMargin, kEntityMatchContentWidth, 48);

    // Each side uses rows at top, top + 30 and top + 52, so the source side ends at 88 + 52 + 24 =
    // 164, before the target side starts at 184.
    BuildSide(source_, "source", "Source system:", 88);
    BuildSide(target_, "target", "Target system:", 184);

    const auto buttonPlace = [](int index) {
        return ButtonRowPlace({kWidth, kHeight}, kMargin, {kButtonWidth, kButtonHeight}, 3, index);
    };
    match_ = DialogButton("&Match", "Button1", buttonPlace(0), this);
    connect(match_, &QPushButton::clicked, this, &EntityMatchWindow::Match);
    auto* help = DialogButton("&Help", "Button3", buttonPlace(1), this);
    connect(help, &QPushButton::clicked, this, [openHelp = std::move(openHelp)] { openHelp(kEntityMatchHelpTopic); });
    cancel_ = DialogButton("&Cancel", "Button2", buttonPlace(2), this);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void EntityMatchWindow::BuildSide(Side& side, const char* name, const char* caption, int top) {
    const QString prefix = QString::fromLatin1(name);
    auto* title = new QLabel(caption, this);
    title->setObjectName(prefix + "_caption");
    title->setGeometry(kMargin, top, kSideCaptionWidth, kRowHeight);
    side.system = new QComboBox(this);
    side.system->setObjectName(prefix);
    side.system->setGeometry(kMargin + kSideCaptionWidth, top, 220, kRowHeight);
    for (const UserSystemChoice& choice : kUserSystems) side.system->addItem(Utf8Text(choice.item));

    side.label = new QLabel(this);
    side.label->setObjectName(prefix + "_lab");
    side.label->setGeometry(kMargin, top + 30, kEntityMatchContentWidth, kRowHeight - 4);
    side.edit = new QLineEdit(this);
    side.edit->setObjectName(prefix + "_edit");
    side.edit->setGeometry(kMargin, top + 52, kEntityMatchContentWidth - kButtonWidth - 8, kRowHeight);
    side.browse = DialogButton("&Browse", prefix + "_browse",
                               QRect(kWidth - kMargin - kButtonWidth, top + 51, kButtonWidth, kButtonHeight), this);
    // The lambdas hold a reference to a member Side, which lives as long as the dialog that owns
    // these connections.
    connect(side.browse, &QPushButton::clicked, this, [this, &side] { Browse(side); });
    connect(side.system, &QComboBox::currentIndexChanged, this, [this, &side] { SystemChosen(side); });
    // Called once here so the file row starts out matching the combo box's first selection.
    SystemChosen(side);
}

void EntityMatchWindow::SystemChosen(Side& side) {
    // currentIndex is -1 when the combo box has no current item, and clamping to 0 reads the first
    // system instead.
    const UserSystemChoice& choice = kUserSystems.at(static_cast<size_t>(std::max(side.system->currentIndex(), 0)));
    // An empty editLabel marks a system that needs no file, so its label, edit and Browse are
    // hidden.
    const bool needsFile = !choice.editLabel.empty();
    if (needsFile) side.label->setText(Utf8Text(choice.editLabel));
    side.label->setVisible(needsFile);
    side.edit->setVisible(needsFile);
    side.browse->setVisible(needsFile);
}

void EntityMatchWindow::Browse(Side& side) {
    const UserSystemChoice& choice = kUserSystems.at(static_cast<size_t>(side.system->currentIndex()));
    const QString current = side.edit->text();
    // An empty edit passes an empty directory to ChooseFile. Otherwise only the folder part is
    // passed, e.g. C:/data/users.csv gives C:/data.
    const std::string directory = current.isEmpty() ? std::string() : QFileInfo(current).path().toStdString();
    const std::string chosen = prompter_.ChooseFile(directory, std::string(choice.browseFilter));
    // An empty result from the chooser leaves the typed path as it was.
    if (!chosen.empty()) side.edit->setText(QString::fromStdString(chosen));
}

EntityMatchSides EntityMatchWindow::Sides() const {
    // Fields in order: source index, target index, source path, target path.
    return {source_.system->currentIndex(), target_.system->currentIndex(), source_.edit->text().toStdString(),
            target_.edit->text().toStdString()};
}

void EntityMatchWindow::Match() {
    // A false result keeps the dialog open, so the user can change either side and try again.
    if (match_function_(Sides())) accept();
}
