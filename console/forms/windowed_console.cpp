/*
 * Starts the windowed console. RunWindowedConsole builds the Qt application, the Qt prompter and
 * the velcore binding, and routes modules' questions to the prompter. WindowedConsole::Start then
 * loads the option catalogue and runs start-up before showing the main window. The message loop
 * runs only when Start returns -1.
 */
#include "windowed_console.h"

#include "main_window.h"
#include "qt_prompter.h"
#include "question_bridge.h"
#include "velcore_binding.h"

#include <QApplication>
#include <QScreen>

#include <cstdlib>

// A variable that is set but empty counts as unset.
bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

WindowedConsole::WindowedConsole(const VelcoreApi& velcore, ConsolePrompter& prompter)
    : velcore_(velcore), prompter_(prompter) {}

WindowedConsole::~WindowedConsole() = default;

int WindowedConsole::Start(std::span<const std::string> args, const std::string& programDirectory) {
    window_ = std::make_unique<MainWindow>(console_, velcore_, prompter_);
    const auto tell = [this](const std::string& text) { prompter_.Warn(text); };
    // Failures in the catalogue or in start-up are shown in a warning box and end with exit code
    // 1.
    if (!LoadOptionCatalogue(console_, programDirectory, args, tell)) return 1;
    if (const std::string refused = StartUp(args, programDirectory, velcore_, console_, prompter_);
        !refused.empty()) {
        tell(refused);
        return 1;
    }
    // Start-up may ask the console to end, and then it exits with 0 without showing the window.
    if (console_.state.endRequested) return 0;
    window_->ShowConfiguration();
    // Centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window_->move(screen->availableGeometry().center() - window_->rect().center());
    window_->show();
    return -1;
}

int RunWindowedConsole(int& argc, char** argv, const std::vector<std::string>& args,
                       const std::string& programDirectory) {
    // The application must exist before any box, including the warning for a binding that failed
    // to load.
    QApplication application(argc, argv);
    QtPrompter prompter;
    VelcoreBinding velcore(programDirectory + std::string(kVelcoreLibrary));
    if (!velcore.ok()) {
        prompter.Warn(velcore.message());
        return 1;
    }
    // Modules' questions (a store found by a search, say) open the
    // console's question box.
    const QuestionBridge questions(velcore.api(), prompter);
    WindowedConsole console(velcore.api(), prompter);
    // A code of 0 or above means the window never came up, so the loop is skipped.
    if (const int code = console.Start(args, programDirectory); code >= 0) return code;
    return application.exec();
}
