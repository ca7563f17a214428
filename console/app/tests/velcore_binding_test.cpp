/*
 * Tests VelcoreBinding on three libraries in the program directory: the built one binds every name
 * and its RemoveQuotes strips the quotes, one lacking an entry fails with that entry's position,
 * and a missing file fails with error 2.
 */
#include "velcore_binding.h"

#include <gtest/gtest.h>

namespace {

const std::string kProgramDir = std::string(VELMORA_PROGRAM_DIR) + "/";

TEST(VelcoreBinding, BindsEveryNameOfTheBuiltLibrary) {
    VelcoreBinding binding(kProgramDir + std::string(kVelcoreLibrary));
    ASSERT_TRUE(binding.ok()) << binding.message();
    char text[] = "\"quoted\"";
    binding.api().RemoveQuotes(text);
    EXPECT_STREQ(text, "quoted");
}

TEST(VelcoreBinding, MissingNameIsReportedByPosition) {
    VelcoreBinding binding(kProgramDir + "missing_entry_velcore.so");
    EXPECT_FALSE(binding.ok());
    // Positions count from 1 in kVelcoreEntryNames; position 7 there is com_Logoff.
    EXPECT_EQ(binding.message(), "Unable to load procedure 7 from DLL");
}

TEST(VelcoreBinding, MissingLibrary) {
    VelcoreBinding binding(kProgramDir + "no-such-velcore.so");
    EXPECT_FALSE(binding.ok());
    // rfind from 0 tests only the start of the message; what follows it holds dlerror's text.
    EXPECT_EQ(binding.message().rfind("Unable to load velcore.DLL, error 2.\n", 0), 0u)
        << binding.message();
}

}  // namespace
