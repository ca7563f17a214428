// The console's loader of the Notes database check, over a small library
// that exports com_NSFCheck.
#include "velnotes_check.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

int gVersionCalls = 0;
// Counts the calls made through the api table, so the test can see how often Load asks for the
// Notes version.
int CountVersionCall() { return ++gVersionCalls; }

TEST(VelnotesCheck, LoadsOnceStartsNotesOnceAndAsksTheLibrary) {
    VelcoreApi api{};
    api.CheckNotesVersion = &CountVersionCall;

    // A path with an extra suffix gives a library that cannot be opened.
    VelnotesCheck missing(api, std::string(NSF_CHECK_LIBRARY) + ".absent");
    EXPECT_FALSE(missing.Load());
    EXPECT_FALSE(missing.Available());
    // Before a successful Load, Check answers 0 without calling anything.
    EXPECT_EQ(missing.Check("/x/mail.nsf", 1, 0), 0);

    VelnotesCheck notes(api, NSF_CHECK_LIBRARY);
    ASSERT_TRUE(notes.Load());
    EXPECT_TRUE(notes.Load());
    // Two calls: one from the failed Load and one from the first successful Load; the second Load
    // returns at once because the export is already found.
    EXPECT_EQ(gVersionCalls, 2);
    // Opening the already loaded library returns that same instance, so its start counter shows
    // the calls Load made.
    void* library = dlopen(NSF_CHECK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    const auto starts = reinterpret_cast<int (*)()>(dlsym(library, "NsfCheckStarts"));
    ASSERT_NE(starts, nullptr);
    EXPECT_EQ(starts(), 1);
    dlclose(library);

    // Check hands the path and both flags to the library's export and returns its answer
    // unchanged.
    EXPECT_EQ(notes.Check("/srv/mail/ann.nsf", 1, 0), 1);
    EXPECT_EQ(notes.Check("/srv/mail/ann.nsf", 0, 1), 0);
    EXPECT_EQ(notes.Check("/srv/names.nsf", 0, 1), 1);
}

}  // namespace
