// The calendar and task output files: header and trailer variants, the
// companion CSV file, the VTODO writer's quoted-printable values, dates and
// long descriptions, and files that do not open or refuse a record.
#include "codec_options.h"
#include "module.h"
#include "qp_text.h"
#include "qp_value.h"
#include "task_companion_csv.h"
#include "temp_dir.h"
#include "vcs_output.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

FILETIME At(int year, int month, int day, int hour, int minute) {
    FILETIME date;
    com_Create_FileTime(month, day, year, hour, minute, 0, &date);
    return date;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class VcsOutputTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        com_SetGlobal(GLOBAL_WORKDIR, 0, Dir().c_str());
        com_SetGlobal(GLOBAL_MASTERLOG, 0, (Dir() + "vlmaster.log").c_str());
        gVCalWrapper = 0;
        gEmbedCalAttach = 0;
        gUtcTimes = 1;
        gCalUtf8 = 1;
    }
    void TearDown() override {
        for (auto& r : records_) com_Deallocate(r.get(), Dir().c_str());
        gVCalWrapper = 0;
        TempDirTest::TearDown();
    }

    mdat& Record(int objectType, const char* title) {
        records_.push_back(std::make_unique<mdat>());
        mdat& r = *records_.back();
        com_ResetObject(&r);
        r.ObjectType = objectType;
        r.Gen = static_cast<int>(records_.size());
        std::strcpy(r.ApptTitle, title);
        std::strcpy(r.UNID, title);
        r.StartDate = At(2024, 3, 5, 14, 30);
        r.EndDate = At(2024, 3, 9, 16, 0);
        r.Importance = IMPORTANCE_NORMAL;
        return r;
    }

    std::string Tasks(const std::initializer_list<mdat*>& tasks) {
        const std::string path = Dir() + "tasks.vcs";
        std::remove(path.c_str());
        CalendarOutputFile file;
        EXPECT_EQ(file.OpenTasks(path), 0);
        for (mdat* task : tasks) EXPECT_EQ(file.WriteTask(*task, Dir()), WRITE_OK);
        EXPECT_EQ(file.Close(), CLOSE_OK);
        return ReadFile(path);
    }

    std::string Log() const { return ReadFile(Dir() + "vlmaster.log"); }

    std::vector<std::unique_ptr<mdat>> records_;
};

TEST(QpValueTest, EncodesAndBreaksLines) {
    const struct {
        const char* name;
        std::string text;
        int column;
        std::string written;
    } cases[] = {
        {"line end", "a\r\nb", 38, "a=0D=0Ab\n"},
        {"lone LF and CR are line ends too", "a\nb\rc", 38, "a=0D=0Ab=0D=0Ac\n"},
        {"equals sign and bytes beyond ASCII", "x=1 \xc3\xa9", 34, "x=3D1 =C3=A9\n"},
        {"a blank that ends the value", "end ", 34, "end=20\n"},
        {"empty", "", 38, "\n"},
        {"a triplet that would pass column 75 goes to the next line", std::string(35, 'a') + "=", 38,
         std::string(35, 'a') + "=\n=3D\n"},
        {"a plain byte fills column 75", std::string(37, 'b'), 38, std::string(37, 'b') + "\n"},
        {"the next one does not, and the next line begins with it", std::string(38, 'b'), 38,
         std::string(37, 'b') + "=\nb\n"},
        {"a blank a soft break may follow is encoded", std::string(36, 'c') + " d", 38,
         std::string(36, 'c') + "=\n=20d\n"},
    };
    for (const auto& c : cases) {
        std::string out;
        QpValueWriter writer(out, c.column);
        writer.Put(c.text.data(), c.text.size());
        writer.Finish();
        EXPECT_EQ(out, c.written) << c.name;
    }
}

TEST(QpValueTest, LongTextsComeBackWholeInShortLines) {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += static_cast<char>(i % 7 == 0 ? '=' : i % 11 == 0 ? '\xe2' : i % 13 == 0 ? ' ' : 'a' + i % 26);
    std::string out = "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:";
    QpValueWriter writer(out, static_cast<int>(out.size()));
    // Fed in pieces, as the notes are read.
    for (size_t at = 0; at < text.size(); at += 100) writer.Put(text.data() + at, std::min<size_t>(100, text.size() - at));
    writer.Finish();
    for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_LE(end - start, 76u) << out.substr(start, end - start);
        EXPECT_NE(out[start], ' ') << out.substr(start, end - start);
    }
    EXPECT_EQ(QpProperty("\n" + out, "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:"), text);
}

