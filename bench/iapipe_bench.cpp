// Frames of the simulated image pipeline, on one core: the goals are 15 ms
// for 1280x720 and 4 ms for 640x360 (the scene the size of sensord's
// photograph).
#include <benchmark/benchmark.h>

#include "Pipeline.h"

namespace {

// The library's boot values, and every stage at work (WDR, defog, defocus,
// manual noise reduction, backlight and highlight compensation, anti-shake).
iapipe::Received everyStage() {
    iapipe::Received r;
    r.wdrMode = 1;
    r.defogSwitch = 1;
    r.blcSwitch = 1;
    r.hlcSwitch = 1;
    r.antiShakeSwitch = 1;
    r.focusMode = 1;  // manual focus, off the scene
    r.focusPosition = 6000;
    r.nr2dMode = 1;
    r.nr2dManual = 100;
    r.nr3dMode = 1;
    r.nr3dManual = 100;
    r.mirror = 3;
    r.zoomPosition = 20000;
    return r;
}

void frames(benchmark::State& state, const iapipe::Received& r) {
    iapipe::Pipeline pipeline(iapipe::drawnScene(600, 400));
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(pipeline.render(r, w, h).rgb.data());
    state.SetItemsProcessed(state.iterations());
}

void BM_FrameBootValues(benchmark::State& state) { frames(state, iapipe::Received()); }
void BM_FrameEveryStage(benchmark::State& state) { frames(state, everyStage()); }

}  // namespace

BENCHMARK(BM_FrameBootValues)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameEveryStage)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
