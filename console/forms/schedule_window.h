// The window "Migration Schedule": a check box with a date picker and a time
// picker for each of the start, stop, pause and resume times. It shows the
// schedule in force each time it opens, so a cancelled change never lingers
// in its boxes or pickers.
#pragma once

#include "configuration.h"
#include "schedule_form.h"

#include <QDialog>

#include <array>
#include <functional>

class ConsolePrompter;
class QCheckBox;
class QDateEdit;
class QPushButton;
class QTimeEdit;
class QToolButton;

inline constexpr int kScheduleHelpTopic = 5200;

class ScheduleWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;
    static constexpr int kHeight = 288;

    ScheduleWindow(ConsolePrompter& prompter, std::function<void(int topic)> openHelp,
                   QWidget* parent = nullptr);

    // "Schedule Migration...": shows the window modally over `schedule`;
    // true when OK changed it (the configuration is then modified).
    bool Edit(ScheduleTimes& schedule, double now);

    // The steps of Edit, for the window's own tests: fill from the schedule,
    // then after OK take the window's times into it.
    void Open(const ScheduleTimes& schedule, double now);
    bool Apply(ScheduleTimes& schedule);

    QCheckBox& checkBox(ScheduleTime t) { return *rows_[t].check; }
    QDateEdit& datePicker(ScheduleTime t) { return *rows_[t].date; }
    QTimeEdit& timePicker(ScheduleTime t) { return *rows_[t].time; }
    QPushButton& okButton() { return *ok_; }
    QPushButton& cancelButton() { return *cancel_; }
    QToolButton& helpButton() { return *help_; }

private:
    struct Row {
        QCheckBox* check;
        QDateEdit* date;
        QTimeEdit* time;
    };
    ScheduleFields Fields() const;
    void OkClicked();

    ConsolePrompter& prompter_;
    std::array<Row, kScheduleTimes> rows_{};
    QPushButton* ok_;
    QPushButton* cancel_;
    QToolButton* help_;
    ScheduleTimes shown_;  // the times as the window showed them on opening
};
