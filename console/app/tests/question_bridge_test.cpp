// velexpress's question about a store directory it found, asked through the
// velcore the console bound: the console's prompter answers while the
// bridge lives, and velcore answers No again once it is gone.
#include "question_bridge.h"
#include "scripted_prompter.h"
#include "velcore_binding.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr char kQuestion[] = "Possible match in:\n\n/data/oe/\n\nUse this directory?";

TEST(QuestionBridge, AModulesQuestionReachesThePrompterOnlyWhileTheBridgeLives) {
    VelcoreBinding velcore(VELMORA_PROGRAM_DIR "/" + std::string(kVelcoreLibrary));
    ASSERT_TRUE(velcore.ok()) << velcore.message();
    // The module finds the velcore the console loaded, as the driver's
    // modules do.
    const std::unique_ptr<void, int (*)(void*)> module(
        dlopen(VELMORA_PROGRAM_DIR "/velexpress.so", RTLD_NOW | RTLD_LOCAL), dlclose);
    ASSERT_TRUE(module) << dlerror();
    const auto testFile = reinterpret_cast<TestFile_t>(dlsym(module.get(), "TestFile"));
    ASSERT_TRUE(testFile);

    ScriptedPrompter prompter;
    char dir[FOLDER_NAME_CAP] = "";
    {
        const QuestionBridge bridge(velcore.api(), prompter);
        const struct {
            const char* said;
            int answer;
        } cases[] = {{"yes", ANSWER_YES}, {"no", ANSWER_NO}, {"cancel", ANSWER_CANCEL}};
        for (const auto& c : cases) {
            prompter.Expect(ScriptedPrompter::Kind::kAskYesNoCancel, kQuestion, c.said);
            EXPECT_EQ(testFile("/data/oe/Inbox.dbx", dir), c.answer) << c.said;
        }
        EXPECT_STREQ(dir, "/data/oe/");
    }
    // No prompter now: the scripted one fails on any further prompt.
    EXPECT_EQ(testFile("/data/oe/folders.nch", dir), ANSWER_NO);
    EXPECT_TRUE(prompter.Done());
}

}  // namespace
