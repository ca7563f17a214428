// The help pages the build writes: the contents names each topic once, and
// every option of Custom Options opens a page that describes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

namespace {

const std::filesystem::path kHelp = std::filesystem::path(VELMORA_PROGRAM_DIR) / "help";

std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(HelpPages, TheContentsNamesEachTopicOnce) {
    const std::string contents = Read(kHelp / "10.htm");
    ASSERT_FALSE(contents.empty()) << "no " << (kHelp / "10.htm");
    std::map<std::string, int> titles;
    const std::regex link(R"(<li><a href="[0-9]+\.htm">([^<]*)</a></li>)");
    for (auto it = std::sregex_iterator(contents.begin(), contents.end(), link); it != std::sregex_iterator(); ++it)
        ++titles[(*it)[1]];
    EXPECT_GT(titles.size(), 20u);
    for (const auto& [title, count] : titles) EXPECT_EQ(count, 1) << title;
}

TEST(HelpPages, TheConsoleFiltersHaveAPage) {
    const std::string page = Read(kHelp / "20.htm");
    for (const char* option : {"/MAILDATES", "/SEARCHSUBJECT", "/SKIPSUBS", "/CONCURRENT"})
        EXPECT_NE(page.find(option), std::string::npos) << option;
}

}  // namespace
