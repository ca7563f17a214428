// LoadDelimitedFile over a file of LINES batch lines (eight fields, some
// quoted, some Windows-1252) written into DIR: first into a grid that keeps
// no cell, which shows the reader's own memory, then into the batch grid.
// Prints lines per second and the peak memory of each; run with 50000 and
// 12500 and compare (the reader's memory the same, its time near four to
// one when linear).
#include "delimited_grids.h"
#include "high_water.h"
#include "program_usage.h"
#include "warning_log_prompter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Counts the cells it is given and keeps none.
class CountingGrid : public DelimitedGrid {
public:
    size_t cells = 0;
    size_t DataRows() const override { return rows_; }
    void AddRow() override { ++rows_; }
    bool CellEmpty(size_t, size_t) const override { return true; }
    void SetCell(size_t, size_t, std::string) override { ++cells; }

private:
    size_t rows_ = 0;
};

bool WriteFile(const std::string& path, long lines) {
    std::ofstream out(path, std::ios::binary);
    for (long i = 1; i <= lines; ++i)
        out << "user" << i << ";\"pass;" << i << "\";/srv/mail/user" << i
            << ".pst;caf\xE9;\"say \"\"hi\"\"\";6;7;8\r\n";
    out.close();
    return static_cast<bool>(out);
}

// Loads the file into the grid; prints and answers nothing on failure.
template <typename Grid>
bool Run(const char* label, const std::string& path, Grid& grid, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    WarningLogPrompter prompter;
    ResetHighWater();
    const long before = ResidentKb();
    const auto start = std::chrono::steady_clock::now();
    const DelimitedLoad load = LoadDelimitedFile(in, grid, kBatchLoad.firstColumn,
                                                 kBatchLoad.endColumn, limit, prompter);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %zu lines in %.3f s, %.0f lines/s, peak memory beyond the start %ld kB\n",
                label, load.rowsRead, seconds, load.rowsRead / seconds, HighWaterKb() - before);
    return true;
}

}  // namespace

const char* const kUsage = "usage: delimited_load_bench DIR LINES\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const long lines = std::atol(argv[2]);
    const std::string path = (std::filesystem::path(argv[1]) / "batch.csv").string();
    if (lines <= 0 || !WriteFile(path, lines)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    CountingGrid counting;
    std::vector<BatchRow> batch;
    BatchRowsGrid batchGrid(batch);
    const bool done = Run("reader alone", path, counting, static_cast<size_t>(lines) + 1) &&
                      Run("into the batch grid", path, batchGrid, kBatchLoad.rowLimit);
    std::filesystem::remove(path);
    return done ? 0 : 1;
}
