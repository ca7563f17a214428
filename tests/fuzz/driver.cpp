// Runs a fuzz target without libFuzzer: replays its seed corpus, then feeds
// it MUTATIONS pseudo-random mutations of those seeds. The mutations come
// from a fixed seed and their count bounds the run, so every machine tries
// the same inputs and a failure found in CI comes back on the next run;
// scripts/fuzz.sh runs the same targets under libFuzzer for long searches.
//
//   <target> CORPUS_DIR [MUTATIONS]
//
// MUTATIONS defaults to 200000; VELMORA_FUZZ_SECONDS, when set, stops the
// run early after that many seconds (for a quick look by hand).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kInputMax = 1 << 16;

// xorshift64*: small, fast and the same on every machine.
class Random {
public:
    uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    size_t Below(size_t bound) { return bound == 0 ? 0 : Next() % bound; }

private:
    uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

std::vector<Bytes> ReadCorpus(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Bytes> corpus;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return corpus;
}

void Mutate(Bytes& input, const std::vector<Bytes>& corpus, Random& random) {
    static constexpr uint8_t kEdgeBytes[] = {0x00, 0x01, 0x02, 0x03, 0x0a, 0x0d, 0x2f, 0x5e,
                                             0x7f, 0x80, 0xfe, 0xff};
    const size_t steps = 1 + random.Below(4);
    for (size_t step = 0; step < steps; ++step) {
        const size_t at = random.Below(input.size() + 1);
        switch (random.Below(7)) {
        case 0:  // flip a bit
            if (at < input.size()) input[at] ^= static_cast<uint8_t>(1u << random.Below(8));
            break;
        case 1:  // an edge value
            if (at < input.size()) input[at] = kEdgeBytes[random.Below(sizeof kEdgeBytes)];
            break;
        case 2:  // a random byte inserted
            input.insert(input.begin() + static_cast<ptrdiff_t>(at),
                         static_cast<uint8_t>(random.Next()));
            break;
        case 3:  // a stretch removed
            input.erase(input.begin() + static_cast<ptrdiff_t>(at),
                        input.begin() + static_cast<ptrdiff_t>(
                                            std::min(input.size(), at + 1 + random.Below(16))));
            break;
        case 4:  // a stretch repeated
            if (at < input.size()) {
                const size_t length = std::min(input.size() - at, 1 + random.Below(64));
                const Bytes copy(input.begin() + static_cast<ptrdiff_t>(at),
                                 input.begin() + static_cast<ptrdiff_t>(at + length));
                input.insert(input.begin() + static_cast<ptrdiff_t>(at), copy.begin(), copy.end());
            }
            break;
        case 5:  // cut short
            input.resize(at);
            break;
        default:  // the tail of another seed spliced in
            if (!corpus.empty()) {
                const Bytes& other = corpus[random.Below(corpus.size())];
                const size_t from = random.Below(other.size() + 1);
                input.resize(at);
                input.insert(input.end(), other.begin() + static_cast<ptrdiff_t>(from),
                             other.end());
            }
            break;
        }
    }
    if (input.size() > kInputMax) input.resize(kInputMax);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR [MUTATIONS]\n", argv[0]);
        return 2;
    }
    const std::vector<Bytes> corpus = ReadCorpus(argv[1]);
    const unsigned long mutations = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 200000;
    const char* budget = std::getenv("VELMORA_FUZZ_SECONDS");
    const double seconds = budget ? std::atof(budget) : 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);

    for (const Bytes& seed : corpus) LLVMFuzzerTestOneInput(seed.data(), seed.size());

    Random random;
    unsigned long ran = 0;
    for (; ran < mutations; ++ran) {
        if (seconds > 0 && ran % 256 == 0 && std::chrono::steady_clock::now() > deadline) break;
        Bytes input = corpus.empty() ? Bytes{} : corpus[random.Below(corpus.size())];
        Mutate(input, corpus, random);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%zu seeds replayed, %lu mutations run\n", corpus.size(), ran);
    return 0;
}
