// Script parsing against plain line reading (and its growth with size); a frame of 500 layers against
// 500 bare Draw calls on the recording device.
#include <time.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/register_factories.h"
#include "base/clock.h"
#include "base/log.h"
#include "bench_report.h"
#include "engine/layer.h"
#include "engine/layer_factory.h"
#include "engine/timeline.h"
#include "render/recording_device.h"
#include "render/texture.h"
#include "resources/file.h"
#include "support/script_builder.h"

namespace {

constexpr int kScriptLines = 20000;
constexpr int kLayerCount = 500;

// Walks the file's lines the way any reader must: find each line end and copy the line out.
size_t ReadLines(const char* path) {
    CFile file;
    // A file that does not open counts as no lines, which main's comparison with the script's own
    // line count then refuses.
    if (!file.Open(path)) return 0;
    const char* data = reinterpret_cast<const char*>(file.Data());
    size_t size = file.Size();
    size_t lines = 0;
    std::string line;
    for (size_t position = 0; position < size;) {
        const void* lf = std::memchr(data + position, '\n', size - position);
        // The last line may lack its line feed: "ab\ncd" has 5 bytes, the first end is 2, the
        // second search finds nothing and takes 5, and position 6 ends the loop with two lines
        // counted.
        size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) : size;
        line.assign(data + position, end - position);
        // Empty lines are copied but not counted, while main compares the result with the number
        // of line feeds: the generated script must hold no empty line and end in a line feed.
        lines += line.empty() ? 0 : 1;
        position = end + 1;
    }
    return lines;
}

// Every figure here takes milliseconds, long enough for a busy shared machine to preempt it in
// most rounds: they are timed in the thread's processor time (fastest of interleaved rounds), not wall time.
double CpuSeconds(const std::function<void()>& work) {
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    // The nanosecond difference may be negative and still adds up: from 1.9 s to 2.1 s gives 1 -
    // 0.8 = 0.2 s.
    return static_cast<double>(end.tv_sec - start.tv_sec) + 1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
}

// The processor-time twin of bench::TimeSideBySide: the reference runs first in each round and
// each side keeps its own minimum. Only the calling thread's time counts, so work handed to
// another thread would be missing from the figure.
bench::PairTiming CpuSideBySide(const std::function<void()>& subject, const std::function<void()>& reference, int rounds) {
    bench::PairTiming best{1e30, 1e30};
    for (int round = 0; round < rounds; ++round) {
        best.reference = std::min(best.reference, CpuSeconds(reference));
        best.subject = std::min(best.subject, CpuSeconds(subject));
    }
    return best;
}

// Building and destroying the timeline is part of the timed work. The result of LoadScript is not
// looked at: callers compare the number of parts instead.
size_t ParseScript(const char* path) {
    CTimeline timeline(nullptr);
    timeline.LoadScript(path);
    return timeline.GetParts().size();
}

// Stands in for the png decoder: the path is ignored and each picture is 16 x 16 texels of three
// bytes, 768 bytes of mid grey.
void FlatPicture(const std::string&, std::vector<uint8_t>& pixels, int& width, int& height) {
    width = 16;
    height = 16;
    pixels.assign(16 * 16 * 3, 128);
}

// The least a layer can do: one quad per frame.
class CQuadLayer : public CLayer {
public:
    explicit CQuadLayer(CRenderDevice* device) : CLayer(device) {}
    void Init() override {}
    void Release() override {}
    const char* GetClassName() const override { return "CQuadLayer"; }
    // The same call with the same four zeroed vertices as the bare side of FrameFigure, so what
    // the layer side takes beyond it is the timeline's and the layer's own handling.
    void Render(const FrameContext&) override { m_device->Draw(kTriangleStrip, m_quad, 4); }

private:
    RenderVertex m_quad[4] = {};
};

// All the layers go into one TIME block of one part. The closing brace follows the parameters
// directly, so `params` must be empty or end in a line feed.
std::string LayerScript(const char* effect, const char* params) {
    std::string script = "PART {\nTIME -1 {\n";
    for (int i = 0; i < kLayerCount; ++i) script += std::string("CREATE ") + effect + " {\n" + params + "}\n";
    return script + "}\n}\n";
}

