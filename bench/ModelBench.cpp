// The model's store and the history panel's queries, on a full 189-day history.
//
// save and load run on real files in a temporary folder (their cost is mostly the disk's
// fsync); the panel queries run on a model built on still ports, as the panel makes them every
// second while it is open. The whole one-second tick of the panel has to stay far below a
// millisecond.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/model/HistoryStore.h"
#include "core/model/TovoModel.h"
#include "core/time/Calendar.h"

namespace tovo {
namespace {

// Ports that stand still: the clock reads one moment and the ticker is fired by hand.
class StillLoop final : public MainLoop {
public:
    explicit StillLoop(Date now) : now_(now) {}
    Date now() const override { return now_; }
    Calendar calendar() const override { return Calendar("Europe/Berlin", "de_DE"); }
    void post(std::function<void()> work) override { work(); }
    Registration repeating(Seconds interval, Seconds, std::function<void()> action) override {
        if (interval == TovoModel::tickerInterval) ticker = std::move(action);
        return Registration([this, interval] {
            if (interval == TovoModel::tickerInterval) ticker = nullptr;
        });
    }
    Registration at(Date, Seconds, std::function<void()>) override { return {}; }
    Registration watchReadable(int, std::function<void()>) override { return {}; }
    Registration watchWritable(int, std::function<void()>) override { return {}; }

    std::function<void()> ticker;

private:
    Date now_;
};

struct QuietProcess final : KeepAwakeProcess {
    void terminate() override {}
};
struct QuietLauncher final : KeepAwakeLauncher {
    Result launch(int32_t, Ended) override { return std::make_unique<QuietProcess>(); }
};
struct NoProcesses final : ProcessWatcher {
    bool isAlive(int32_t) override { return false; }
    std::optional<Registration> watchExit(int32_t, std::function<void()>) override {
        return Registration();
    }
};
struct QuietPulse final : ActivityPulse {
    void post() override {}
    bool hasChannel() override { return true; }
};
struct NoPower final : PowerSources {
    std::vector<PowerSourceDescription> sources() override { return {}; }
    Registration subscribe(std::function<void()>) override { return {}; }
    void setInterested(bool) override {}
};
struct NoLoginItems final : LoginItemService {
    Status status() override { return Status::notRegistered; }
    std::optional<std::string> registerItem() override { return {}; }
    std::optional<std::string> unregisterItem() override { return {}; }
};
struct NoSystemEvents final : SystemEvents {
    Registration subscribe(Handlers) override { return {}; }
};
struct NoLog final : SystemLog {
    void write(std::string_view) override {}
};

// 2026-12-16 12:00 in Berlin.
const Date today = dateFromSecondsSince1970(1797418800);

History fullHistory() {
    const Calendar calendar("Europe/Berlin", "de_DE");
    History history;
    const Date start = *calendar.startOfDay(today);
    for (int day = 0; day <= History::retentionDays; ++day) {
        const Date date = *calendar.addingDays(-day, start);
        history.totals[calendar.dayKey(date)] = Seconds{1000.0 + 97.0 * day};
    }
    history.carried = Seconds{123456.5};
    history.sessionCount = 1234;
    history.lastSessionDuration = Seconds{5400.25};
    return history;
}

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovo-bench-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// A model with the full history and the ports it runs on.
struct PanelFixture {
    TemporaryFolder folder;
    StillLoop loop{today};
    QuietLauncher keepAwake;
    NoProcesses processes;
    QuietPulse pulse;
    NoPower power;
    NoLoginItems loginItems;
    NoSystemEvents systemEvents;
    NoLog log;
    std::unique_ptr<TovoModel> model;

