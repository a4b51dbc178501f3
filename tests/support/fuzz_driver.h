#pragma once
// What the fuzz targets share beside libFuzzer: a random source that gives
// the same inputs on every system, and the program that runs a seeded corpus
// of made inputs, replays inputs from files, or writes seeds for libFuzzer:
//   PROGRAM [--iterations N] [--seed S]   N made inputs (default 20000)
//   PROGRAM FILE...                       the inputs in the files
//   PROGRAM --write-seeds DIR             64 made inputs as files

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

class FuzzRandom
{
public:
    explicit FuzzRandom(uint64_t seed) : m_state(seed) {}
    uint64_t next()   // splitmix64
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % uint64_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, size_t N>
    const T &pick(const T (&items)[N]) { return items[below(int(N))]; }

private:
    uint64_t m_state;
};

struct FuzzTarget
{
    const char *name;
    uint64_t seed;                                              // of the made inputs, by default
    std::function<std::string(FuzzRandom &)> make;             // one made input
    std::function<void(const uint8_t *, size_t)> run;          // one input through the target
    std::function<int(long iterations)> summary;               // after the made inputs: the exit code
};

inline int fuzzMain(int argc, char *argv[], const FuzzTarget &target)
{
    long iterations = 20000;
    uint64_t seed = target.seed;
    std::string seedDir;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--iterations" && i + 1 < argc)
            iterations = std::atol(argv[++i]);
        else if (arg == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 0);
        else if (arg == "--write-seeds" && i + 1 < argc)
            seedDir = argv[++i];
        else if (arg.starts_with("--"))
            return std::fprintf(stderr, "usage: %s [--iterations N] [--seed S] [--write-seeds DIR] [FILE...]\n",
                                argv[0]),
                   2;
        else
            files.push_back(arg);
    }
    FuzzRandom random(seed);
    if (!seedDir.empty()) {
        for (int n = 0; n < 64; ++n)
            std::ofstream(seedDir + "/seed-" + std::to_string(n), std::ios::binary) << target.make(random);
        return 0;
    }
    if (!files.empty()) {
        for (const std::string &file : files) {
            std::ifstream in(file, std::ios::binary);
            if (!in)
                return std::fprintf(stderr, "cannot read %s\n", file.c_str()), 1;
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            target.run(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        }
        std::printf("%s: %zu inputs replayed, no fault\n", target.name, files.size());
        return 0;
    }
    for (long n = 0; n < iterations; ++n) {
        const std::string bytes = target.make(random);
        target.run(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }
    return target.summary(iterations);
}