TEST(CompanionCsvTest, LiesBesideTheOutputFile) {
    const std::string longDir = "/" + std::string(150, 'd');
    const struct {
        const char* output;
        std::string companion;
    } cases[] = {
        {"/out/cal.vcs", "/out/cal.CSV"},
        {"/Out/My.Cal.VCS", "/Out/My.Cal.CSV"},
        {"/out.vcs/cal", "/out.vcs/cal.CSV"},
        {"cal.vcs.bak", "cal.CSV"},
    };
    for (const auto& c : cases) EXPECT_EQ(CompanionCsvPath(c.output), c.companion) << c.output;
    EXPECT_EQ(CompanionCsvPath(longDir + "/cal.vcs"), longDir + "/cal.CSV");
}

TEST_F(VcsOutputTest, CalendarHeadersAndTrailers) {
    const struct {
        const char* name;
        bool ximian, wrapper;
        const char* begins;
        const char* ends;
        size_t calendars;
    } cases[] = {
        {"plain", false, false, "BEGIN:VCALENDAR\nVERSION:1.0\nPRODID:-//Velmora Migrator\nBEGIN:VEVENT\n", "END:VEVENT\nEND:VCALENDAR\n", 1},
        {"each event wrapped", false, true, "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:", "END:VCALENDAR\n\n", 2},
        {"Evolution", true, false, "BEGIN:VCALENDAR\nCALSCALE:GREGORIAN\nPRODID:-//Ximian//NONSGML Evolution",
         "END:VEVENT\nEND:VCALENDAR\n", 1},
    };
    for (const auto& c : cases) {
        const std::string path = Dir() + "cal.vcs";
        std::remove(path.c_str());
        gVCalWrapper = c.wrapper;
        CalendarOutputFile file;
        ASSERT_EQ(file.OpenCalendar(path, {c.ximian, false}), 0) << c.name;
        EXPECT_EQ(file.WriteEvent(Record(OBJ_APPT, "One"), Dir()), WRITE_OK);
        EXPECT_EQ(file.WriteEvent(Record(OBJ_APPT, "Two"), Dir()), WRITE_OK);
        EXPECT_EQ(file.Close(), CLOSE_OK);
        const std::string text = ReadFile(path);
        EXPECT_TRUE(text.starts_with(c.begins)) << c.name << "\n" << text;
        EXPECT_TRUE(text.ends_with(c.ends)) << c.name << "\n" << text;
        EXPECT_EQ(Count(text, "BEGIN:VCALENDAR"), c.calendars) << c.name;
        EXPECT_EQ(Count(text, "END:VCALENDAR"), c.calendars) << c.name;
        EXPECT_EQ(Count(text, "SUMMARY:"), 2u) << c.name;
    }
    const std::string evolution = ReadFile(Dir() + "cal.vcs");
    EXPECT_NE(evolution.find("\nTZID:/softwarestudio.org/Olson_20011030_5/Europe/London\n"), std::string::npos);
}

// The codec reads up to its own buffer's size of notes; a description far
// beyond the old 18 KB buffer is written without overrunning it.
TEST_F(VcsOutputTest, LongEventNotesStayInTheBuffer) {
    mdat& event = Record(OBJ_APPT, "Long");
    const std::string notes(30000, 'n');
    ASSERT_TRUE(com_WriteNotes(&event, notes.c_str(), Dir().c_str()));
    CalendarOutputFile file;
    ASSERT_EQ(file.OpenCalendar(Dir() + "cal.vcs", {false, true}), 0);
    EXPECT_EQ(file.WriteEvent(event, Dir()), WRITE_OK);
    EXPECT_EQ(file.Close(), CLOSE_OK);
    EXPECT_NE(ReadFile(Dir() + "cal.CSV").find("\"" + notes + "\""), std::string::npos);
}

