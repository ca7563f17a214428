// An extension-manager add-in for the tests: its MainEntryPoint registers a
// password hook with the client that loaded it (the test program, whose
// symbols the add-in links against at load time).
#include <cstring>

#include "notes/notes_api.h"

namespace {

notes::STATUS AnswerPassword(notes::EMRECORD* record) {
    if (record->EId != notes::EM_GETPASSWORD) return notes::ERR_EM_CONTINUE;
    void** args = static_cast<void**>(record->Ap);
    const char password[] = "s3cret pass";
    std::memcpy(args[2], password, sizeof password - 1);
    *static_cast<notes::DWORD*>(args[1]) = sizeof password - 1;
    return notes::ERR_BSAFE_EXTERNAL_PASSWORD;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) notes::STATUS MainEntryPoint() {
    notes::HEMREGISTRATION handle = 0;
    return notes::ExtensionRegister(notes::EM_GETPASSWORD, notes::EM_REG_BEFORE, AnswerPassword, &handle);
}
