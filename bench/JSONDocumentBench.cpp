// Parse plus re-serialize with Tovo's format-preserving JSONDocument beside nlohmann/json's
// parse plus dump, on the standard nativejson-benchmark files and on a generated ~20 MB file
// shaped like a large ~/.claude.json. Prints MB/s for both and their ratio per file, then the
// memory a parsed document takes per input byte, counted through a replaced operator new.
//
// Rates are of CPU time, which includes the kernel's work on page faults. With glibc's default
// settings, the tens of megabytes that each round of the generated file allocates go back to
// the system when freed and fault in again on the next round; where page faults are dear (some
// virtual machines), that dominates JSONDocument's time on that file. To measure with a heap
// that keeps its memory, run with
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=4000000000:glibc.malloc.mmap_threshold=4000000000

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "core/json/JSONDocument.h"

// ---- Allocation counting -----------------------------------------------------------------------

namespace {

// Bytes held through operator new while counting is on, and their high-water mark. Usable
// sizes, so that what is freed matches what was counted.
struct AllocationCounter {
    // The three counters are plain statics without locking, so a measurement holds only while a
    // single thread allocates. The flag stays off during the timed benchmarks, where counting
    // would add a size lookup to every allocation.
    static inline bool counting = false;
    // Signed, because memory obtained before start() may be released while counting is on, which
    // takes the balance below zero.
    static inline std::int64_t current = 0;
    static inline std::int64_t peak = 0;

    static void start() {
        current = 0;
        peak = 0;
        counting = true;
    }
    static void stop() { counting = false; }
};

// Common path of the replaced operator new forms. Failure leaves here as an exception, which the
// nothrow forms turn back into null.
void* allocate(std::size_t size) {
    // malloc(0) may return null, which the next check would take for a failure. Asking for one
    // byte keeps null meaning "out of memory" and gives each zero-sized request its own address.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) throw std::bad_alloc();
    if (AllocationCounter::counting) {
        // The usable size can exceed the request: with 64-bit glibc, 20 bytes typically count as
        // 24. release() asks the same function, so a block adds and subtracts the same amount.
        AllocationCounter::current += static_cast<std::int64_t>(malloc_usable_size(memory));
        AllocationCounter::peak = std::max(AllocationCounter::peak, AllocationCounter::current);
    }
    return memory;
}

void release(void* memory) noexcept {
    // Deleting null is legal in C++, so it has to leave the counters alone.
    if (memory == nullptr) return;
    if (AllocationCounter::counting) {
        // The size must be read before the block is freed; afterwards the pointer may no longer be
        // passed to malloc_usable_size.
        AllocationCounter::current -= static_cast<std::int64_t>(malloc_usable_size(memory));
    }
    std::free(memory);
}

}  // namespace

