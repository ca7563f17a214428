#include "held_lock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// A file (made by the lock) and a directory: a second open of either is told
// it is in use and by this process, and takes it once the first lets go. A
// path below a directory that is not there cannot be locked.
TEST(HeldLock, ASecondTakerLearnsWhoHoldsThePath) {
    const fs::path dir = fs::temp_directory_path() / ("held-lock-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const fs::path& path : {dir / "store.db", dir}) {
        SCOPED_TRACE(path.string());
        sys::HeldLock first, second;
        pid_t holder = -1;
        int error = -1;
        ASSERT_EQ(first.Take(path.string(), holder, error), sys::HeldLock::Result::Held);
        EXPECT_EQ(second.Take(path.string(), holder, error), sys::HeldLock::Result::InUse);
        EXPECT_EQ(holder, getpid());
        EXPECT_FALSE(second.Held());
        first.Release();
        EXPECT_EQ(second.Take(path.string(), holder, error), sys::HeldLock::Result::Held);
    }
    EXPECT_TRUE(fs::is_regular_file(dir / "store.db"));
    sys::HeldLock lock;
    pid_t holder = -1;
    int error = 0;
    EXPECT_EQ(lock.Take((dir / "missing" / "store.db").string(), holder, error), sys::HeldLock::Result::Failed);
    EXPECT_EQ(error, ENOENT);
    fs::remove_all(dir);
}

}  // namespace
