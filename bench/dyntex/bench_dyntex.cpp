// One update of each procedural texture on 256 x 256 texels against a plain pass over the same bytes.
#include <cstdint>
#include <vector>

#include "../bench_report.h"
#include "render/fire.h"
#include "render/plasma.h"
#include "render/water.h"
#include "support/memory_texture.h"

namespace {

constexpr int kSize = 256;
constexpr int kUpdates = 50;

// What any update must at least do: read a byte per texel and write the texel.
void PlainPass(const std::vector<uint8_t>& field, std::vector<uint8_t>& texels) {
    auto* out = reinterpret_cast<uint32_t*>(texels.data());
    for (size_t i = 0; i < field.size(); ++i) out[i] = field[i] * 0x01010101u;
}

bool Measure(const char* name, CTextureEffect& effect, double goal) {
    std::vector<uint8_t> field(kSize * kSize);
    for (size_t i = 0; i < field.size(); ++i) field[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> texels(field.size() * 4);
    float now = 1.0f;
    bench::PairTiming timing = bench::TimeSideBySide(
        [&] {
            for (int i = 0; i < kUpdates; ++i) {
                now += 0.02f;
                effect.Step(now);
                TexelView view{texels.data(), kSize, kSize, kSize * 4, TexelFormat::Argb8888};
                effect.Write(view);
            }
        },
        [&] {
            for (int i = 0; i < kUpdates; ++i) {
                field[i] ^= 1;
                PlainPass(field, texels);
            }
        });
    return bench::Report(name, timing.Ratio(), goal);
}

}  // namespace

int main() {
    CMemoryTexture fireTexture(kSize, kSize), plasmaTexture(kSize, kSize), waterTexture(kSize, kSize);
    CFire fire(&fireTexture);
    CPlasma plasma(&plasmaTexture);
    CWater water(&waterTexture);
    water.SetParam("DropInterval", "0");
    bool ok = true;
    ok &= Measure("dyntex_fire_update_vs_plain_pass", fire, 10.0);
    ok &= Measure("dyntex_plasma_update_vs_plain_pass", plasma, 8.0);
    ok &= Measure("dyntex_water_update_vs_plain_pass", water, 10.0);
    return ok ? 0 : 1;
}