// Replacing the global operators counts both libraries' allocations without either one knowing.
// The forms that take std::align_val_t are not replaced, so over-aligned memory stays outside the
// count.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        // The function is noexcept, so an exception escaping from allocate() would end the
        // program; callers of this form expect null instead.
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* memory) noexcept {
    release(memory);
}
void operator delete[](void* memory) noexcept {
    release(memory);
}
// The compiler may choose this sized form. The size it passes is ignored, because it is the
// requested size and the counter works in usable sizes.
void operator delete(void* memory, std::size_t) noexcept {
    release(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    release(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    release(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    release(memory);
}

namespace {

// ---- Inputs ------------------------------------------------------------------------------------

struct Input {
    // Completes the benchmark names "JSONDocument/..." and "nlohmann/...", under which
    // printSummary() looks up the rates, so it must be unique among the inputs.
    std::string name;
    std::string bytes;
};

// Stream buffer iterators copy every byte, white space included, which the later comparison with
// the written text depends on. A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A deterministic pseudo-random source (a 64-bit linear congruential generator).
class Random {
public:
    std::uint64_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after very short periods (the lowest one just
        // alternates), so they are dropped. What remains is a number below 2^31.
        return state_ >> 33;
    }
    // The bound must not be zero, since the remainder would then divide by zero; for pick() this
    // means a non-empty vector. Results run from 0 to bound - 1.
    std::size_t below(std::size_t bound) { return next() % bound; }
    std::string hex(std::size_t digits) {
        std::string text;
        for (std::size_t i = 0; i < digits; ++i)
            text += "0123456789abcdef"[below(16)];
        return text;
    }
    template <typename T> const T& pick(const std::vector<T>& items) {
        return items[below(items.size())];
    }

private:
    // A fixed seed, so every new Random yields the same sequence and the generated file does not
    // vary between runs.
    std::uint64_t state_ = 0x70766f;
};

std::string uuid(Random& random) {
    return random.hex(8) + "-" + random.hex(4) + "-" + random.hex(4) + "-" + random.hex(4) + "-" +
           random.hex(12);
}

// A prompt as users type them: code, quotes, backslashes, line breaks, tabs and non-ASCII text.
std::string prompt(Random& random) {
    static const std::vector<std::string> pieces = {
        "fix the failing test in src/model/TovoModel.cpp",
        "why does \"make test\" fail on CI?",
        "rename `takeHold` to `acquireHold` everywhere\n",
        "path: C:\\Users\\dev\\project\\main.cpp",
        "\tindented line with a tab",
        "caf\u00e9 na\u00efve r\u00e9sum\u00e9",
        "\u3053\u3093\u306b\u3061\u306f \U0001F600 \u2713",
        "```cpp\nint main() { return 0; }\n```",
        "add a test for the daylight-saving change at 02:30",
        "[Pasted text #1 +42 lines]",
    };
    std::string text;
    std::size_t count = 1 + random.below(6);
    for (std::size_t i = 0; i < count; ++i)
        text += (i > 0 ? " " : "") + random.pick(pieces);
    return text;
}

// Builds one project's entry. ordered_json keeps the members in the order written here, where
// nlohmann::json would sort them by key.
nlohmann::ordered_json project(Random& random, std::size_t index) {
    using nlohmann::ordered_json;
    ordered_json history = ordered_json::array();
    std::size_t prompts = 10 + random.below(40);
    for (std::size_t i = 0; i < prompts; ++i) {
        // Made an object explicitly: a default-constructed value is null, and the four in five
        // prompts without pasted text would then be written with null instead of {}.
        ordered_json pasted = ordered_json::object();
        if (random.below(5) == 0) {
            pasted["1"] = {
                {"id", 1}, {"type", "text"}, {"content", prompt(random) + prompt(random)}};
        }
        history.push_back({{"display", prompt(random)}, {"pastedContents", pasted}});
    }
    ordered_json files = ordered_json::array();
    for (std::size_t i = 0; i < 5; ++i) {
        files.push_back("src/" + random.hex(6) + "/" + random.hex(4) + ".cpp");
    }
    // A braced list is evaluated from left to right, so adding, removing or moving a field that
    // draws from `random` changes the values after it and all later projects. Empty lists are
    // spelled ordered_json::array() because a bare {} does not make an empty array.
    ordered_json entry = {
        {"allowedTools", ordered_json::array({"Bash(make test)", "Edit", "Read"})},
        {"history", history},
        {"mcpContextUris", ordered_json::array()},
        {"mcpServers",
         {{"tovo",
           {{"type", "stdio"}, {"command", "/usr/bin/tovo"}, {"args", {"__mcp"}}, {"env", {}}}}}},
        {"enabledMcpjsonServers", ordered_json::array()},
        {"disabledMcpjsonServers", ordered_json::array()},
        {"hasTrustDialogAccepted", random.below(2) == 0},
        {"projectOnboardingSeenCount", random.below(10)},
        {"hasClaudeMdExternalIncludesApproved", false},
        {"hasClaudeMdExternalIncludesWarningShown", false},
        {"exampleFiles", files},
        {"exampleFilesGeneratedAt", 1750000000000 + random.below(100000000)},
        {"lastCost", static_cast<double>(random.below(1000000)) / 10000.0},
        {"lastAPIDuration", random.below(10000000)},
        {"lastDuration", random.below(100000000)},
        {"lastLinesAdded", random.below(5000)},
        {"lastLinesRemoved", random.below(2000)},
        {"lastTotalInputTokens", random.below(1000000)},
        {"lastTotalOutputTokens", random.below(100000)},
        {"lastTotalCacheCreationInputTokens", random.below(1000000)},
        {"lastTotalCacheReadInputTokens", random.below(10000000)},
        {"lastSessionId", uuid(random)},
        {"lastModelUsage",
         {{"claude-opus-4-1",
           {{"inputTokens", random.below(100000)},
            {"outputTokens", random.below(100000)},
            {"costUSD", static_cast<double>(random.below(100000)) / 1000.0}}}}},
    };
    (void)index;
    return entry;
}

// `json` written with two-space indentation, for a place `depth` levels deep.
std::string nested(const nlohmann::ordered_json& json, int depth) {
    std::string text = json.dump(2);
    std::string indented;
    for (char c : text) {
        indented += c;
        // Line feeds inside strings are escaped by dump(), so the ones met here are all layout.
        // The first line gets no extra indentation because it follows its key. At depth 2, a
        // member that dump() indented by 2 spaces ends up at 6, and the closing brace at 4.
        if (c == '\n') indented.append(2 * static_cast<std::size_t>(depth), ' ');
    }
    return indented;
}

// About `targetBytes` of JSON shaped like a large ~/.claude.json, written as Claude Code writes
// it (two-space indentation, a final line feed), the same on every run.
std::string generatedConfiguration(std::size_t targetBytes) {
    using nlohmann::ordered_json;
    Random random;
    ordered_json tips = ordered_json::object();
    for (int tip = 0; tip < 60; ++tip)
        tips["tip-" + std::to_string(tip)] = tip * 7;
    std::string text = "{\n  \"numStartups\": 412,\n  \"installMethod\": \"native\",\n"
                       "  \"autoUpdates\": true,\n  \"userID\": \"" +
                       random.hex(64) + "\",\n  \"tipsHistory\": " + nested(tips, 1) +
                       ",\n  \"projects\": {";
    // The size is checked before each project, so the text passes the target by up to one project,
    // and the changelog comes on top of that.
    for (std::size_t index = 0; text.size() < targetBytes; ++index) {
        // The running index keeps the paths distinct even if the six hex digits repeat; duplicate
        // keys would make the object ambiguous to a parser.
        std::string path = "/home/user/src/" + random.hex(6) + "/project-" + std::to_string(index);
        text += (index == 0 ? "\n    " : ",\n    ") + ordered_json(path).dump() + ": " +
                nested(project(random, index), 2);
    }
    std::string changelog;
    for (int version = 200; version > 0; --version) {
        changelog += "## 1." + std::to_string(version) + ".0\n\n- " + prompt(random) + "\n- " +
                     prompt(random) + "\n\n";
    }
    // dump() turns the whole changelog, 200 sections with their line breaks, into one long escaped
    // string on a single line.
    return text + "\n  },\n  \"cachedChangelog\": " + ordered_json(changelog).dump() + "\n}\n";
}

std::vector<Input> loadInputs() {
    std::vector<Input> inputs;
    std::filesystem::path folder = std::filesystem::path(TOVO_SHARED_DATA_DIR) / "json-bench";
    for (const char* name : {"twitter.json", "canada.json", "citm_catalog.json"}) {
        // A missing standard file is reported and skipped, so the benchmark still runs with the
        // generated input alone.
        if (std::filesystem::exists(folder / name)) {
            inputs.push_back({name, readFile(folder / name)});
        } else {
            std::fprintf(stderr, "skipping %s: not in %s\n", name, folder.c_str());
        }
    }
    inputs.push_back({"claude-config (generated)", generatedConfiguration(20 << 20)});
    return inputs;
}

// ---- The two contenders ------------------------------------------------------------------------

std::string tovoRoundTrip(const std::string& bytes) {
    // The parsed document is a temporary that is destroyed before the function returns, so the
    // time to free it is part of the measured work.
    return tovo::JSONDocument::parse(bytes).serialized();
}

// nlohmann/json writes with the indentation JSONDocument detected, so both produce the same shape.
struct NlohmannLayout {
    int width = -1;  // -1: compact
    char character = ' ';
};

NlohmannLayout layoutOf(const std::string& bytes) {
    std::optional<std::string> indent = tovo::JSONDocument::parse(bytes).indent;
    if (!indent) return {};
    // Takes the indent to be one character repeated: four spaces give width 4 and a space, one tab
    // gives width 1 and a tab. front() needs the detected indent to be non-empty.
    return {static_cast<int>(indent->size()), indent->front()};
}

// nlohmann::json sorts object members by key, so this output can differ from the input in order.
// It is only timed, never compared with the input.
std::string nlohmannRoundTrip(const std::string& bytes, NlohmannLayout layout) {
    return nlohmann::json::parse(bytes).dump(layout.width, layout.character);
}

// ---- Reporting ---------------------------------------------------------------------------------

// The console report, and the bytes per second of each run kept for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto rate = run.counters.find("bytes_per_second");
            // Repetitions of a benchmark share one name, so the last one's rate remains.
            // Aggregates such as the mean carry a suffix in their name and get entries of their
            // own.
            if (rate != run.counters.end()) rates[run.benchmark_name()] = rate->second.value;
        }
    }

    std::map<std::string, double> rates;
};

double megabytes(double bytes) {
    return bytes / 1e6;
}

struct Footprint {
    std::int64_t peak;      // during parsing
    std::int64_t retained;  // the parsed document
};

// Runs `parse` once and reads the counters while its result is still alive. The input text was
// allocated before start(), so it is not part of either figure.
template <typename Parse> Footprint measure(Parse parse) {
    AllocationCounter::start();
    Footprint footprint{};
    {
        auto document = parse();
        benchmark::DoNotOptimize(document);
        // Has to be read inside this scope: the parser's temporaries are gone by now, while the
        // document still holds its memory. After the closing brace the balance would have dropped
        // again.
        footprint.retained = AllocationCounter::current;
        footprint.peak = AllocationCounter::peak;
    }
    AllocationCounter::stop();
    return footprint;
}

void printSummary(const std::vector<Input>& inputs, const RatioReporter& reporter) {
    std::printf("\nParse plus serialize, MB/s of input (1 MB = 10^6 bytes)\n");
    std::printf("%-28s %10s %14s %12s %8s  %s\n", "file", "bytes", "JSONDocument", "nlohmann",
                "ratio", "written back identical");
    for (const Input& input : inputs) {
        auto tovo = reporter.rates.find("JSONDocument/" + input.name);
        auto nlohmann = reporter.rates.find("nlohmann/" + input.name);
        // A benchmark filter on the command line can leave out either side, and without both there
        // is no ratio. The memory table below does not depend on the rates and covers every input.
        if (tovo == reporter.rates.end() || nlohmann == reporter.rates.end()) continue;
        std::string written = tovoRoundTrip(input.bytes);
        // A result that lacks only the file's final line feed still counts as identical: "{}"
        // written for "{}\n" is a yes, the reverse is a no.
        bool identical = written == input.bytes || written + "\n" == input.bytes;
        std::printf("%-28s %10zu %14.1f %12.1f %7.2fx  %s\n", input.name.c_str(),
                    input.bytes.size(), megabytes(tovo->second), megabytes(nlohmann->second),
                    tovo->second / nlohmann->second, identical ? "yes" : "no (re-laid out)");
    }

    std::printf("\nMemory of a parsed document per input byte (bytes from operator new)\n");
    std::printf("%-28s %16s %16s %16s %16s\n", "file", "JSONDocument", "JSONDocument", "nlohmann",
                "nlohmann");
    std::printf("%-28s %16s %16s %16s %16s\n", "", "peak", "retained", "peak", "retained");
    for (const Input& input : inputs) {
        // The local variable does not hide the namespace of the same name, since lookup before ::
        // ignores variables. The lambda returns the document itself, so measure() decides how long
        // it lives.
        Footprint tovo = measure([&] { return tovo::JSONDocument::parse(input.bytes); });
        Footprint nlohmann = measure([&] { return nlohmann::json::parse(input.bytes); });
        auto perByte = [&](std::int64_t bytes) {
            return static_cast<double>(bytes) / static_cast<double>(input.bytes.size());
        };
        std::printf("%-28s %16.2f %16.2f %16.2f %16.2f\n", input.name.c_str(), perByte(tovo.peak),
                    perByte(tovo.retained), perByte(nlohmann.peak), perByte(nlohmann.retained));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The registered lambdas refer to elements of this vector, so it must outlive the runs and
    // must not grow or shrink once registration has begun.
    std::vector<Input> inputs = loadInputs();
    for (const Input& input : inputs) {
        benchmark::RegisterBenchmark(("JSONDocument/" + input.name).c_str(),
                                     [&input](benchmark::State& state) {
                                         for (auto _ : state) {
                                             std::string out = tovoRoundTrip(input.bytes);
                                             benchmark::DoNotOptimize(out);
                                         }
                                         // The library divides this total by the elapsed time to
                                         // get bytes_per_second, the counter RatioReporter
                                         // collects. Ten rounds over 20 MB report 200 MB.
                                         state.SetBytesProcessed(
                                             static_cast<std::int64_t>(state.iterations()) *
                                             static_cast<std::int64_t>(input.bytes.size()));
                                     })
            ->Unit(benchmark::kMillisecond);
        // Finding the layout takes a parse of its own, so it happens once here, outside the timed
        // loop. The lambda copies the result because this variable ends with the loop pass.
        NlohmannLayout layout = layoutOf(input.bytes);
        benchmark::RegisterBenchmark(
            ("nlohmann/" + input.name).c_str(),
            [&input, layout](benchmark::State& state) {
                for (auto _ : state) {
                    std::string out = nlohmannRoundTrip(input.bytes, layout);
                    benchmark::DoNotOptimize(out);
                }
                state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                        static_cast<std::int64_t>(input.bytes.size()));
            })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    // Initialize() has removed the flags it knows from argv; anything left over, such as a
    // mistyped flag, stops the program before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    // Fills reporter.rates through ReportRuns(), so it has to finish before printSummary() reads
    // them.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(inputs, reporter);
    benchmark::Shutdown();
    return 0;
}
