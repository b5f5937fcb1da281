// Seeds for the vertex shader fuzz target, made by the test assembler.
#include "fuzz_seeds.h"
#include "support/vertex_shader_builder.h"

namespace {
using namespace vsasm;

// Registers one ready-made shader and one assembled token by token as starting points. In the
// second, kAddr is written before the instruction whose constant operand has bit 13 set, the
// relative-addressing bit of a vs.1.x source token.
const FuzzSeedRegistrar kVertexShader("fuzz_vertex_shader", [] {
    return FuzzSeeds{
        TransformAndColorShader(),
        Builder()
            .Comment({0x12345678, 0})
            .Op(4, Dst(kTemp, 1, 0x3), {Src(kInput, 1, {2, 1, 0, 3}, true), Src(kConst, 95), Src(kTemp, 0)})
            .Op(16, Dst(kTemp, 2), {Src(kTemp, 1)})
            .Op(1, Dst(kAddr, 0, 0x1), {Src(kConst, 3)})
            .Op(1, Dst(kTexOut, 7), {Src(kConst, 2) | (1u << 13)})
            .Op(21, Dst(kRastOut, 0), {Src(kInput, 0), Src(kConst, 8)})
            .End(),
    };
});
}  // namespace