bool FrameFigure(const char* name, const char* effect, const char* params, bool withGoal) {
    ScriptFolder folder;
    folder.Write("layers.txt", LayerScript(effect, params));
    CRecordingDevice device;
    device.Open(nullptr, false, 640, 480, 32);
    device.SetRecordCalls(false);
    CTimeline timeline(&device);
    timeline.LoadScript("layers.txt");
    timeline.Start();
    // One untimed frame after Start keeps the work of the first Advance out of the figure.
    timeline.Advance();

    RenderVertex quad[4] = {};
    auto frame = [&] {
        // The log is cleared once for the 20 frames, not before each: a full run leaves 20 x 500 =
        // 10000 draws, the number checked below.
        device.ResetLog();
        for (int i = 0; i < 20; ++i) timeline.Advance();
    };
    auto bare = [&] {
        device.ResetLog();
        for (int i = 0; i < 20; ++i) {
            for (int layer = 0; layer < kLayerCount; ++layer) device.Draw(kTriangleStrip, quad, 4);
        }
    };
    size_t layerDraws = 0, bareDraws = 0;
    bench::PairTiming timing = CpuSideBySide(
        [&] {
            frame();
            layerDraws = device.Draws().size();
        },
        [&] {
            bare();
            bareDraws = device.Draws().size();
        },
        15);
    bench::Expect(bareDraws == size_t(20 * kLayerCount), "%s: the bare side drew %zu quads, not %d", name, bareDraws,
                  20 * kLayerCount);
    bench::Expect(layerDraws == bareDraws, "%s: 20 frames of %d layers drew %zu quads, not %zu", name, kLayerCount,
                  layerDraws, bareDraws);
    // Without a goal the figure is only printed and the answer is true, so it cannot fail the
    // benchmark; the draw counts above are still enforced.
    if (!withGoal) {
        bench::ReportInfo(name, timing.Ratio(), timing);
        return true;
    }
    return bench::Report(name, timing, 3.0);
}

}  // namespace

int main() {
    SetLogSink(nullptr, nullptr);
    CClock::SetFixedStep(true, 50.0f);
    CClock::SetFrame(0);
    RegisterFactories();
    // The name given here is the one the script's CREATE uses, "QuadLayer", not the class name.
    CLayerFactory::Get().Register("QuadLayer", CLayerFactory::Row<CQuadLayer>());
    CTexture::RegisterLoader("png", &FlatPicture);

    bool ok = true;
    {
        ScriptFolder folder;
        // The same script twice over is exactly twice the text.
        const std::string script = BuildGeneratedScript(kScriptLines);
        folder.Write("show.txt", script);
        folder.Write("double.txt", script + script);
        const size_t lines = size_t(std::count(script.begin(), script.end(), '\n'));
        // Untimed first parses leave the allocator in the state every later parse finds it in.
        size_t parts = 0, doubleParts = 0, linesRead = 0;
        // The counts kept from the last of these parses are what every timed parse must reproduce.
        for (int i = 0; i < 3; ++i) {
            parts = ParseScript("show.txt");
            doubleParts = ParseScript("double.txt");
        }
        bench::Expect(parts > 0 && doubleParts == 2 * parts, "the script parsed into %zu parts, twice it into %zu", parts,
                      doubleParts);
        // The check runs inside the timed work, but it is one comparison beside a whole parse.
        auto parse = [&](const char* path, size_t expected) {
            size_t got = ParseScript(path);
            bench::Expect(got == expected, "%s parsed into %zu parts, not %zu", path, got, expected);
        };
        bench::PairTiming reading = CpuSideBySide([&] { parse("show.txt", parts); },
                                                  [&] { linesRead = ReadLines("show.txt"); }, 9);
        bench::Expect(linesRead == lines, "line reading found %zu lines of %zu", linesRead, lines);
        bench::ReportInfo("script_parse_20000_lines_vs_line_reading", reading.Ratio(), reading);
        bench::PairTiming growth =
            CpuSideBySide([&] { parse("double.txt", doubleParts); }, [&] { parse("show.txt", parts); }, 15);
        // Time in step with the text gives 2.0 and time growing with its square gives 4.0; the
        // goal of 2.2 leaves a tenth for noise.
        ok &= bench::Report("script_parse_time_at_2x_size", growth, 2.2);
    }

    ok &= FrameFigure("engine_frame_500_gfx_layers_vs_500_bare_draws", "GFXLayer",
                      "Texture \"pic.png\";\nStableTime 100000;\n", true);
    ok &= FrameFigure("engine_frame_500_one_quad_layers_vs_500_bare_draws", "QuadLayer", "", false);
    return ok ? 0 : 1;
}
