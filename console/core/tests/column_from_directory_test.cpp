// The directory search of the batch page over a small tree, with a fake
// Notes check.
#include "column_from_directory.h"
#include "delimited_grids.h"
#include "scripted_prompter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompter::Kind;
using Column = std::vector<std::string>;

// Answers 1 for paths holding "mail" when mail is wanted, or "book" when
// address books are; unavailable until `loads` is set.
class FakeNotesCheck : public NotesDatabaseCheck {
public:
    bool loads = true;
    int loadTries = 0;
    std::vector<std::string> checked;

    bool Available() const override { return available_; }
    // Each call counts one try and sets availability from loads, so a case can see whether a
    // search tries Load again after a failure.
    bool Load() override {
        ++loadTries;
        available_ = loads;
        return available_;
    }
    // Converts the bool to 1 or 0. It records every path, so cases can check which files were
    // checked and in what order.
    int Check(const std::string& path, int mail, int book) override {
        checked.push_back(path);
        return (mail && path.find("mail") != std::string::npos) || (book && path.find("book") != std::string::npos);
    }

private:
    // Starts false, so Available reports nothing loaded until Load succeeds.
    bool available_ = false;
};

// A progress view that records each directory shown and counts Open and Close calls. onSearching
// lets a case act in the middle of a search, as the cancel case does.
class QuietView : public SearchProgressView {
public:
    std::vector<std::string> searched;
    std::function<void()> onSearching;
    int opened = 0, closed = 0;

    void Open() override { ++opened; }
    void Close() override { ++closed; }
    void Searching(const std::string& directory) override {
        searched.push_back(directory);
        if (onSearching) onSearching();
    }
};

class DirectorySearch : public ::testing::Test {
protected:
    DirectorySearch() {
        // The process id keeps test processes that share TempDir from overwriting each other's
        // tree, and remove_all clears what an earlier run left behind.
        root = fs::path(::testing::TempDir()) / ("dirsearch_" + std::to_string(::getpid()));
        fs::remove_all(root);
        // The tree mixes extension case (b.PST), a name with two dots, a dot file, a dot directory
        // holding a PST, nested PSTs and three .nsf files for the Notes check.
        for (const char* file : {"a/archive.2019.pst", "a/b.PST", "a/notes.txt", "a/sub/c.pst", "a/sub/d.pst",
                                 ".hidden", "mail.nsf", "book.nsf", "other.nsf", ".git/x.pst", "e/f/g.pst"}) {
            fs::create_directories((root / file).parent_path());
            std::ofstream(root / file) << "x";
        }
        // A link back to root forms a loop. The recursive case expects nothing found through it,
        // yet the directory listing still shows "loop".
        fs::create_directory_symlink(root, root / "loop");
        // dir ends in '/', so expected paths are built by plain concatenation.
        dir = root.string() + "/";
    }
    ~DirectorySearch() override { fs::remove_all(root); }

    // Runs one search over rows with a new ColumnFromDirectory. It returns the searched column
    // from top to bottom with trailing empty cells dropped, and search.column counts from 1.
    Column Run(const ColumnSearch& search) {
        ColumnFromDirectory column(notes, prompter);
        BatchRowsGrid grid(rows);
        column.Run(search, grid, view);
        Column values;
        for (const BatchRow& row : rows) values.push_back(row.vars[search.column - 1]);
        while (!values.empty() && values.back().empty()) values.pop_back();
        return values;
    }

    fs::path root;
    std::string dir;
    std::vector<BatchRow> rows;
    FakeNotesCheck notes;
    ScriptedPrompter prompter;
    QuietView view;
};

