// Fragment programs of the OpenGL ES module, generated from the texture stages and the per-pixel states.
#include "platform/gles_programs.h"

#include <string>

namespace gles_module {

namespace {

// Values the device does not know draw as the classic device's defaults: modulate, the diffuse colour,
// the current alpha.
int KnownColorOp(int op) { return op >= 0 && op <= kColorOpBlendFactorAlpha ? op : kColorOpModulate; }
int KnownAlphaOp(int op) { return op >= 0 && op <= kAlphaOpBlendFactorAlpha ? op : kAlphaOpModulate; }
int KnownColorArg(int arg) { return arg == kColorArgCurrent || arg == kColorArgTexture ? arg : kColorArgDiffuse; }
int KnownAlphaArg(int arg) { return arg >= 0 && arg <= kAlphaArgTextureFactor ? arg : kAlphaArgCurrent; }

uint32_t StageBits(const FragmentKey& key, int index) {
    return static_cast<uint32_t>(key.stages[index / 4] >> (16 * (index % 4))) & 0xFFFFu;
}

std::string ColorArgument(int arg, const std::string& texel) {
    switch (arg) {
    case kColorArgCurrent: return "current.rgb";
    case kColorArgTexture: return texel + ".rgb";
    default: return "diffuse.rgb";
    }
}

std::string AlphaArgument(int arg, const std::string& texel) {
    switch (arg) {
    case kAlphaArgTexture: return texel + ".a";
    case kAlphaArgDiffuse: return "diffuse.a";
    case kAlphaArgTextureFactor: return "textureFactor.a";
    default: return "current.a";
    }
}

std::string Combine(int op, bool alpha, const std::string& a1, const std::string& a2) {
    if (!alpha) {
        switch (op) {
        case kColorOpSelectArg1: return a1;
        case kColorOpAdd: return a1 + " + " + a2;
        case kColorOpAddSigned: return a1 + " + " + a2 + " - 0.5";
        case kColorOpBlendFactorAlpha: return "mix(" + a2 + ", " + a1 + ", textureFactor.a)";
        default: return a1 + " * " + a2;
        }
    }
    switch (op) {
    case kAlphaOpSelectArg1: return a1;
    case kAlphaOpAdd: return a1 + " + " + a2;
    case kAlphaOpAddSigned: return a1 + " + " + a2 + " - 0.5";
    case kAlphaOpSubtract: return a1 + " - " + a2;
    case kAlphaOpBlendFactorAlpha: return "mix(" + a2 + ", " + a1 + ", textureFactor.a)";
    case kAlphaOpDisable: return "current.a";
    default: return a1 + " * " + a2;
    }
}

const char* CompareText(int func) {
    switch (func) {
    case kCompareNever: return "false";
    case kCompareLess: return "alpha < alphaReference";
    case kCompareEqual: return "alpha == alphaReference";
    case kCompareLessEqual: return "alpha <= alphaReference";
    case kCompareGreater: return "alpha > alphaReference";
    case kCompareNotEqual: return "alpha != alphaReference";
    case kCompareGreaterEqual: return "alpha >= alphaReference";
    default: return "true";
    }
}

}  // namespace

void FragmentKey::SetStage(int index, const TextureStageState& stage, StageTexture texture) {
    // Arguments an operation does not read, and a texture no argument reads, make no other program.
    const int colorOp = KnownColorOp(stage.colorOp), alphaOp = KnownAlphaOp(stage.alphaOp);
    const int colorArg1 = KnownColorArg(stage.colorArg1);
    const int colorArg2 = colorOp == kColorOpSelectArg1 ? 0 : KnownColorArg(stage.colorArg2);
    const int alphaArg1 = alphaOp == kAlphaOpDisable ? 0 : KnownAlphaArg(stage.alphaArg1);
    const int alphaArg2 = alphaOp == kAlphaOpDisable || alphaOp == kAlphaOpSelectArg1 ? 0 : KnownAlphaArg(stage.alphaArg2);
    const bool readsTexture = colorArg1 == kColorArgTexture || colorArg2 == kColorArgTexture ||
                              alphaArg1 == kAlphaArgTexture || alphaArg2 == kAlphaArgTexture;
    if (!readsTexture) texture = StageTexture::kNone;
    const uint64_t bits = static_cast<uint64_t>(colorOp) | static_cast<uint64_t>(colorArg1) << 3 |
                          static_cast<uint64_t>(colorArg2) << 5 | static_cast<uint64_t>(alphaOp) << 7 |
                          static_cast<uint64_t>(alphaArg1) << 10 | static_cast<uint64_t>(alphaArg2) << 12 |
                          static_cast<uint64_t>(texture) << 14;
    const int shift = 16 * (index % 4);
    uint64_t& word = stages[index / 4];
    word = (word & ~(uint64_t{0xFFFF} << shift)) | bits << shift;
}

uint32_t PackFragmentFlags(const FragmentOptions& options) {
    uint32_t flags = static_cast<uint32_t>(options.stageCount) & 0xF;
    flags |= (options.alphaTest ? 1u : 0u) << 4;
    flags |= (static_cast<uint32_t>(options.alphaFunc) & 7u) << 5;
    flags |= (options.fog ? 1u : 0u) << 8;
    flags |= (static_cast<uint32_t>(options.fogMode) & 3u) << 9;
    flags |= (options.specularAdd ? 1u : 0u) << 11;
    flags |= (options.flat ? 1u : 0u) << 12;
    flags |= (options.pointSprite ? 1u : 0u) << 13;
    return flags;
}

std::string FragmentSource(const FragmentKey& key) {
    const uint32_t flags = key.flags;
    const int stageCount = key.StageCount();
    const bool flat = flags & (1u << 12);
    const std::string colour = flat ? "flat in vec4 " : "in vec4 ";
    std::string text =
        "#version 300 es\n"
        "precision highp float;\n" +
        colour + "vDiffuse;\n" + colour + "vSpecular;\n" +
        "in vec3 vTexCoord0, vTexCoord1, vTexCoord2, vTexCoord3, vTexCoord4, vTexCoord5, vTexCoord6, vTexCoord7;\n"
        "in float vFog;\n"
        "uniform vec4 textureFactor;\n"
        "uniform vec4 fogColor;\n"
        "uniform vec4 fogRange;\n"        // start, end, density, mode (-1: no fog)
        "uniform vec2 alphaTest;\n"       // compare function (-1: no test), reference

        "out vec4 fragColor;\n";
    for (int i = 0; i < stageCount; ++i) {
        const auto texture = static_cast<StageTexture>((StageBits(key, i) >> 14) & 3u);
        if (texture == StageTexture::kCube) text += "uniform samplerCube stage" + std::to_string(i) + ";\n";
        if (texture == StageTexture::k2D) text += "uniform sampler2D stage" + std::to_string(i) + ";\n";
    }
    text +=
        "void main() {\n"
        "  vec4 diffuse = vDiffuse;\n"
        "  vec4 current = diffuse;\n";
    for (int i = 0; i < stageCount; ++i) {
        const uint32_t bits = StageBits(key, i);
        const std::string n = std::to_string(i);
        const std::string texel = "texel" + n;
        const auto texture = static_cast<StageTexture>((bits >> 14) & 3u);
        std::string coordinates = "vTexCoord" + n;
        // Sprites take the first stage's coordinates across the point, v = 0 at the picture's upper side
        // (the picture is mirrored in the framebuffer).
        if (i == 0 && (flags & (1u << 13))) coordinates = "vec3(gl_PointCoord.x, 1.0 - gl_PointCoord.y, 0.0)";
        if (texture == StageTexture::kCube)
            text += "  vec4 " + texel + " = texture(stage" + n + ", " + coordinates + ");\n";
        else if (texture == StageTexture::k2D)
            text += "  vec4 " + texel + " = texture(stage" + n + ", " + coordinates + ".xy);\n";
        else
            text += "  vec4 " + texel + " = vec4(1.0);\n";  // a stage without a texture reads white
        const int colorOp = static_cast<int>(bits & 7u);
        const int alphaOp = static_cast<int>((bits >> 7) & 7u);
        const std::string rgb = Combine(colorOp, false, ColorArgument(static_cast<int>((bits >> 3) & 3u), texel),
                                                  ColorArgument(static_cast<int>((bits >> 5) & 3u), texel));
        const std::string alpha = Combine(alphaOp, true, AlphaArgument(static_cast<int>((bits >> 10) & 3u), texel),
                                                    AlphaArgument(static_cast<int>((bits >> 12) & 3u), texel));
        text += "  current = clamp(vec4(" + rgb + ", " + alpha + "), 0.0, 1.0);\n";
    }
    if (flags & (1u << 11)) text += "  current.rgb = min(current.rgb + vSpecular.rgb, 1.0);\n";
    // Fog and the alpha test are uniforms: turning them on or changing their modes makes no new program.
    text +=
        "  if (fogRange.w >= 0.0) {\n"
        "    float fog = fogRange.w < 0.5 ? (fogRange.y - vFog) / (fogRange.y - fogRange.x)\n"
        "              : fogRange.w < 1.5 ? exp(-fogRange.z * vFog) : exp(-(fogRange.z * vFog) * (fogRange.z * vFog));\n"
        "    current.rgb = mix(fogColor.rgb, current.rgb, clamp(fog, 0.0, 1.0));\n"
        "  }\n"
        "  if (alphaTest.x >= 0.0) {\n"
        "    int func = int(alphaTest.x + 0.5);\n"
        "    float alpha = current.a, alphaReference = alphaTest.y;\n"
        "    bool pass = func == 7;\n";
    for (int func = kCompareLess; func <= kCompareGreaterEqual; ++func)
        text += "    if (func == " + std::to_string(func) + ") pass = " + CompareText(func) + ";\n";
    text +=
        "    if (!pass) discard;\n"
        "  }\n";
    text +=
        "  fragColor = current;\n"
        "}\n";
    return text;
}

}  // namespace gles_module
