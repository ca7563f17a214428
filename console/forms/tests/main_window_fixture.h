// The windowed console started as velmain starts it, in a directory tree of
// its own, with the real velcore and modules and a scripted prompter. The
// help, master-log and mail-the-logs entry points are replaced by recorders,
// and documents are recorded instead of being handed to the desktop.
#pragma once

#include "configuration_file.h"
#include "logon_panel_widget.h"
#include "main_window.h"
#include "picker_driver.h"
#include "scripted_prompter.h"
#include "system_tables.h"
#include "tmpdir_restore.h"
#include "velcore_binding.h"
#include "windowed_console.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

namespace main_window_test {

namespace fs = std::filesystem;
using Kind = ScriptedPrompter::Kind;

inline const std::string kProgramDir = std::string(VELMORA_PROGRAM_DIR) + "/";

// What the replaced entry points were asked.
struct Calls {
    std::vector<int> helpTopics;
    std::vector<std::string> helpPages;
    std::vector<std::string> emailedConfigurations;
    int displayLogResult = 0;
};
inline Calls gCalls;

inline int RecordHelp(const char* page, int topic) {
    gCalls.helpTopics.push_back(topic);
    gCalls.helpPages.push_back(page);
    return 1;
}
inline int AnswerDisplayLog(const char*) { return gCalls.displayLogResult; }
inline int RecordEmailLogFiles(const char* path) {
    gCalls.emailedConfigurations.push_back(path);
    return 1;
}

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        gCalls = {};
        velmora::testing::OriginalTmpdir();  // read before the case changes it
        root_ = fs::temp_directory_path() / ("velmain-window-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "config");
        setenv("VELMORA_CONFIG_DIR", (root_ / "config").c_str(), 1);
        setenv("VELMORA_APPDATA", root_.c_str(), 1);
        setenv("TMPDIR", root_.c_str(), 1);
        work_ = (root_ / "Velmora").string() + "/";
        binding_ = std::make_unique<VelcoreBinding>(kProgramDir + std::string(kVelcoreLibrary));
        ASSERT_TRUE(binding_->ok()) << binding_->message();
        api_ = binding_->api();
        api_.HtmlHelp = &RecordHelp;
        api_.DisplayLog = &AnswerDisplayLog;
        api_.EmailLogFiles = &RecordEmailLogFiles;
    }

    void TearDown() override {
        console_.reset();
        if (binding_ && binding_->ok()) binding_->api().Terminate();
        fs::remove_all(root_);
        velmora::testing::RestoreTmpdir();
    }

    void Start(const std::vector<std::string>& args = {}) {
        console_ = std::make_unique<WindowedConsole>(api_, prompter_);
        ASSERT_EQ(console_->Start(args, kProgramDir), -1);
        window().SetDocumentOpener([this](const std::string& path) { opened_.push_back(path); });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }

    MainWindow& window() { return console_->window(); }
    Console& console() { return console_->console(); }
    ConfigurationSession& session() { return *console().session; }

    void Trigger(const char* action) {
        QAction* found = window().findChild<QAction*>(action);
        ASSERT_NE(found, nullptr) << action;
        ASSERT_TRUE(found->isEnabled()) << action;
        found->trigger();
    }

    template <typename T>
    T& Find(const char* name) {
        T* found = window().findChild<T*>(name);
        if (!found) throw std::runtime_error(std::string("no control ") + name);
        return *found;
    }

    // A configuration file written by the core: the test system's mail into
    // an HTML archive, e-mail enabled.
    std::string WriteConfigurationFile(const std::string& name) {
        Configuration configuration;
        configuration.enable[0] = true;
        configuration.pages[0] = {"DUMMY", (root_ / "data").string(), "", "", "", false};
        configuration.pages[1] = {"HTML", (root_ / "archive").string(), "", "", "", false};
        OptionTable options;
        options.Load(kProgramDir + "vlod.dat");
        const std::string path = (root_ / name).string();
        std::ofstream out(path, std::ios::binary);
        WriteConfigurationText(out, configuration, options, "");
        return path;
    }

    // The test system's folder root/data/Inbox with count short messages,
    // and the directory root/archive.
    void WriteMail(int count) {
        const fs::path inbox = root_ / "data" / "Inbox";
        fs::create_directories(inbox);
        fs::create_directories(root_ / "archive");
        for (int n = 1; n <= count; ++n)
            std::ofstream(inbox / ("m" + std::to_string(n) + ".eml"), std::ios::binary)
                << "From: ann@example.com\r\nTo: bob@example.com\r\nSubject: Note " << n
                << "\r\nDate: Mon, 6 Jan 2020 10:00:00 +0000\r\n\r\nText.\r\n";
    }
    // Types the e-mail page as a user does: the test system's root/data into
    // an HTML archive in root/archive, the page enabled.
    void TypeMailPage() {
        Choose(window().panel(0).picker(), FindSystemRow(0, "DUMMY"));
        QTest::keyClicks(Find<QComboBox>("emailfromedit1").lineEdit(), QString::fromStdString((root_ / "data").string()));
        Choose(window().panel(1).picker(), FindSystemRow(1, "HTML"));
        QTest::keyClicks(Find<QComboBox>("emailtoedit1").lineEdit(), QString::fromStdString((root_ / "archive").string()));
        QTest::mouseClick(&window().enableBox(0), Qt::LeftButton);
    }

    fs::path root_;
    std::string work_;
    std::unique_ptr<VelcoreBinding> binding_;
    VelcoreApi api_{};
    ScriptedPrompter prompter_;
    std::unique_ptr<WindowedConsole> console_;
    std::vector<std::string> opened_;
};

}  // namespace main_window_test
