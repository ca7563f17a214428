/*
 * Runs claims through three registries and then looks for the expected warnings in the master log.
 */
#include "target_folder_claims.h"

#include "velcore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(TargetFolderClaims, ASecondSourceFolderInOneTargetFolderIsNamed) {
    const std::string log = (std::filesystem::temp_directory_path() / "claims_vlmaster.log").string();
    // The log is removed first so that lines from an earlier run cannot satisfy the search.
    std::remove(log.c_str());
    com_SetGlobal(GLOBAL_MASTERLOG, 0, log.c_str());
    TargetFolderClaims anyCase(true), exactCase(false);
    EXPECT_TRUE(anyCase.Claim("Case", "Case"));
    EXPECT_TRUE(anyCase.Claim("Case", "Case"));  // the same folder again (a re-run, a second batch)
    // Case-insensitive keys make case and Case one folder, so a different source is refused, and
    // the warning names the first owner's shown name, Case.
    EXPECT_FALSE(anyCase.Claim("case", "Top^case"));
    TargetFolderClaims byId(false);
    EXPECT_TRUE(byId.Claim("GWF12", "Projects", "Migrated^Projects"));
    // With case-sensitive keys the id matches exactly, and Projects and projects still differ as
    // sources.
    EXPECT_FALSE(byId.Claim("GWF12", "projects", "Migrated^projects"));
    EXPECT_TRUE(exactCase.Claim("Case", "Case"));
    EXPECT_TRUE(exactCase.Claim("case", "case"));
    anyCase.Clear();
    EXPECT_TRUE(anyCase.Claim("case", "Top^case"));
    com_SetGlobal(GLOBAL_MASTERLOG, 0, "");
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    for (const char* line : {"VL Warning: folders Case and Top^case are written into one target folder, Case",
                             "VL Warning: folders Projects and projects are written into one target folder, "
                             "Migrated^Projects"})
        EXPECT_NE(text.str().find(line), std::string::npos) << text.str();
    std::remove(log.c_str());
}

}  // namespace
