/*
 * Lays out the migration schedule dialog as four rows, each with a check box, a date picker and a
 * time picker. It converts between those pickers and day numbers counted from 30 December 1899,
 * where the time of day is the fraction. Open fills the rows from ScheduleFieldsOf and stores in
 * shown_ the schedule the pickers read back. OkClicked accepts only a schedule in order, and Apply
 * writes the schedule only when the read-back differs from shown_. Edit runs Open, exec and Apply
 * in that order, and Apply depends on the shown_ that the preceding Open set.
 */
#include "schedule_window.h"

#include "console_prompter.h"
#include "form_metrics.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>

#include <cmath>

namespace {

constexpr int kCheckWidth = 112;
constexpr int kDateWidth = 110;
constexpr int kTimeWidth = 100;

// OLE dates count days from 30 December 1899, the fraction the time of day.
const QDate kOleEpoch(1899, 12, 30);

// Floors so that only the whole-day part counts: 2.75 gives the epoch plus two days, which is 1
// January 1900.
QDate DateOf(double ole) { return kOleEpoch.addDays(static_cast<qint64>(std::floor(ole))); }

QTime TimeOf(double ole) {
    const double fraction = ole - std::floor(ole);
    // Rounds to whole seconds, and the modulo wraps a fraction that rounds up to a full day back
    // to midnight. Example: 0.75 gives 64800 seconds, which is 18:00:00.
    const int seconds = static_cast<int>(std::lround(fraction * 86400)) % 86400;
    return QTime(0, 0).addSecs(seconds);
}

double OleOf(const QDate& date, const QTime& time) {
    // Example: 1 January 1900 at 06:00 gives 2 + 0.25 = 2.25.
    return static_cast<double>(kOleEpoch.daysTo(date)) + time.msecsSinceStartOfDay() / 86400000.0;
}

}  // namespace

ScheduleWindow::ScheduleWindow(ConsolePrompter& prompter, std::function<void(int)> openHelp,
                               QWidget* parent)
    : QDialog(parent), prompter_(prompter) {
    setObjectName("TForm12");
    setWindowTitle("Migration Schedule");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, kHeight);

    auto* group = new QGroupBox("Migration Schedule", this);
    group->setObjectName("GroupBox1");
    group->setGeometry(8, 8, kWidth - 16, 236);
    auto* downtime = new QGroupBox("Scheduled Downtime", group);
    downtime->setObjectName("GroupBox2");
    downtime->setGeometry(8, 92, kWidth - 32, 132);

    struct Layout {
        const char* caption;
        const char* check;
        const char* date;
        const char* time;
        QWidget* parent;
        int left;  // the downtime group's rows line up with the outer ones
        int top;
    };
    // Entries follow the ScheduleTime order because rows_ and the fields are indexed by it; left
    // and top are relative to each row's own group box.
    const Layout layouts[kScheduleTimes] = {
        {"&Start Time:", "starttimeck", "startdate", "starttime", group, 10, 26},
        {"Sto&p Time:", "stoptimeck", "stopdate", "stoptime", group, 10, 58},
        {"&Pause Time:", "pausetimeck", "pausedate", "pausetime", downtime, 2, 30},
        {"&Resume Time:", "resumetimeck", "resumedate", "resumetime", downtime, 2, 70},
    };
    for (int t = 0; t < kScheduleTimes; ++t) {
        const Layout& l = layouts[t];
        Row& row = rows_[t];
        row.check = new QCheckBox(l.caption, l.parent);
        row.check->setObjectName(l.check);
        row.check->setGeometry(l.left, l.top, kCheckWidth, kRowHeight);
        row.date = new QDateEdit(l.parent);
        row.date->setObjectName(l.date);
        row.date->setCalendarPopup(true);
        row.date->setGeometry(l.left + kCheckWidth + kGap, l.top, kDateWidth, kRowHeight);
        row.time = new QTimeEdit(l.parent);
        row.time->setObjectName(l.time);
        row.time->setDisplayFormat("h:mm:ss AP");
        row.time->setGeometry(l.left + kCheckWidth + kDateWidth + 2 * kGap, l.top, kTimeWidth, kRowHeight);
        // Each picker pair is usable exactly while its box is on.
        connect(row.check, &QCheckBox::toggled, this, [row](bool on) {
            row.date->setEnabled(on);
            row.time->setEnabled(on);
        });
    }

    ok_ = new QPushButton("&OK", this);
    ok_->setObjectName("Button1");
    ok_->setGeometry(kWidth / 2 - 96, 252, 88, 28);
    ok_->setDefault(true);
    cancel_ = new QPushButton("&Cancel", this);
    cancel_->setObjectName("Button2");
    cancel_->setGeometry(kWidth / 2 + 8, 252, 88, 28);
    help_ = new QToolButton(this);
    help_->setObjectName("SpeedButton1");
    help_->setText("?");
    help_->setGeometry(kWidth - 8 - 28, 252, 28, 28);

    connect(ok_, &QPushButton::clicked, this, &ScheduleWindow::OkClicked);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The check keeps an empty callback from throwing std::bad_function_call.
    connect(help_, &QToolButton::clicked, this, [openHelp = std::move(openHelp)] {
        if (openHelp) openHelp(kScheduleHelpTopic);
    });
}

ScheduleFields ScheduleWindow::Fields() const {
    ScheduleFields fields;
    for (int t = 0; t < kScheduleTimes; ++t) {
        const Row& row = rows_[t];
        // The date is stored with a midnight time and the time with the epoch date, so each field
        // holds only its own part.
        fields[t] = {row.check->isChecked(), OleOf(row.date->date(), QTime(0, 0)),
                     OleOf(kOleEpoch, row.time->time())};
    }
    return fields;
}

void ScheduleWindow::Open(const ScheduleTimes& schedule, double now) {
    const ScheduleFields fields = ScheduleFieldsOf(schedule, now);
    for (int t = 0; t < kScheduleTimes; ++t) {
        Row& row = rows_[t];
        row.date->setDate(DateOf(fields[t].date));
        row.time->setTime(TimeOf(fields[t].time));
        // Enabling is also set directly, because setChecked emits toggled only when the state
        // changes; a box already in the right state would otherwise leave its pickers as they
        // were.
        row.check->setChecked(fields[t].checked);
        row.date->setEnabled(fields[t].checked);
        row.time->setEnabled(fields[t].checked);
    }
    // Read back from the pickers rather than copied from the schedule, so that Apply compares
    // values rounded the same way.
    shown_ = ReadSchedule(Fields());
}

void ScheduleWindow::OkClicked() {
    // A schedule out of order brings a warning and keeps the window open.
    if (ScheduleInOrder(ReadSchedule(Fields())))
        accept();
    else
        prompter_.Warn(std::string(kScheduleOrderMessage));
}

bool ScheduleWindow::Apply(ScheduleTimes& schedule) {
    const ScheduleTimes read = ReadSchedule(Fields());
    // The pickers hold whole seconds: a time left as it was keeps its
    // stored value, and only a change the user made modifies the schedule.
    const bool changed = read != shown_;
    if (changed) schedule = read;
    // The notice appears whenever start is not -1.0, whether or not this edit changed it.
    if (schedule.start != -1.0) prompter_.Inform(std::string(kScheduleTakesEffect));
    return changed;
}

bool ScheduleWindow::Edit(ScheduleTimes& schedule, double now) {
    Open(schedule, now);
    // Cancel or closing the window leaves the schedule untouched.
    if (exec() != QDialog::Accepted) return false;
    return Apply(schedule);
}