TEST_F(VcsOutputTest, CompanionLines) {
    mdat& event = Record(OBJ_APPT, "Say \"hi\", all");
    event.Importance = IMPORTANCE_HIGH;
    com_WriteNotes(&event, "Bring \"the\" slides", Dir().c_str());
    mdat& reservation = Record(OBJ_APPT, "Room");
    reservation.entry_type = 1;  // a line of its own, no event
    reservation.Importance = IMPORTANCE_LOW;
    mdat& plain = Record(OBJ_APPT, "Plain");
    // The calendar writer leaves a changed occurrence's notes in its buffer:
    // they are not the record's.
    mdat_breakout* moved = com_AllocBreakout(&plain);
    moved->BoType = BO_CHANGED;
    moved->BoOrig = moved->BoStart = plain.StartDate;
    moved->BoEnd = plain.EndDate;
    WriteFile(Dir() + "bo.txt", "occurrence notes");
    std::strcpy(moved->BoNotesFile, (Dir() + "bo.txt").c_str());
    ++plain.breakouts;
    plain.Recur_Type = RECUR_DAILY;
    plain.Interval = 1;
    plain.EndType = RECUR_END_AFTER;
    plain.Occurrences = 3;

    CalendarOutputFile file;
    ASSERT_EQ(file.OpenCalendar(Dir() + "cal.vcs", {false, true}), 0);
    for (mdat* r : {&event, &reservation, &plain}) EXPECT_EQ(file.WriteEvent(*r, Dir()), WRITE_OK);
    EXPECT_EQ(file.Close(), CLOSE_OK);
    EXPECT_EQ(ReadFile(Dir() + "cal.CSV"),
              "\"Subject\",\"Start Date\",\"Due Date\",\"Date Completed\",\"Notes\",\"Priority\"\n"
              "\"Say \"\"hi\"\", all\",\"3/5/2024\",\"3/9/2024\",\"\",\"Bring 'the' slides\",\"High\"\n"
              "\"Room\",\"3/5/2024\",\"3/9/2024\",\"\",\"\",\"Low\"\n"
              "\"Plain\",\"3/5/2024\",\"3/9/2024\",\"\",\"\",\"\"\n");
    const std::string calendar = ReadFile(Dir() + "cal.vcs");
    EXPECT_EQ(calendar.find("SUMMARY:Room"), std::string::npos);
    EXPECT_EQ(Count(calendar, "BEGIN:VEVENT"), 3u);  // two events, one a changed occurrence

    // A second calendar folder of the job appends to both files.
    ASSERT_EQ(file.OpenCalendar(Dir() + "cal.vcs", {false, true}), 0);
    EXPECT_EQ(file.WriteEvent(Record(OBJ_APPT, "Later"), Dir()), WRITE_OK);
    EXPECT_EQ(file.Close(), CLOSE_OK);
    const std::string csv = ReadFile(Dir() + "cal.CSV");
    EXPECT_EQ(Count(csv, "\"Subject\""), 1u);
    EXPECT_TRUE(csv.ends_with("\"Plain\",\"3/5/2024\",\"3/9/2024\",\"\",\"\",\"\"\n"
                              "\"Later\",\"3/5/2024\",\"3/9/2024\",\"\",\"\",\"\"\n"));
}

