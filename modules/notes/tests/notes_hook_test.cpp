// The password hook: only the password event is answered, and a password
// longer than the client's buffer is declined, never copied past it.
#include "notes/notes_types.h"
#include "notes_logon.h"
#include "notes_session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A fake extension-manager event. The hook is told the buffer holds `capacity` bytes: the capacity
// is passed as a pointer-sized integer in args[0], the length goes out through args[1] and the
// buffer is args[2]. The real buffer is 32 bytes and filled with '#', so any byte the hook writes,
// even past the declared capacity, shows.
struct Prompt {
    char buffer[32];
    notes::DWORD length = 0;
    void* args[7];
    notes::EMRECORD record{};

    Prompt(notes::WORD event, size_t capacity) {
        std::memset(buffer, '#', sizeof buffer);
        args[0] = reinterpret_cast<void*>(static_cast<std::uintptr_t>(capacity));
        args[1] = &length;
        args[2] = buffer;
        record.EId = event;
        record.Ap = args;
    }
};

// "pass word" is 9 bytes and fits the declared 16, so it is copied and its length set. An event id
// other than EM_GETPASSWORD must leave both the length and the '#' fill untouched.
TEST(NotesHookTest, AnswersThePasswordEventOnly) {
    gSession.password = "pass word";
    Prompt prompt(notes::EM_GETPASSWORD, 16);
    EXPECT_EQ(NotesPasswordHook(&prompt.record), notes::ERR_BSAFE_EXTERNAL_PASSWORD);
    EXPECT_EQ(prompt.length, 9u);
    EXPECT_EQ(std::string(prompt.buffer, prompt.length), "pass word");

    Prompt other(74, 16);
    EXPECT_EQ(NotesPasswordHook(&other.record), notes::ERR_EM_CONTINUE);
    EXPECT_EQ(other.length, 0u);
    EXPECT_EQ(other.buffer[0], '#');
    gSession.password.clear();
}

// 20 bytes exceed the declared 16. All 32 bytes must still be '#': the hook writes nothing at all,
// not even the 16 that would fit.
TEST(NotesHookTest, DeclinesAPasswordLongerThanTheBuffer) {
    gSession.password = std::string(20, 'p');
    Prompt prompt(notes::EM_GETPASSWORD, 16);
    EXPECT_EQ(NotesPasswordHook(&prompt.record), notes::ERR_EM_CONTINUE);
    EXPECT_EQ(prompt.length, 0u);
    EXPECT_EQ(std::string(prompt.buffer, sizeof prompt.buffer), std::string(32, '#'));
    gSession.password.clear();
}

}  // namespace
