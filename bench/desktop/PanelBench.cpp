// The panel's frame budget on the software renderer, as users without a GPU see it:
//   - the frames of an opening (their render work and the gaps between them; a frame whose work
//     passes 16.7 ms is a dropped frame at 60 Hz),
//   - the time from a model update to the frame that shows it,
//   - the CPU the shown panel takes while idle, on with its steam running, beside the same
//     panel switched off (no animation: the baseline).
// Run with QT_QPA_PLATFORM=offscreen (the default here) or on a display.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

#include "desktop/panel/AppearanceSettings.h"
#include "desktop/panel/ModelBridge.h"
#include "desktop/panel/PanelObjects.h"
#include "tools/PanelSamples.h"

extern void qml_register_types_TovoUI();

namespace {

using tovo::PanelState;

void runFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

// Measures each frame from the start of its synchronisation to its swap.
class FrameClock {
public:
    explicit FrameClock(QQuickWindow& window) {
        clock_.start();
        QObject::connect(
            &window, &QQuickWindow::beforeSynchronizing, &window,
            [this] { frameStart_ = clock_.nsecsElapsed(); }, Qt::DirectConnection);
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (recording_) {
                work_.push_back(static_cast<double>(now - frameStart_) / 1e6);
                if (lastSwap_ >= 0) gaps_.push_back(static_cast<double>(now - lastSwap_) / 1e6);
            }
            lastSwap_ = now;
            ++swaps_;
        });
    }
    void record(bool on) {
        recording_ = on;
        lastSwap_ = -1;
    }
    const std::vector<double>& work() const { return work_; }
    const std::vector<double>& gaps() const { return gaps_; }
    long swaps() const { return swaps_; }
    qint64 now() const { return clock_.nsecsElapsed(); }

private:
    QElapsedTimer clock_;
    qint64 frameStart_ = 0;
    qint64 lastSwap_ = -1;
    long swaps_ = 0;
    bool recording_ = false;
    std::vector<double> work_;
    std::vector<double> gaps_;
};

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication application(argc, argv);
    qml_register_types_TovoUI();

    tovo::desktop::AppearanceSettings appearance;
    tovo::desktop::ModelBridge bridge(tovo::desktop::PanelActions{});
    PanelState state;
    state.isEnabled = true;
    state.sessionElapsed = 4523;
    state.allTimeTotal = 90000;
    bridge.setState(state);
    bridge.setOpen(true);

    // The whole panel as a user with some weeks of use sees it.
    namespace samples = tovo::desktop::samples;
    samples::SampleSections sections(samples::historyOf(samples::workingDays),
                                     samples::officeHours(true), samples::everyAgentState());
    QQuickView view;
    if (!samples::loadPanel(view, sections.objects(bridge, appearance))) return 1;
    FrameClock frames(view);
    emit bridge.panelShowsAgents();
    view.show();
    runFor(1500);

    // Openings: the entrance of every block, the bars growing.
    constexpr int openings = 20;
    for (int i = 0; i < openings; ++i) {
        // Only the opening's own frames: the clock of a seven-day week is 0.68 s, after which
        // only the steam draws, 15 times a second.
        frames.record(true);
        emit bridge.panelDidOpen();
        runFor(650);
        frames.record(false);
        runFor(250);
    }
    const auto& work = frames.work();
    const long dropped =
        std::count_if(work.begin(), work.end(), [](double ms) { return ms > 16.7; });
    std::printf("opening: %zu frames over %d openings; frame work median %.2f ms, p95 %.2f ms, "
                "slowest %.2f ms; %ld over 16.7 ms; longest gap between its frames %.1f ms\n",
                work.size(), openings, percentile(work, 0.5), percentile(work, 0.95),
                percentile(work, 1.0), dropped, percentile(frames.gaps(), 1.0));

    // A model update reaching the screen: the session time counting on.
    std::vector<double> latencies;
    for (int i = 0; i < 100; ++i) {
        state.sessionElapsed += 1;
        const long before = frames.swaps();
        const qint64 start = frames.now();
        bridge.setState(state);
        QElapsedTimer limit;
        limit.start();
        while (frames.swaps() == before && limit.elapsed() < 1000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        latencies.push_back(static_cast<double>(frames.now() - start) / 1e6);
        runFor(20);
    }
    std::printf("model update to frame: median %.2f ms, p95 %.2f ms, slowest %.2f ms\n",
                percentile(latencies, 0.5), percentile(latencies, 0.95),
                percentile(latencies, 1.0));

    // Idle CPU: on with the steam (15 frames a second) beside off.
    const auto idleCpu = [&](bool enabled) {
        PanelState idle = state;
        idle.isEnabled = enabled;
        bridge.setState(idle);
        runFor(1000);
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runFor(10000);
        return (cpuSeconds() - cpuBefore) / (static_cast<double>(wall.elapsed()) / 1000) * 100;
    };
    const double on = idleCpu(true);
    const double off = idleCpu(false);
    std::printf("shown and idle: %.2f %% of one core on (steam running), %.2f %% off; "
                "goal under 2 %%\n",
                on, off);
    return 0;
}