TEST_F(VcsOutputTest, TaskLines) {
    mdat& task = Record(OBJ_TASK, "Pay = bills\r\nsecond line");
    task.Importance = IMPORTANCE_HIGH;
    task.percent = 40;
    std::strcpy(task.Categories, "Home;Bills, monthly");
    com_WriteNotes(&task, "a\r\nb", Dir().c_str());
    mdat& done = Record(OBJ_TASK, "Done");
    done.entry_type = TASK_COMPLETE;
    done.Importance = IMPORTANCE_LOW;
    done.StartDate = {};
    mdat& open = Record(OBJ_TASK, "Open");
    open.EndDate = {};
    const std::string text = Tasks({&task, &done, &open});
    EXPECT_TRUE(text.starts_with("BEGIN:VCALENDAR\nVERSION:1.0\nPRODID:-//Velmora Migrator\nBEGIN:VTODO\nVERSION:3.0\nUID:")) << text;
    EXPECT_TRUE(text.ends_with("END:VTODO\nEND:VCALENDAR\n"));
    const size_t start = text.find("BEGIN:VTODO"), second = text.find("BEGIN:VTODO", start + 1),
                 third = text.find("BEGIN:VTODO", second + 1);
    const std::string first = text.substr(start, second - start);
    const size_t uid = first.find("UID:") + 4;
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef", uid) - uid, 32u);
    EXPECT_NE(first.find("\nPRIORITY:1\nPERCENT-COMPLETE:40\nSTATUS:IN-PROCESS\n"
                         "SUMMARY;ENCODING=QUOTED-PRINTABLE:Pay =3D bills\n"
                         "DTSTART:20240305T143000Z\nDUE:20240309T160000Z\nCATEGORIES:Home,Bills\\, monthly\n"
                         "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab\nEND:VTODO\n"),
              std::string::npos)
        << first;
    const std::string completed = text.substr(second, third - second);
    EXPECT_NE(completed.find("\nPRIORITY:9\nPERCENT-COMPLETE:0\nSTATUS:COMPLETED\n"), std::string::npos);
    EXPECT_EQ(completed.find("DTSTART"), std::string::npos);
    EXPECT_NE(completed.find("\nDUE:20240309T160000Z\n"), std::string::npos);
    const std::string undue = text.substr(third);
    EXPECT_NE(undue.find("\nPRIORITY:5\n"), std::string::npos);
    EXPECT_NE(undue.find("\nDTSTART:20240305T143000Z\n"), std::string::npos);
    EXPECT_EQ(undue.find("DUE:"), std::string::npos);
}

TEST_F(VcsOutputTest, TaskDescriptionIsReadWhole) {
    mdat& task = Record(OBJ_TASK, "Long");
    std::string notes;
    for (int i = 0; notes.size() < 40000; ++i) notes += "line " + std::to_string(i) + " = x\r\n";
    ASSERT_TRUE(com_WriteNotes(&task, notes.c_str(), Dir().c_str()));
    const std::string text = Tasks({&task});
    EXPECT_EQ(QpProperty(text, "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:"), notes);
}

TEST_F(VcsOutputTest, TaskAttachments) {
    mdat& task = Record(OBJ_TASK, "With file");
    mdat_part* part = com_AllocPart(&task);
    part->PartType = PART_FILE;
    std::strcpy(part->PartName, "plan.txt");
    part->Len = 5;
    ++task.nparts;
    char path[1200];
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, Dir().c_str(), task.Gen, 0);
    WriteFile(path, "hello");
    gEmbedCalAttach = 1;
    const std::string text = Tasks({&task});
    gEmbedCalAttach = 0;
    EXPECT_NE(text.find("ATTACH;"), std::string::npos) << text;
    EXPECT_NE(text.find("aGVsbG8="), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_LT(text.find("ATTACH;"), text.find("END:VTODO"));
}

