// A small mutation driver for the fuzz targets, used where no coverage-guided
// engine is linked in: it runs every seed given, then mutated copies of them
// for a number of runs, with a fixed seed so that a failure in CI reproduces.
// Under the sanitizers an input that ends the process is written to
// "fuzz-crash-<target>" first, to be run again alone.
#include "fuzz/FuzzTarget.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

using Input = std::vector<std::uint8_t>;

// The input being run, for the crash callback.
const Input* g_current = nullptr;
// A relative name, so the file lands in the working directory; main adds the program's name.
std::string g_crashFile = "fuzz-crash";

// Shared by the sanitizer's death callback and the signal handler. A null `g_current` means no
// input is being run, and then no file is made. An earlier crash file of the same name is
// overwritten.
void writeCurrentInput() {
    if (!g_current) return;
    if (std::FILE* file = std::fopen(g_crashFile.c_str(), "wb")) {
        std::fwrite(g_current->data(), 1, g_current->size(), file);
        std::fclose(file);
        std::fprintf(stderr, "fuzz: input written to %s (%zu bytes)\n", g_crashFile.c_str(),
                     g_current->size());
    }
}

// A negative `runs` sets no limit on the count, and `seconds` of 0 sets none on the time. With
// `runs` at 0 only the seeds are run, which is how a saved crash file is tried alone.
struct Options {
    long runs = 10000;
    unsigned seed = 1;
    std::size_t maxLength = 65536;
    long seconds = 0;
    std::vector<std::filesystem::path> seeds;
};

Options readOptions(int argc, char** argv) {
    Options options;
    for (int index = 1; index < argc; ++index) {
        std::string_view argument = argv[index];
        // Answers the text after the name, or null when the argument is another one: "-runs=500"
        // gives "500". It points into argv, so it ends in the null that atol and strtoul need.
        auto value = [&](std::string_view name) -> const char* {
            return argument.starts_with(name) ? argv[index] + name.size() : nullptr;
        };
        if (const char* runs = value("-runs="))
            options.runs = std::atol(runs);
        else if (const char* seed = value("-seed="))
            options.seed = static_cast<unsigned>(std::strtoul(seed, nullptr, 10));
        else if (const char* length = value("-max_len="))
            options.maxLength = static_cast<std::size_t>(std::atol(length));
        else if (const char* seconds = value("-max_total_time="))
            options.seconds = std::atol(seconds);
        else if (argument.starts_with("-"))
            std::cerr << "fuzz: ignoring " << argument << "\n";
        else
            options.seeds.emplace_back(argument);
    }
    return options;
}

// Reads the seeds in the order given. A folder gives its own regular files but not those of its
// subfolders, and a place that is neither folder nor file adds nothing.
std::vector<Input> readSeeds(const Options& options) {
    std::vector<Input> seeds;
    auto add = [&](const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        Input bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.size() > options.maxLength) bytes.resize(options.maxLength);
        seeds.push_back(std::move(bytes));
    };
    for (const auto& place : options.seeds) {
        if (std::filesystem::is_directory(place)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(place))
                if (entry.is_regular_file()) files.push_back(entry.path());
            // A directory is listed in no fixed order, and a seed's position decides which runs
            // mutate it, so without the sort one random seed could give different inputs on two
            // machines.
            std::sort(files.begin(), files.end());
            for (const auto& file : files)
                add(file);
        } else if (std::filesystem::is_regular_file(place)) {
            add(place);
        }
    }
    // One empty input stands in when there are no seeds: main takes a remainder by the number of
    // seeds, and the splice step picks one of them.
    if (seeds.empty()) seeds.emplace_back();
    return seeds;
}

// Bytes that open, close or separate structure in the formats the targets
// read; inserting them reaches far more paths than random bytes do.
constexpr std::array<std::string_view, 24> kTokens = {"{",
                                                      "}",
                                                      "[",
                                                      "]",
                                                      "\"",
                                                      ":",
                                                      ",",
                                                      "\\",
                                                      "\\u",
                                                      "\r\n",
                                                      "\n",
                                                      "\r\n\r\n",
                                                      "null",
                                                      "true",
                                                      "1e309",
                                                      "-0",
                                                      "0x",
                                                      "%2e",
                                                      "../",
                                                      "Content-Length: ",
                                                      "\xff",
                                                      "\xc0\x80",
                                                      "\xed\xa0\x80",
                                                      "[[[[[[[["};

// Makes inputs from a single random sequence. Each call goes on where the last one stopped, so a
// given run comes out the same only after the same earlier runs, with the same seed, seed files
// and length limit.
class Mutator {
  public:
    Mutator(unsigned seed, std::size_t maxLength) : m_random(seed), m_maxLength(maxLength) {}

    Input mutate(const Input& base, const std::vector<Input>& seeds) {
        Input bytes = base;
        // One to four edits are stacked on the copy. It may outgrow the limit between them and is
        // cut only at the end.
        int count = 1 + below(4);
        for (int step = 0; step < count; ++step)
            apply(bytes, seeds);
        if (bytes.size() > m_maxLength) bytes.resize(m_maxLength);
        return bytes;
    }

  private:
    // A number from 0 to bound - 1. The standard fixes what mt19937 yields but not what its
    // distributions do, so a plain remainder keeps the sequence the same across standard
    // libraries.
    int below(std::size_t bound) { return bound == 0 ? 0 : static_cast<int>(m_random() % bound); }

