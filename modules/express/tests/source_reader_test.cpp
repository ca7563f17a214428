// The Unison reader and count, the CalDAV listing and the entry count.
#include "caldav_listing.h"
#include "entry_count.h"
#include "reader_fixture.h"
#include "unison_reader.h"

#include <gtest/gtest.h>

namespace {

class UnisonTest : public ReaderTest {
protected:
    void Read(const std::string& text) {
        WriteFile(Dir() + "unison.txt", text);
        CalendarRun run = Run();
        // A fatal assertion here returns only from Read; the calling test goes on and then fails
        // on its own checks.
        ASSERT_TRUE(ReadUnisonFile(Dir() + "unison.txt", run, switches_));
        itemCount_ = run.itemCount;
    }
    int itemCount_ = 0;
};

// S counts minutes of local wall time from 1991-01-01; the record holds UTC.
TEST_F(UnisonTest, StartIsLocalWallTime) {
    // S 100 is 01:40 local on 1991-01-01. In New York (UTC-5) that is 06:40 UTC; in Kolkata
    // (UTC+5:30) it is 20:10 UTC the day before. D 30 adds 30 minutes for the end.
    const struct {
        const char* zone;
        const char* start;
        const char* end;
    } cases[] = {
        {"America/New_York", "1991-01-01 06:40:00", "1991-01-01 07:10:00"},
        {"Asia/Kolkata", "1990-12-31 20:10:00", "1990-12-31 20:40:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        ScopedProcessZone zone(c.zone);
        // Reset on each pass so the previous zone's record is not counted, while the work
        // directory stays Dir().
        recorder_ = Recorder{{}, {}, 0, Dir()};
        Read("S 100\nD 30\nT Meeting\n\n");
        ASSERT_EQ(recorder_.records.size(), 1u);
        EXPECT_EQ(recorder_.records[0].start, c.start);
        EXPECT_EQ(recorder_.records[0].end, c.end);
        EXPECT_EQ(recorder_.records[0].objectType, OBJ_APPT);
    }
}

TEST_F(UnisonTest, RecordsKeepTheirOwnNotesAndAttendees) {
    // The first record uses CRLF line ends and the second uses LF. The line that starts with a
    // space is not taken as a note, and "T Third" has no S line, so it gives no third record.
    // "[abc] Jane Doe" yields the attendee without its bracketed part.
    Read("S 100\r\nD 30\r\nT First\r\nC note one\r\nC [abc] Jane Doe\r\n\r\n"
         "S 200\nT Second\nC note two\n C ends the record\nT Third\n");
    ASSERT_EQ(recorder_.records.size(), 2u);
    // Notes are stored with CRLF even when the file used LF.
    EXPECT_EQ(recorder_.records[0].notes, "note one\r\n");
    EXPECT_EQ(recorder_.records[0].attendees, std::vector<std::string>{"Jane Doe"});
    EXPECT_EQ(recorder_.records[1].notes, "note two\r\n");
    EXPECT_TRUE(recorder_.records[1].attendees.empty());
    EXPECT_EQ(itemCount_, 2);
}

// A file saved in windows-1252, or in UTF-8 record by record: every field
// of a record, its note lines too, reads alike (UTF-8 when it is, else
// windows-1252), so "\x97", "\x80" and "\x8C" are a dash, a euro and an OE.
TEST_F(UnisonTest, EightBitFieldsAndNotesReadAlike) {
    // The split literals keep a following hex digit ('5', 'b', 'e') out of the preceding \x
    // escape. Each record's encoding is judged on its own, so the second record's UTF-8 is kept
    // byte for byte while the first is converted.
    Read("S 100\nD 30\nT Sitzung \x97 \x8Cuvre \x80" "5\nG Caf\xE9 M\xFCller\nC [abc] J\xF6rg B\xF6hm\n"
         "C Notiz: na\xEFve \x93Zitat\x94 \x80\n\n"
         "S 200\nT \xC3\x9C" "bersicht \xE2\x80\x94 UTF-8\nC Stra\xC3\x9F" "e\n\n");
    ASSERT_EQ(recorder_.records.size(), 2u);
    EXPECT_EQ(recorder_.records[0].title, "Sitzung \xE2\x80\x94 \xC5\x92uvre \xE2\x82\xAC" "5");
    EXPECT_EQ(recorder_.records[0].location, "Caf\xC3\xA9 M\xC3\xBCller");
    EXPECT_EQ(recorder_.records[0].attendees, std::vector<std::string>{"J\xC3\xB6rg B\xC3\xB6hm"});
    // Note lines are converted like the other fields, and CRLF is appended.
    EXPECT_EQ(recorder_.records[0].notes, "Notiz: na\xC3\xAFve \xE2\x80\x9CZitat\xE2\x80\x9D \xE2\x82\xAC\r\n");
    EXPECT_EQ(recorder_.records[1].title, "\xC3\x9C" "bersicht \xE2\x80\x94 UTF-8");
    EXPECT_EQ(recorder_.records[1].notes, "Stra\xC3\x9F" "e\r\n");
}

// Lines shorter than the fixed offsets give empty values; records without a
// start, or with a start that is no number, are not entries.
TEST_F(UnisonTest, ShortAndBrokenLines) {
    // Exactly one of the four blank-line-separated records is handed on. "S 0" is not handed on
    // either. Its short T and C lines give an empty title and a single empty attendee name.
    const std::string text = "S\nT\nC [\nC\nG\n\nS 0\nT Zero\n\nS x\nT Junk\n\nS 60\nD\nT\nC [ab\n\n";
    Read(text);
    ASSERT_EQ(recorder_.records.size(), 1u);
    EXPECT_EQ(recorder_.records[0].title, "");
    EXPECT_EQ(recorder_.records[0].attendees, std::vector<std::string>{""});
    // Checks that the FILE* overload of CountUnisonEntries agrees with what the reader handed on.
    // fmemopen takes a non-const buffer, but the stream is opened for reading only.
    FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    EXPECT_EQ(CountUnisonEntries(in), 1);
    std::fclose(in);
}

TEST_F(UnisonTest, TargetRefusalAndMissingFile) {
    // With every record refused, the reader reports ITEM_SKIPPED for it and leaves it out of the
    // item count.
    recorder_.answer = OUTPUT_NOT_WRITTEN;
    Read("S 100\nT Refused\n\n");
    EXPECT_EQ(StatusesOf("Refused"), std::vector<int>{ITEM_SKIPPED});
    EXPECT_EQ(itemCount_, 0);
    // A fresh run for a file that does not exist: the reader returns false and writes a warning to
    // the master log.
    CalendarRun run = Run();
    EXPECT_FALSE(ReadUnisonFile(Dir() + "missing.txt", run, switches_));
    EXPECT_NE(Log().find("VL Warning: fopen on file"), std::string::npos);
}

// Links are taken only under the sabre calendar path and only when ".ics?" follows the name, and
// the tag is matched in any case. "+" and "@" come back percent-escaped while "%20" stays as
// written. Names that would leave the collection, contain a control byte, or are 1500 characters
// long are dropped.
TEST(CalDavListing, LinksBecomeBareFileNames) {
    const struct {
        const char* name;
        std::string page;
        std::vector<std::string> names;
    } cases[] = {
        {"three links",
         "<!DOCTYPE html><a href=\"/sabre/caldav.php/calendars/u/c/one.ics?export\">"
         "<A HREF=\"/sabre/caldav.php/calendars/u/c/two.ics?x\"><a href=\"/sabre/caldav.php/calendars/u/c/3.ics?\">",
         {"one", "two", "3"}},
        {"escapes and blanks", "<a href=\"/sabre/caldav.php/calendars/u/c/a%20b+c@d.ics?\">", {"a%20b%2Bc%40d"}},
        {"names that leave the collection",
         "<a href=\"/sabre/caldav.php/calendars/u/c/..%2f..%2fetc.ics?\">"
         "<a href=\"/sabre/caldav.php/calendars/u/c/a%2Fb.ics?\">"
         "<a href=\"/sabre/caldav.php/calendars/u/c/x%0Ay.ics?\">"
         "<a href=\"/sabre/caldav.php/calendars/u/c/ok.ics?\">",
         {"ok"}},
        {"no links", "<!doctype html><a href=\"/other/x.ics?\">", {}},
        {"link without .ics?", "<a href=\"/sabre/caldav.php/calendars/u/c/x.ics\">", {}},
        {"a long name", "<a href=\"/sabre/caldav.php/calendars/u/c/" + std::string(1500, 'n') + ".ics?\">",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names = CalDavFileNames(c.page);
        // Relies on every returned name ending in ".ics"; a shorter name would make erase throw.
        for (std::string& name : names) name.erase(name.size() - 4);  // ".ics"
        EXPECT_EQ(names, c.names);
    }
}

class EntryCountTest : public TempDirTest {};

TEST_F(EntryCountTest, CountsUpToTheCalendarEnd) {
    // "begin:  vevent" counts, so case and blanks after the colon are ignored. Counting stops at
    // "END: VCALENDAR", so the last BEGIN:VEVENT is not counted: 2 VEVENT and 1 VTODO.
    WriteFile(Dir() + "a.ics",
              "BEGIN:VCALENDAR\nBEGIN:VEVENT\nEND:VEVENT\nbegin:  vevent\nEND:VEVENT\nBEGIN:VTODO\n"
              "END:VTODO\nEND: VCALENDAR\nBEGIN:VEVENT\n");
    // The second BEGIN:VEVENT follows 5000 'x' on the same line, so it is not at a line start;
    // only the first and third count, giving 2.
    WriteFile(Dir() + "b.ics", "BEGIN:VEVENT\r\n" + std::string(5000, 'x') + "BEGIN:VEVENT\r\nBEGIN:VEVENT\n");
    const std::string list = Dir() + kCalDavListName;
    EXPECT_EQ(CountEntries(Dir() + "a.ics", "VEVENT", list).count, 2);
    EXPECT_EQ(CountEntries(Dir() + "a.ics", "VTODO", list).count, 1);
    EXPECT_EQ(CountEntries(Dir() + "b.ics", "VEVENT", list).count, 2);
    // The wildcard sums over both files: 2 + 2 = 4.
    EXPECT_EQ(CountEntries(Dir() + "*.ics", "VEVENT", list).count, 4);
    // A missing file counts 0 rather than failing.
    EXPECT_EQ(CountEntries(Dir() + "missing.ics", "VEVENT", list).count, 0);
}

// An HTML page is counted as a CalDAV listing: one entry per link, with the bare names written one
// per line, ".ics" kept, to the list file.
TEST_F(EntryCountTest, HtmlPageIsACalDavListing) {
    WriteFile(Dir() + "page.html",
              "<!DOCTYPE html><html><a href=\"/sabre/caldav.php/calendars/u/c/one.ics?e\">"
              "<a href=\"/sabre/caldav.php/calendars/u/c/two.ics?e\"></html>");
    const std::string list = Dir() + kCalDavListName;
    const EntryCount count = CountEntries(Dir() + "page.html", "VEVENT", list);
    EXPECT_TRUE(count.calDav);
    EXPECT_EQ(count.count, 2);
    EXPECT_EQ(ReadFile(list), "one.ics\ntwo.ics\n");
}

}  // namespace
