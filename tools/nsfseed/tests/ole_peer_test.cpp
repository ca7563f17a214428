// OLE objects seeded by nsfseed come out of a note through the client's
// calls as compound files that python3-olefile reads, with the seeded
// streams.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "notes/notes_api.h"
#include "notes/notes_cd_layout.h"
#include "run_program.h"

namespace notes::testing {
namespace {

using mapitools::testing::Program;
using mapitools::testing::RunProgram;
namespace fs = std::filesystem;

constexpr char kDescription[] = R"({
  "client": {"directory": "client", "user": "CN=Ole User/O=Acme", "password": "pw",
             "ini": {"MailFile": "mail.nsf"}},
  "databases": [{"path": "client/mail.nsf", "info": "Mail\n\n\nStdR85Mail",
    "notes": [{"items": [{"name": "Form", "text": "Memo"}],
               "ole_objects": [
                 {"name": "EXT1", "streams": [{"path": "Word.Document.8/WordDocument", "text": "word body"},
                                              {"path": "Word.Document.8/1Table", "hex": "00010203"}]},
                 {"name": "EXT2", "streams": [{"path": "\u0001Ole10Native", "text": "package"}]}]}]}]})";

constexpr char kListStreams[] =
    "import olefile, sys\n"
    "o = olefile.OleFileIO(sys.argv[1])\n"
    "with open(sys.argv[2], 'w') as out:\n"
    "    for e in sorted(o.listdir()):\n"
    "        out.write('/'.join(e).replace('\\x01', '^A') + '=' + o.openstream(e).read().hex() + '\\n')\n";

STATUS Answer(EMRECORD* record) {
    void** args = static_cast<void**>(record->Ap);
    std::memcpy(args[2], "pw", 2);
    *static_cast<DWORD*>(args[1]) = 2;
    return ERR_BSAFE_EXTERNAL_PASSWORD;
}

struct Names {
    std::vector<std::string> names;
};

STATUS TakeObjectName(const char* record, WORD type, DWORD length, void* context) {
    if (type != SIG_CD_OLEOBJ_INFO) return NOERROR;
    CDFIELDS fields;
    if (STATUS s = StoredRecordRead(record, length, CD_STORED_OLEOBJ_INFO, &fields)) return s;
    DWORD n = std::min(CdFieldValue(&fields, "FileObjectNameLength"), fields.VariableLength);
    static_cast<Names*>(context)->names.emplace_back(fields.Variable, n);
    return NOERROR;
}

TEST(OlePeer, ExtractedObjectsAreCompoundFilesOlefileReads) {
    if (!fs::exists("/usr/bin/python3") ||
        RunProgram({"/usr/bin/python3", "-c", "import olefile"}) != 0)
        FAIL() << "python3-olefile is not installed";
    std::string pattern = (fs::temp_directory_path() / "nsf-ole-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::string dir = pattern + "/";
    std::ofstream(dir + "in.json") << kDescription;
    std::ofstream(dir + "list.py") << kListStreams;
    ASSERT_EQ(RunProgram({Program("nsfseed"), dir + "in.json", dir + "seed"}), 0);

    std::string ini = "=" + dir + "seed/client/notes.ini";
    const char* argv[] = {"", ini.c_str()};
    ASSERT_EQ(NotesInitExtended(2, argv), NOERROR);
    HEMREGISTRATION hook = 0;
    ASSERT_EQ(ExtensionRegister(EM_GETPASSWORD, EM_REG_BEFORE, Answer, &hook), NOERROR);
    DBHANDLE db = nullptr;
    ASSERT_EQ(NSFDBOpenExtended("mail.nsf", 128, nullptr, nullptr, &db), NOERROR);
    NOTEID id = 0;
    ASSERT_EQ(NSFSearch(db, nullptr, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr,
                        [](void* out, const SEARCH_MATCH* m) -> STATUS {
                            *static_cast<NOTEID*>(out) = m->NoteID;
                            return NOERROR;
                        },
                        &id),
              NOERROR);
    NOTEHANDLE note = nullptr;
    ASSERT_EQ(NSFNoteOpen(db, id, 0, &note), NOERROR);
    Names objects;
    ASSERT_EQ(RichTextItemEnumerate(note, "$OLEOBJINFO", TakeObjectName, &objects), NOERROR);
    ASSERT_EQ(objects.names, (std::vector<std::string>{"EXT1", "EXT2"}));
    std::string listing;
    for (const std::string& name : objects.names) {
        std::string file = dir + name + ".OLE";
        ASSERT_EQ(OleObjectExtract(file.c_str(), note, name.c_str()), NOERROR);
        ASSERT_EQ(RunProgram({"/usr/bin/python3", dir + "list.py", file, dir + "list.txt"}), 0) << name;
        std::ifstream in(dir + "list.txt");
        listing += std::string(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(listing,
              "Word.Document.8/1Table=00010203\n"
              "Word.Document.8/WordDocument=" "776f726420626f6479\n"
              "^AOle10Native=7061636b616765\n");
    EXPECT_EQ(OleObjectExtract((dir + "x.OLE").c_str(), note, "EXT9"), ERR_NOT_FOUND);
    NSFNoteClose(note);
    DatabaseClose(db);
    ExtensionDeregister(hook);
    NotesTerm();
    fs::remove_all(pattern);
}

}  // namespace
}  // namespace notes::testing
