// The lists window over a large configuration, offscreen: a file with
// ROWS batch rows (49,999 at most a grid holds) and MAP folder-map rows is
// read, the window opened at the batch page, scrolled to its end, grown by
// a selection in the last row, every row marked and the grid cleared.
// Prints the time of each step and the peak memory; run with 49999 999 and
// with 12500 999 and compare (near four to one when linear).
#include "console_prompter.h"
#include "high_water.h"
#include "lists_window.h"
#include "program_usage.h"
#include "startup.h"
#include "velcore_binding.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTableView>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

// Answers yes to every question and chooses nothing.
class YesPrompter : public ConsolePrompter {
public:
    // Declines saving; the other questions below are answered yes or confirmed, and every file or
    // directory chooser returns an empty string.
    Answer AskToSave(const std::string&) override { return Answer::kNo; }
    bool AskToOverwrite(const std::string&) override { return true; }
    void Warn(const std::string&) override {}
    void Inform(const std::string&) override {}
    bool Confirm(const std::string&) override { return true; }
    Answer AskYesNoCancel(const std::string&) override { return Answer::kYes; }
    bool ConfirmOk(const std::string&) override { return true; }
    std::string ChooseFileToOpen(const std::string&) override { return {}; }
    std::string ChooseFileToSave(const std::string&, const std::string&) override { return {}; }
    std::string ChooseFile(const std::string&, const std::string&) override { return {}; }
    std::string ChooseFileToWrite(const std::string&, const std::string&, const std::string&) override { return {}; }
    std::string ChooseDirectory(const std::string&) override { return {}; }
};

using Clock = std::chrono::steady_clock;

// Wall and CPU time since the last step: on a shared machine the CPU time
// compares better.
struct Since {
    // Takes the wall clock and process CPU clock when constructed.
    Clock::time_point wall = Clock::now();
    std::clock_t cpu = std::clock();
};

// Prints the time elapsed since `since`, then moves `since` to now, so each step is timed from the
// previous report.
void Report(const char* step, Since& since) {
    const Since now;
    std::printf("%-36s %8.1f ms wall %8.1f ms CPU\n", step,
                std::chrono::duration<double, std::milli>(now.wall - since.wall).count(),
                1000.0 * static_cast<double>(now.cpu - since.cpu) / CLOCKS_PER_SEC);
    since = now;
}

// Three rounds of event processing let events posted while handling earlier ones run before the
// step is timed.
void Settle() {
    for (int n = 0; n < 3; ++n) QApplication::processEvents();
}

}  // namespace

const char* const kUsage = "usage: lists_window_bench ROWS MAP\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const int rows = std::atoi(argv[1]);
    const int mapRows = std::atoi(argv[2]);
    // Runs without a display unless the caller already chose a platform.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    // The process id in the name keeps concurrent runs from sharing a file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("lists-bench-" + std::to_string(getpid()) + ".vld");
    {
        Configuration large;
        // Rows are numbered from 1, and only vars 0, 1 and 7 are filled.
        for (int n = 1; n <= rows; ++n) {
            BatchRow row;
            row.vars[0] = "user" + std::to_string(n);
            row.vars[1] = "password" + std::to_string(n);
            row.vars[7] = "/srv/mail/user" + std::to_string(n);
            large.batch.push_back(row);
        }
        for (int n = 1; n <= mapRows; ++n)
            large.folderMap.push_back({"Inbox^Old " + std::to_string(n), "Archive^" + std::to_string(n)});
        OptionTable none;
        std::ofstream out(file, std::ios::binary);
        WriteConfigurationText(out, large, none, "");
        // A failed write shows on flush, before the file is read back.
        if (!out.flush()) {
            std::fprintf(stderr, "lists_window_bench: cannot write %s\n", file.c_str());
            return 1;
        }
    }

    Console console;
    YesPrompter prompter;
    VelcoreApi velcore{};
    // The callback accepts every value it is given.
    ConfigurationTarget target{console.configuration, console.options, console.state.settings,
                               [](size_t, std::string_view) { return true; }};
    console.session = std::make_unique<ConfigurationSession>(target, prompter, file.parent_path().string() + "/");
    console.session->SetPath(file.string());

    Since since;
    const Since start;
    // Anything other than kRead ends the run before the window is built.
    if (console.session->Read().result != ConfigurationReading::kRead) {
        std::fprintf(stderr, "lists_window_bench: cannot read %s\n", file.c_str());
        return 1;
    }
    Report("read the configuration", since);
    ListsWindow lists(console, velcore, prompter);
    lists.ConfigurationRead();
    // Page 7 is the batch page; page 5 is shown and left once, so the batch page is shown a second
    // time.
    lists.ShowAt(7);
    Settle();
    Report("window opened at the batch page", since);
    lists.ShowAt(5);
    Settle();
    lists.ShowAt(7);
    Settle();
    Report("folder map shown, batch page again", since);
    QTableView& grid = lists.batchGrid();
    grid.scrollToBottom();
    Settle();
    // Grabbing the viewport paints it, so the cost of drawing the last rows counts in this step.
    grid.viewport()->grab();
    Report("scrolled to the last row", since);
    // Making a cell of the last row current is the step that adds a row to the grid, column 1
    // being the one chosen.
    grid.setCurrentIndex(grid.model()->index(grid.model()->rowCount() - 1, 1));
    Settle();
    Report("last row selected (one row added)", since);
    // The action and the button are found by their object names.
    lists.findChild<QAction*>("SetAllRowstoMigrated1")->trigger();
    Settle();
    Report("Set All Rows to Migrated", since);
    lists.findChild<QPushButton*>("Button8")->click();
    Settle();
    Report("Clear Data", since);
    // A copy of start, so this report gives the time since reading began.
    Since total = start;
    Report("total", total);
    // The peak is HighWaterKb in MB, which is negative when VmHWM cannot be read.
    std::printf("batch rows %zu after clearing, map rows %zu, peak memory %.1f MB\n",
                console.configuration.batch.size(), console.configuration.folderMap.size(), HighWaterKb() / 1024.0);
    std::filesystem::remove(file);
    return 0;
}