TEST_F(DirectorySearch, SettingsChooseEntriesAndWhatIsWritten) {
    struct Case {
        const char* name;
        std::string directory, pattern;
        bool recursive, directories;
        EntryPart part;
        Column column;
    };
    // In the first case, a and a/sub each hold two PSTs yet appear once each. In the second,
    // archive.2019.pst loses only its last extension and b.PST matches *.pst.
    const Case cases[] = {
        {"each directory holding a PST once, depth first, a link loop and a dot directory left out", dir, "*.pst",
         true, false, EntryPart::kDirectoryOnly, {dir + "a", dir + "a/sub", dir + "e/f"}},
        {"the last dot cuts the extension; case does not count", dir + "a", "*.pst", false, false,
         EntryPart::kNameNoExtension, {"archive.2019", "b"}},
        {"a leading dot is no extension", dir, "*", false, false, EntryPart::kNameNoExtension,
         {".hidden", "book", "mail", "other"}},
        {"directories, never those beginning with a dot", dir, "*.*", false, true, EntryPart::kName,
         {"a", "e", "loop"}},
        {"the entire path", dir + "a/sub/", "?.pst", false, false, EntryPart::kEntirePath,
         {dir + "a/sub/c.pst", dir + "a/sub/d.pst"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rows.clear();
        ColumnSearch search{c.directory, c.pattern, c.recursive, 2, c.directories, c.part};
        EXPECT_EQ(Run(search), c.column);
        // The progress view opens only for recursive searches, and each Open is matched by a
        // Close.
        EXPECT_EQ(view.opened, c.recursive ? 1 : 0);
        EXPECT_EQ(view.closed, view.opened);
        // The counters are reset between cases because the fixture's view is shared.
        view.opened = view.closed = 0;
    }
}

TEST_F(DirectorySearch, ARunWritesItsColumnFromRowOneAndLeavesTheRest) {
    // Four rows are filled in columns 1 and 3. This shows that a run writes column 3 from the
    // first row down and leaves the other columns and the rows below unchanged.
    rows.resize(4);
    for (size_t n = 0; n < rows.size(); ++n) {
        rows[n].vars[0] = "user" + std::to_string(n);
        rows[n].vars[2] = "old" + std::to_string(n);
    }
    const Column written = Run({dir + "a/sub", "*.pst", false, 3, false, EntryPart::kName});
    EXPECT_EQ(written, (Column{"c.pst", "d.pst", "old2", "old3"}));
    EXPECT_EQ(rows[3].vars[0], "user3");

    // Nothing found: the box, and the grid as it was.
    prompter.Expect(Kind::kNotify, "No files matching that pattern were found");
    // An empty result only shows the notice, and the rows keep the earlier run's values.
    EXPECT_EQ(Run({dir, "*.none", true, 3, false, EntryPart::kName}), written);
}

TEST_F(DirectorySearch, TheNotesCheckKeepsMailFilesOrAddressBooks) {
    ColumnSearch search{dir, "*.nsf", false, 1, false, EntryPart::kName, true, true, false};
    // With mail wanted and the Notes group shown, only mail.nsf passes, although all three .nsf
    // files are checked in name order.
    EXPECT_EQ(Run(search), (Column{"mail.nsf"}));
    EXPECT_EQ(notes.checked, (Column{dir + "book.nsf", dir + "mail.nsf", dir + "other.nsf"}));

    rows.clear();
    search.mail = false;
    search.addressBook = true;
    EXPECT_EQ(Run(search), (Column{"book.nsf"}));
    // The second run reuses the check loaded by the first, so Load was tried only once across both
    // runs.
    EXPECT_EQ(notes.loadTries, 1);

    // Hidden, the group's boxes do nothing.
    rows.clear();
    search.restrictShown = false;
    EXPECT_EQ(Run(search), (Column{"book.nsf", "mail.nsf", "other.nsf"}));
}

TEST_F(DirectorySearch, WithoutNotesTheSearchRunsUncheckedAndTriesAgainNextTime) {
    // Every Load fails, so each run shows the notice, keeps all three files and tries Load again.
    notes.loads = false;
    const ColumnSearch search{dir, "*.nsf", false, 1, false, EntryPart::kName, true, true, false};
    for (int run = 1; run <= 2; ++run) {
        rows.clear();
        prompter.Expect(Kind::kNotify, "Error: Unable to load Notes - cannot check .nsf files");
        EXPECT_EQ(Run(search), (Column{"book.nsf", "mail.nsf", "other.nsf"}));
        EXPECT_EQ(notes.loadTries, run);
    }
    // Check is never called while Notes is unavailable.
    EXPECT_TRUE(notes.checked.empty());
}

TEST_F(DirectorySearch, ACancelledSearchEndsAtTheNextDirectoryAndTheNextRunIsWhole) {
    ColumnFromDirectory column(notes, prompter);
    BatchRowsGrid grid(rows);
    // Cancel comes while the second directory is shown; a search asked for
    // while the first one runs does nothing.
    view.onSearching = [&] {
        if (view.searched.size() == 1) {
            // A search started from inside the running one returns 0 and does not disturb the
            // running search.
            EXPECT_EQ(column.Run({dir, "*", true, 2, false, EntryPart::kName}, grid, view), 0u);
        }
        if (view.searched.size() == 2) column.Cancel();
    };
    // Cancel arrives while a/sub/ is shown, so only the two PSTs in a are counted, and the search
    // goes no further.
    EXPECT_EQ(column.Run({dir + "a", "*.pst", true, 1, false, EntryPart::kName}, grid, view), 2u);
    EXPECT_EQ(view.searched, (Column{dir + "a/", dir + "a/sub/"}));

    view.onSearching = nullptr;
    rows.clear();
    // A new run on the same object finds both PSTs, so a cancel does not carry over to the next
    // run.
    EXPECT_EQ(column.Run({dir + "a/sub", "*.pst", false, 1, false, EntryPart::kName}, grid, view), 2u);
}

TEST(WildcardPattern, MatchesAsTheFileSearchDoes) {
    // Matching ignores case, * may match nothing or span dots, and an empty pattern matches
    // nothing. *.* also matches a name with no dot.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"Mail.NSF", "*.nsf", true}, {"mail.nsf.bak", "*.nsf", false}, {"README", "*.*", true},
        {"abc", "a?c", true},        {"ac", "a?c", false},             {"a.b.c", "*.c", true},
        {"x", "", false},            {"aXbXc", "a*b*c", true},         {"aXbX", "a*b*c", false},
    };
    for (const auto& [name, pattern, matches] : cases) EXPECT_EQ(MatchesPattern(name, pattern), matches) << name << " " << pattern;
}

}  // namespace