    PanelFixture() {
        const auto store = folder.path / "history.json";
        HistoryStore(store).save(fullHistory(), Preferences{});
        model = std::make_unique<TovoModel>(
            Ports{loop, keepAwake, processes, pulse, power, loginItems, systemEvents, log, 1},
            store);
    }
};

void StoreSave(benchmark::State& state) {
    TemporaryFolder folder;
    HistoryStore store(folder.path / "history.json");
    const History history = fullHistory();
    const Preferences prefs;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.save(history, prefs).written);
}
BENCHMARK(StoreSave)->Unit(benchmark::kMicrosecond);

// Baseline: the same bytes written in place, without a temporary file or syncing.
void StoreWriteInPlace(benchmark::State& state) {
    TemporaryFolder folder;
    const auto file = folder.path / "history.json";
    const auto text = encodeStore(fullHistory(), Preferences{});
    for (auto _ : state) {
        std::FILE* out = std::fopen(file.c_str(), "w");
        if (out == nullptr) {
            state.SkipWithError("cannot write the temporary folder");
            break;
        }
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
}
BENCHMARK(StoreWriteInPlace)->Unit(benchmark::kMicrosecond);

// The save without its disk: the text that is written.
void StoreEncode(benchmark::State& state) {
    const History history = fullHistory();
    const Preferences prefs;
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeStore(history, prefs));
}
BENCHMARK(StoreEncode)->Unit(benchmark::kMicrosecond);

// What load does with the file: read, decode and fold.
void StoreLoad(benchmark::State& state) {
    TemporaryFolder folder;
    HistoryStore store(folder.path / "history.json");
    store.save(fullHistory(), Preferences{});
    const Calendar calendar("Europe/Berlin", "de_DE");
    for (auto _ : state) {
        auto contents = store.load();
        contents.history->foldOldDays(today, calendar);
        benchmark::DoNotOptimize(contents);
    }
}
BENCHMARK(StoreLoad)->Unit(benchmark::kMicrosecond);

// Creating the model reads its store: load plus the first schedule evaluation.
void ModelCreation(benchmark::State& state) {
    PanelFixture fixture;
    const auto store = fixture.folder.path / "history.json";
    Ports ports{fixture.loop,         fixture.keepAwake, fixture.processes,
                fixture.pulse,        fixture.power,     fixture.loginItems,
                fixture.systemEvents, fixture.log,       1};
    for (auto _ : state) {
        TovoModel model(ports, store);
        benchmark::DoNotOptimize(model.history().totals.size());
    }
}
BENCHMARK(ModelCreation)->Unit(benchmark::kMicrosecond);

// Baseline: every cell by the calendar's day arithmetic.
void GridColumnsByCalendarArithmetic(benchmark::State& state) {
    const Calendar calendar("Europe/Berlin", "de_DE");
    for (auto _ : state) {
        std::vector<std::vector<Date>> columns;
        const auto week = calendar.weekInterval(today);
        for (int k = -(TovoModel::gridWeeks - 1); k <= 0; ++k) {
            const auto start = calendar.addingDays(7 * k, week->start);
            std::vector<Date> column;
            for (int n = 0; n < 7; ++n)
                column.push_back(*calendar.addingDays(n, *start));
            columns.push_back(std::move(column));
        }
        benchmark::DoNotOptimize(columns);
    }
}
BENCHMARK(GridColumnsByCalendarArithmetic)->Unit(benchmark::kMicrosecond);

void GridColumns(benchmark::State& state) {
    const Calendar calendar("Europe/Berlin", "de_DE");
    for (auto _ : state) {
        benchmark::DoNotOptimize(TovoModel::gridColumns(today, TovoModel::gridWeeks, calendar));
    }
}
BENCHMARK(GridColumns)->Unit(benchmark::kMicrosecond);

void TotalFor182Days(benchmark::State& state) {
    PanelFixture fixture;
    const Calendar calendar = fixture.loop.calendar();
    const auto columns = TovoModel::gridColumns(today, TovoModel::gridWeeks, calendar);
    for (auto _ : state) {
        Seconds sum{0};
        for (const auto& column : columns) {
            for (const Date day : column)
                sum += fixture.model->total(day, calendar);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["perCall"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 182,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(TotalFor182Days)->Unit(benchmark::kMicrosecond);

// Baseline: the map lookups alone, with the day keys computed beforehand.
void TotalFor182DaysByKnownKeys(benchmark::State& state) {
    const History history = fullHistory();
    const Calendar calendar("Europe/Berlin", "de_DE");
    std::vector<std::string> keys;
    for (const auto& column : TovoModel::gridColumns(today, TovoModel::gridWeeks, calendar)) {
        for (const Date day : column)
            keys.push_back(calendar.dayKey(day));
    }
    for (auto _ : state) {
        Seconds sum{0};
        for (const auto& key : keys)
            sum += history.total(key);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(TotalFor182DaysByKnownKeys)->Unit(benchmark::kMicrosecond);

void AllTimeTotal(benchmark::State& state) {
    PanelFixture fixture;
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.model->allTimeTotal());
}
BENCHMARK(AllTimeTotal);

// One second of an open panel showing the grid: the ticker's accounting, the grid's cells
// with their heat levels, the summary over the same dates, the week and the all-time figure.
void PanelSecond(benchmark::State& state) {
    PanelFixture fixture;
    auto& model = *fixture.model;
    model.toggle();
    model.startTicking();
    for (auto _ : state) {
        fixture.loop.ticker();
        const Calendar calendar = fixture.loop.calendar();
        const auto columns =
            TovoModel::gridColumns(fixture.loop.now(), TovoModel::gridWeeks, calendar);
        int levels = 0;
        Seconds summary{0};
        for (const auto& column : columns) {
            for (const Date day : column) {
                const Seconds total = model.total(day, calendar);
                levels += TovoModel::heatLevel(total);
                summary += total;
            }
        }
        for (const Date day : model.weekDays())
            summary += model.total(day, calendar);
        benchmark::DoNotOptimize(levels);
        benchmark::DoNotOptimize(summary + model.allTimeTotal());
    }
    model.stopTicking();
}
BENCHMARK(PanelSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovo

BENCHMARK_MAIN();