    // Applies one of eight edits, equally likely. Flipping, replacing, deleting and duplicating do
    // nothing to an empty input, which can grow only through the inserting cases.
    void apply(Input& bytes, const std::vector<Input>& seeds) {
        switch (below(8)) {
        case 0: // flip a bit
            // The shift makes a mask of one bit: bit 3 is 0x08, which turns 'a' (0x61) into 'i'
            // (0x69).
            if (!bytes.empty()) bytes[below(bytes.size())] ^= static_cast<std::uint8_t>(1u << below(8));
            break;
        case 1: { // an interesting byte
            static constexpr std::array<std::uint8_t, 8> kBytes = {0, 1, 0x7f, 0x80, 0xff, '0', '9', ' '};
            if (!bytes.empty()) bytes[below(bytes.size())] = kBytes[below(kBytes.size())];
            break;
        }
        case 2: { // insert random bytes
            // The extra 1 makes the end a valid place: two bytes can be inserted into at 0, 1 or
            // 2.
            std::size_t at = below(bytes.size() + 1);
            int length = 1 + below(8);
            for (int index = 0; index < length; ++index)
                bytes.insert(bytes.begin() + static_cast<long>(at), static_cast<std::uint8_t>(m_random()));
            break;
        }
        case 3: { // delete a range
            if (bytes.empty()) break;
            std::size_t at = below(bytes.size());
            // Bounded by what is left after `at`, so the range cannot pass the end: with 20 bytes
            // and `at` 15, the length is 1 to 5.
            std::size_t length = 1 + below(std::min<std::size_t>(bytes.size() - at, 16));
            bytes.erase(bytes.begin() + static_cast<long>(at),
                        bytes.begin() + static_cast<long>(at + length));
            break;
        }
        case 4: { // duplicate a range
            if (bytes.empty()) break;
            std::size_t at = below(bytes.size());
            std::size_t length = 1 + below(std::min<std::size_t>(bytes.size() - at, 64));
            // Copied out first, because a vector may not insert a range of its own elements: the
            // insertion can move them while they are read.
            Input copy(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + length));
            bytes.insert(bytes.begin() + static_cast<long>(below(bytes.size() + 1)), copy.begin(),
                         copy.end());
            break;
        }
        case 5: { // splice in part of another seed
            // Needs no such copy, since `bytes` is a separate vector from every seed. The same
            // seed may be picked as the one being mutated.
            const Input& other = seeds[below(seeds.size())];
            if (other.empty()) break;
            std::size_t from = below(other.size());
            std::size_t length = 1 + below(other.size() - from);
            bytes.insert(bytes.begin() + static_cast<long>(below(bytes.size() + 1)),
                         other.begin() + static_cast<long>(from),
                         other.begin() + static_cast<long>(from + length));
            break;
        }
        case 6: { // a structural token
            auto token = kTokens[below(kTokens.size())];
            bytes.insert(bytes.begin() + static_cast<long>(below(bytes.size() + 1)), token.begin(),
                         token.end());
            break;
        }
        default: { // overwrite digits with a large number
            static constexpr std::string_view kNumbers[] = {"4294967296", "-1", "1e308",
                                                            "99999999999999999999", "0.000001"};
            auto number = kNumbers[below(std::size(kNumbers))];
            std::size_t at = below(bytes.size() + 1);
            bytes.insert(bytes.begin() + static_cast<long>(at), number.begin(), number.end());
            break;
        }
        }
    }

    std::mt19937 m_random;
    std::size_t m_maxLength;
};

} // namespace

// Saves the input, then lets the signal end the process as it would have without a handler, so
// whoever started it still sees the real cause. The default action has to be restored before
// raising, or the signal would lead back here.
void writeInputAndDie(int signal) {
    writeCurrentInput();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

int main(int argc, char** argv) {
    Options options = readOptions(argc, argv);
    // Set before the callback and the handlers are installed, since both write to this name.
    g_crashFile = "fuzz-crash-" + std::filesystem::path(argv[0]).filename().string();
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(writeCurrentInput);
#endif
    // A target's own check (abort) and faults outside the sanitizers' reach.
    for (int signal : {SIGABRT, SIGSEGV, SIGFPE, SIGBUS})
        std::signal(signal, writeInputAndDie);
    auto seeds = readSeeds(options);
    // The seeds run first and unchanged. `seeds` is not altered afterwards, so pointers to its
    // elements stay valid.
    for (const auto& seed : seeds) {
        g_current = &seed;
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
    }

    Mutator mutator(options.seed, options.maxLength);
    const auto started = std::chrono::steady_clock::now();
    long done = 0;
    for (; options.runs < 0 || done < options.runs; ++done) {
        // Looked at between runs only, so one slow input can go past the limit. Time spent on the
        // seeds is not counted.
        if (options.seconds > 0 &&
            std::chrono::steady_clock::now() - started > std::chrono::seconds(options.seconds))
            break;
        // Takes the seeds in turn: with three of them, runs 0 to 4 start from seeds 0, 1, 2, 0 and
        // 1.
        Input input = mutator.mutate(seeds[static_cast<std::size_t>(done) % seeds.size()], seeds);
        g_current = &input;
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    // The last input went away with the loop, so a crash from here on must not try to write it.
    g_current = nullptr;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The rate covers mutated inputs alone: 10000 in 4.0 s prints 2500 per second. Reaching this
    // line means that no input ended the process.
    std::printf("fuzz: %zu seeds and %ld mutated inputs in %.1f s (%.0f per second), no failure\n",
                seeds.size(), done, elapsed, elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0);
    return 0;
}