// Nothing is written into a file that is not open; a file that does not
// open fails the opening; a refused record leaves nothing behind.
TEST_F(VcsOutputTest, CalendarFilesThatFail) {
    CalendarOutputFile file;
    EXPECT_EQ(file.WriteTask(Record(OBJ_TASK, "Nowhere"), Dir()), WRITE_ITEM_FAILED);
    EXPECT_NE(Log().find("no task file is open; task \"Nowhere\""), std::string::npos);
    EXPECT_EQ(file.WriteEvent(Record(OBJ_APPT, "Nowhere"), Dir()), WRITE_ITEM_FAILED);

    EXPECT_EQ(file.OpenCalendar(Dir() + "no/such/cal.vcs", {}), 1);
    EXPECT_EQ(file.OpenTasks(Dir() + "no/such/tasks.vcs"), 1);
    EXPECT_EQ(file.WriteTask(Record(OBJ_TASK, "Still nowhere"), Dir()), WRITE_ITEM_FAILED);
    EXPECT_EQ(file.Close(), CLOSE_OK);

    // The companion file cannot be written: the calendar file gets no header.
    std::filesystem::create_symlink("/dev/full", Dir() + "cal.CSV");
    EXPECT_EQ(file.OpenCalendar(Dir() + "cal.vcs", {false, true}), 1);
    EXPECT_FALSE(Exists(Dir() + "cal.vcs"));
    EXPECT_EQ(file.WriteEvent(Record(OBJ_APPT, "Lost"), Dir()), WRITE_ITEM_FAILED);

    // A task file on a full disk.
    EXPECT_EQ(file.OpenTasks("/dev/full"), 1);
    EXPECT_NE(Log().find("cannot write to the output file /dev/full"), std::string::npos);

    // A record the disk refuses is cut off again; the file goes on.
    const std::string path = Dir() + "tasks.vcs";
    ASSERT_EQ(file.OpenTasks(path), 0);
    EXPECT_EQ(file.WriteTask(Record(OBJ_TASK, "First"), Dir()), WRITE_OK);
    mdat& unreadable = Record(OBJ_TASK, "Unreadable notes");
    ASSERT_TRUE(com_WriteNotes(&unreadable, "x", Dir().c_str()));
    char notes[1200];
    std::snprintf(notes, sizeof notes, PART_FILE_FORMAT, Dir().c_str(), unreadable.Gen, 0);
    std::filesystem::remove(notes);
    std::filesystem::create_directory(notes);  // opens, but cannot be read
    EXPECT_EQ(file.WriteTask(unreadable, Dir()), WRITE_ITEM_FAILED);
    EXPECT_EQ(file.WriteTask(Record(OBJ_TASK, "Third"), Dir()), WRITE_OK);
    EXPECT_EQ(file.Close(), CLOSE_OK);
    const std::string text = ReadFile(path);
    EXPECT_EQ(Count(text, "BEGIN:VTODO"), 2u) << text;
    EXPECT_EQ(text.find("Unreadable"), std::string::npos);
    EXPECT_EQ(Count(text, "END:VTODO"), 2u);
}

}  // namespace

namespace {

// A task file that is there (a user's own, or an earlier folder's) takes a
// folder's records before its END:VCALENDAR, whatever its line ends and the
// blank lines after it, in its own line ends; a folder that writes none
// leaves it byte for byte. A file that holds nothing gets the header.
TEST_F(VcsOutputTest, AFileThatIsThereTakesRecordsBeforeItsEnd) {
    const std::string path = Dir() + "kept.vcs";
    const std::string top = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\nSUMMARY:Mine\r\nEND:VTODO\r\n";
    const struct {
        std::string kept;
        bool record;
        std::string expected;  // the file after the folder
    } cases[] = {
        {top + "END:VCALENDAR\r\n\r\n", false, top + "END:VCALENDAR\r\n\r\n"},
        {top + "END:VCALENDAR\r\n\r\n", true, top + "BEGIN:VTODO\r\n"},
        {top + "End:VCalendar", true, top + "BEGIN:VTODO\r\n"},
        {"", false, "BEGIN:VCALENDAR\nVERSION:1.0\nPRODID:-//Velmora Migrator\nEND:VCALENDAR\n"},
        {"", true, "BEGIN:VCALENDAR\nVERSION:1.0\nPRODID:-//Velmora Migrator\nBEGIN:VTODO\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept + (c.record ? "+record" : ""));
        WriteFile(path, c.kept);
        CalendarOutputFile file;
        ASSERT_EQ(file.OpenTasks(path, HeaderMode::Append), 0);
        if (c.record) {
            EXPECT_EQ(file.WriteTask(Record(OBJ_TASK, "Later"), Dir()), WRITE_OK);
        }
        EXPECT_EQ(file.Close(), CLOSE_OK);
        const std::string text = ReadFile(path);
        EXPECT_TRUE(text.starts_with(c.expected)) << text;
        EXPECT_EQ(Count(text, "END:VCALENDAR") + Count(text, "End:VCalendar"), 1u) << text;
        if (c.record) {
            const std::string eol = c.kept.empty() ? "\n" : "\r\n";
            EXPECT_TRUE(text.ends_with("END:VTODO" + eol + "END:VCALENDAR" + eol)) << text;
            if (!c.kept.empty()) {
                EXPECT_EQ(Count(text, "\n"), Count(text, "\r\n")) << text;
            }
        }
    }
}

}  // namespace
