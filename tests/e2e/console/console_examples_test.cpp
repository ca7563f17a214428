// Each configuration under examples/ runs as its notes say: the commands of
// its notes run first (with build/bin/ the programs of this build), then the
// console runs it from the command line in a directory where examples/ and
// tests/data/ are those of the repository and build/ is the test's own.
#include "console_run_fixture.h"

#include <glob.h>

#include <map>

namespace {

// What each example's completion report must say; an example without an
// entry fails, so a new example gets its check.
const std::map<std::string, std::vector<std::string>> kExpectedReports = {
    {"mail-to-html.vld", {"Messages: 3"}},
    {"pst-to-html.vld", {"Messages: 1"}},
    {"mail-to-pst.vld", {"Messages: 3"}},
    {"calendar-to-pst.vld", {"Calendar Entries: 2"}},
    {"express-to-pst.vld", {"Messages: 3"}},
};

// A note's command as an argument vector: its words, each pattern expanded.
std::vector<std::string> CommandWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        if (word[0] == '(') break;  // a remark after the command
        glob_t found{};
        if (word.find('*') != std::string::npos && glob(word.c_str(), 0, nullptr, &found) == 0)
            for (size_t i = 0; i < found.gl_pathc; ++i) words.push_back(found.gl_pathv[i]);
        else
            words.push_back(word);
        globfree(&found);
    }
    return words;
}

class ConsoleExamplesTest : public ConsoleRunTest {
protected:
    // Runs one note's command; false when it failed.
    bool RunNoteCommand(const std::vector<std::string>& words, const std::string& example) {
        if (words.size() == 3 && words[0] == "mkdir" && words[1] == "-p") {
            fs::create_directories(words[2]);
            return true;
        }
        std::string program = words[0];
        if (program.rfind("build/bin/", 0) != 0) {
            ADD_FAILURE() << example << ": a note runs " << program << ", which this test cannot";
            return false;
        }
        program = kProgramDir + program.substr(10);
        std::vector<std::string> args(words.begin() + 1, words.end());
        if (words[0] == "build/bin/velmain")
            args.insert(args.end(), {"/S", (root_ / "work").string(), "/INST", std::to_string(getpid())});
        const ProgramRun run = RunProgram(program, args, (root_ / "note.out").string());
        EXPECT_EQ(run.exitCode, 0) << example << ": " << words[0] << "\n" << run.output;
        output_ += run.output;
        return run.exitCode == 0;
    }
    std::string output_;
};

TEST_F(ConsoleExamplesTest, EveryExampleConfigurationRunsAsItsNotesSay) {
    const fs::path examples = fs::path(VELMORA_SOURCE_DIR) / "examples";
    const fs::path here = root_ / "checkout";
    fs::create_directories(here / "tests");
    fs::create_directory_symlink(examples, here / "examples");
    fs::create_directory_symlink(fs::path(VELMORA_SOURCE_DIR) / "tests/data", here / "tests/data");
    const fs::path before = fs::current_path();
    fs::current_path(here);

    int seen = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(examples)) {
        if (entry.path().extension() != ".vld") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        ++seen;
        const auto expected = kExpectedReports.find(name);
        if (expected == kExpectedReports.end()) {
            ADD_FAILURE() << name << " has no expected report in this test";
            continue;
        }
        output_.clear();
        bool ranConsole = false;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line) && line.rfind('#', 0) == 0;) {
            if (line.rfind("#   ", 0) != 0) continue;  // the commands are indented
            const std::vector<std::string> words = CommandWords(line.substr(1));
            if (words.empty()) continue;
            ranConsole |= words[0] == "build/bin/velmain";
            if (!RunNoteCommand(words, name)) break;
        }
        EXPECT_TRUE(ranConsole) << name << ": its notes never run the console";
        EXPECT_NE(output_.find("1 of 1 jobs migrated"), std::string::npos) << output_;
        for (const std::string& text : expected->second)
            EXPECT_NE(output_.find(text), std::string::npos) << text << "\n" << output_;
    }
    fs::current_path(before);
    EXPECT_EQ(seen, static_cast<int>(kExpectedReports.size()));
}

}  // namespace
