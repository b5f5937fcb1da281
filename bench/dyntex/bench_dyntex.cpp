// One update of each procedural texture on 256 x 256 texels against a plain pass over the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "../bench_report.h"
#include "base/random.h"
#include "render/fire.h"
#include "render/plasma.h"
#include "render/water.h"
#include "support/memory_texture.h"

namespace {

constexpr int kSize = 256;
constexpr int kUpdates = 10;
// Short rounds, many of them: on a busy machine the fastest of many short rounds is the one nothing
// interrupted, for both sides alike.
constexpr int kRounds = 31;

// What any update must at least do: read a byte per texel and write the texel.
void PlainPass(const std::vector<uint8_t>& field, std::vector<uint8_t>& texels) {
    auto* out = reinterpret_cast<uint32_t*>(texels.data());
    for (size_t i = 0; i < field.size(); ++i) out[i] = field[i] * 0x01010101u;
}

// Every round starts from a fresh effect with the same random numbers, so each round does the same work: an
// effect whose field keeps growing (water with drops) would otherwise cost more in later rounds.
bool Measure(const char* name, const std::function<std::unique_ptr<CTextureEffect>(CTexture*)>& make, double goal) {
    std::vector<std::unique_ptr<CMemoryTexture>> textures;
    std::vector<std::unique_ptr<CTextureEffect>> effects;
    for (int round = 0; round < kRounds; ++round) {
        textures.push_back(std::make_unique<CMemoryTexture>(kSize, kSize));
        effects.push_back(make(textures.back().get()));
    }
    std::vector<uint8_t> field(kSize * kSize);
    for (size_t i = 0; i < field.size(); ++i) field[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> texels(field.size() * 4);
    // Texels a side left as they were: a side that wrote every texel leaves almost none of the marker (a
    // written texel may hold its value by chance).
    constexpr uint8_t kMarker = 0xA5;
    auto unwritten = [&] {
        size_t left = 0;
        for (size_t i = 0; i + 3 < texels.size(); i += 4)
            left += texels[i] == kMarker && texels[i + 1] == kMarker && texels[i + 2] == kMarker && texels[i + 3] == kMarker;
        return left;
    };
    bench::PairTiming best{1e30, 1e30};
    for (int round = 0; round < kRounds; ++round) {
        CTextureEffect& effect = *effects[static_cast<size_t>(round)];
        std::fill(texels.begin(), texels.end(), kMarker);
        CRandom::SetSeed(1);
        best.subject = std::min(best.subject, bench::Seconds([&] {
            float now = 1.0f;
            for (int i = 0; i < kUpdates; ++i) {
                now += 0.02f;
                effect.Step(now);
                TexelView view{texels.data(), kSize, kSize, kSize * 4, TexelFormat::Argb8888};
                effect.Write(view);
            }
        }));
        bench::Expect(unwritten() < field.size() / 100, "%s: the effect left %zu of %zu texels unwritten", name,
                      unwritten(), field.size());
        std::fill(texels.begin(), texels.end(), kMarker);
        best.reference = std::min(best.reference, bench::Seconds([&] {
            for (int i = 0; i < kUpdates; ++i) {
                field[static_cast<size_t>(i)] ^= 1;
                PlainPass(field, texels);
            }
        }));
        bench::Expect(unwritten() < field.size() / 100, "%s: the plain pass left %zu texels unwritten", name, unwritten());
    }
    return bench::Report(name, best, goal);
}

}  // namespace

int main() {
    bool ok = true;
    ok &= Measure("dyntex_fire_update_vs_plain_pass", [](CTexture* texture) { return std::make_unique<CFire>(texture); },
                  10.0);
    ok &= Measure("dyntex_plasma_update_vs_plain_pass",
                  [](CTexture* texture) { return std::make_unique<CPlasma>(texture); }, 8.0);
    ok &= Measure("dyntex_water_update_vs_plain_pass",
                  [](CTexture* texture) {
                      auto water = std::make_unique<CWater>(texture);
                      water->SetParam("DropInterval", "0", 0.0f);
                      return water;
                  },
                  10.0);
    return ok ? 0 : 1;
}
