// The dialog "Entity Matching" of the batch page: a source and a target
// system, with the file each user-list system needs, and "&Match", which
// hands the choice to the match logic. The dialog only binds widgets.
#pragma once

#include "entity_match.h"

#include <QDialog>

#include <functional>

class ConsolePrompter;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

inline constexpr int kEntityMatchHelpTopic = 5275;

class EntityMatchWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 680;
    static constexpr int kHeight = 336;

    // `match` runs the match for the sides chosen; true closes the dialog.
    EntityMatchWindow(ConsolePrompter& prompter, std::function<bool(const EntityMatchSides&)> match,
                      std::function<void(int topic)> openHelp, QWidget* parent = nullptr);

    EntityMatchSides Sides() const;

    QComboBox& system(bool target) { return *side(target).system; }
    QLabel& editLabel(bool target) { return *side(target).label; }
    QLineEdit& edit(bool target) { return *side(target).edit; }
    QPushButton& browseButton(bool target) { return *side(target).browse; }
    QPushButton& matchButton() { return *match_; }
    QPushButton& cancelButton() { return *cancel_; }

private:
    struct Side {
        QComboBox* system = nullptr;
        QLabel* label = nullptr;
        QLineEdit* edit = nullptr;
        QPushButton* browse = nullptr;
    };
    Side& side(bool target) { return target ? target_ : source_; }
    void BuildSide(Side& side, const char* name, const char* caption, int top);
    // The side's label, edit and Browse for the system chosen.
    void SystemChosen(Side& side);
    void Browse(Side& side);
    void Match();

    ConsolePrompter& prompter_;
    std::function<bool(const EntityMatchSides&)> match_function_;
    Side source_, target_;
    QPushButton* match_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
