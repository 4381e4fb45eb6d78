// Replays seed corpora through the fuzz targets without libFuzzer, so the normal build
// and its sanitizer build keep every target compiling and every kept input passing.
//
//   velmora_fuzz_replay TARGET PATH...        each file (or each file of each folder)
//   velmora_fuzz_replay --check-folder DIR    every DIR/fuzz_*.cpp is built in, with a corpus
//
// A failing input aborts with the target's own message, after the line naming it. An
// input that makes the process grow past the memory bound fails as well: unbounded
// growth must not pass because the inputs kept here are small.
#include "replay_targets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Peak resident size the replay may reach, in MB; VELMORA_FUZZ_RSS_LIMIT_MB overrides it.
long rss_limit_mb()
{
    const char* text = std::getenv("VELMORA_FUZZ_RSS_LIMIT_MB");
    const long value = text ? std::atol(text) : 0;
    return value > 0 ? value : 1536;
}

long peak_rss_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

const ReplayTarget* find_target(const std::string& name)
{
    for (const ReplayTarget& t : replay_targets())
        if (name == t.name)
            return &t;
    return nullptr;
}

std::vector<fs::path> input_files(int count, char** paths)
{
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        const fs::path p(paths[i]);
        if (fs::is_directory(p)) {
            for (const fs::directory_entry& e : fs::directory_iterator(p))
                if (e.is_regular_file())
                    files.push_back(e.path());
        } else {
            files.push_back(p);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

int check_folder(const fs::path& folder)
{
    std::set<std::string> sources;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("fuzz_", 0) == 0 && e.path().extension() == ".cpp")
            sources.insert(e.path().stem().string());
    }
    int problems = 0;
    for (const std::string& name : sources) {
        if (!find_target(name)) {
            std::fprintf(stderr, "%s.cpp is not built into the replay\n", name.c_str());
            ++problems;
        }
        const fs::path corpus = folder / "corpus" / name;
        if (!fs::is_directory(corpus) || fs::is_empty(corpus)) {
            std::fprintf(stderr, "%s has no seed corpus in %s\n", name.c_str(), corpus.c_str());
            ++problems;
        }
    }
    for (const ReplayTarget& t : replay_targets())
        if (!sources.count(t.name)) {
            std::fprintf(stderr, "the replay holds %s, which has no source\n", t.name);
            ++problems;
        }
    std::printf("%zu targets\n", sources.size());
    return problems == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--check-folder") == 0)
        return check_folder(argv[2]);
    const ReplayTarget* target = argc >= 3 ? find_target(argv[1]) : nullptr;
    if (!target) {
        std::fprintf(stderr, "usage: %s TARGET PATH... | --check-folder DIR\ntargets:", argv[0]);
        for (const ReplayTarget& t : replay_targets())
            std::fprintf(stderr, " %s", t.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    const std::vector<fs::path> files = input_files(argc - 2, argv + 2);
    if (files.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 2;
    }

    int init_argc = 1;
    char** init_argv = argv;
    target->initialize(&init_argc, &init_argv);
    const long limit = rss_limit_mb();
    for (const fs::path& file : files) {
        std::printf("%s\n", file.c_str());
        std::fflush(stdout);
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        target->one_input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        if (peak_rss_mb() > limit) {
            std::fprintf(stderr, "%s: the process grew to %ld MB, past the bound of %ld MB\n", file.c_str(),
                         peak_rss_mb(), limit);
            return 1;
        }
    }
    std::printf("%s: %zu inputs replayed, peak %ld MB\n", target->name, files.size(), peak_rss_mb());
    return 0;
}
