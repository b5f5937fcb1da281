// Fragment programs of the OpenGL ES module, generated from the texture stages and the per-pixel states.
#include "platform/gles_programs.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace gles_module {

namespace {

// Values the device does not know draw as the classic device's defaults: modulate, the diffuse colour,
// the current alpha.
int KnownColorOp(int op) { return op >= 0 && op <= kColorOpBlendFactorAlpha ? op : kColorOpModulate; }
int KnownAlphaOp(int op) { return op >= 0 && op <= kAlphaOpBlendFactorAlpha ? op : kAlphaOpModulate; }
int KnownColorArg(int arg) { return arg == kColorArgCurrent || arg == kColorArgTexture ? arg : kColorArgDiffuse; }
int KnownAlphaArg(int arg) { return arg >= 0 && arg <= kAlphaArgTextureFactor ? arg : kAlphaArgCurrent; }

// Four stages share each 64-bit word, 16 bits apiece from the low end. Stage 5, for instance, is
// in stages[1], shifted down by 16. `index` is not checked, so callers stay within the two words.
uint32_t StageBits(const FragmentKey& key, int index) {
    return static_cast<uint32_t>(key.stages[index / 4] >> (16 * (index % 4))) & 0xFFFFu;
}

// The answer is GLSL text, not a value: it names variables that FragmentSource declares in main.
// `texel` is the name of the stage's own sample, such as "texel2".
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
    // Passes on the alpha of the stage before, or the diffuse alpha in the first stage, while the
    // colour half still combines.
    case kAlphaOpDisable: return "current.a";
    default: return a1 + " * " + a2;
    }
}

// The texts use `alpha` and `alphaReference`, which must be locals of the alpha test block
// FragmentSource writes; renaming them there breaks the generated program.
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

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Exactly `digits` hexadecimal digits (no sign, no prefix): the width the list's keys are written in.
bool ParseHex(std::string_view text, size_t digits, uint64_t* value) {
    // The exact width also bounds the shifts below: 16 digits fill 64 bits, so no digit is shifted
    // out. An empty word, which NextWord gives at the end of a line, fails here too.
    if (text.size() != digits) return false;
    uint64_t result = 0;
    for (char c : text) {
        if (!IsHexDigit(c)) return false;
        // Digits come before letters in ASCII, so one comparison tells them apart once IsHexDigit
        // has passed. Setting bit 0x20 makes a letter lower case: 'F' becomes 'f', and 5 + 10 is
        // 15.
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        result = result << 4 | static_cast<uint64_t>(digit);
    }
    *value = result;
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The next word of `line` from `at` on, skipping blanks before it.
std::string_view NextWord(std::string_view line, size_t* at) {
    while (*at < line.size() && IsBlank(line[*at])) ++*at;
    const size_t start = *at;
    while (*at < line.size() && !IsBlank(line[*at])) ++*at;
    // A view into the caller's text, not a copy. `at` is left behind the word, so repeated calls
    // walk along the line.
    return line.substr(start, *at - start);
}

// One line that is not blank or a comment: the program, or false with the reason in `why`.
bool ReadProgramLine(std::string_view line, ListedProgram* program, std::string* why) {
    size_t at = 0;
    const std::string_view version = NextWord(line, &at);
    // "gles" and one to eight digits. A word of another shape is reported as no key at all, and
    // only one of this shape, at most 12 characters long, is quoted in the message below.
    if (version.size() < 5 || version.substr(0, 4) != "gles" || version.size() > 12 ||
        version.find_first_not_of("0123456789", 4) != std::string_view::npos) {
        *why = "not a program key";
        return false;
    }
    // Compared as text, so a number with leading zeros does not match either. The keys of another
    // version are not read, as their bits may be laid out differently.
    if (version.substr(4) != std::to_string(kProgramKeyVersion)) {
        *why = "made by another version of the module (" + std::string(version) + ")";
        return false;
    }
    uint64_t stages0 = 0, stages1 = 0, flags = 0, vertex = 0;
    // || evaluates from left to right and stops at the first failure, so each call takes the next
    // word in order. Eight digits keep `flags` and `vertex` within 32 bits, and the casts further
    // down lose nothing.
    if (!ParseHex(NextWord(line, &at), 16, &stages0) || !ParseHex(NextWord(line, &at), 16, &stages1) ||
        !ParseHex(NextWord(line, &at), 8, &flags) || !ParseHex(NextWord(line, &at), 8, &vertex)) {
        *why = "keys that are not 16, 16, 8 and 8 hexadecimal digits";
        return false;
    }
    while (at < line.size() && IsBlank(line[at])) ++at;
    // The shader's name is the whole rest of the line, so it may have blanks inside; those around
    // it are dropped. Nothing left means a generated vertex program.
    std::string_view shader = line.substr(at);
    while (!shader.empty() && IsBlank(shader.back())) shader.remove_suffix(1);
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
    // negative and count as control characters. A tab inside the name is refused.
    for (char c : shader)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            *why = "a control character in the shader's name";
            return false;
        }
    // `program` is filled before the last check, so after a false answer its contents must not be
    // used. ReadProgramList gives each line a fresh one.
    program->fragment.stages[0] = stages0;
    program->fragment.stages[1] = stages1;
    program->fragment.flags = static_cast<uint32_t>(flags);
    program->vertex = static_cast<uint32_t>(vertex);
    program->shader = std::string(shader);
    return IsReachableProgram(*program, why);
}

}  // namespace

// Reduces the stage to what its program depends on, so that states drawing alike share one key.
// Unread arguments become 0 whatever the caller passed. IsReachableProgram relies on this: a key
// that comes out of here changed was not written by it.
void FragmentKey::SetStage(int index, const TextureStageState& stage, StageTexture texture) {
    // Arguments an operation does not read, and a texture no argument reads, make no other program.
    const int colorOp = KnownColorOp(stage.colorOp), alphaOp = KnownAlphaOp(stage.alphaOp);
    const int colorArg1 = KnownColorArg(stage.colorArg1);
    const int colorArg2 = colorOp == kColorOpSelectArg1 ? 0 : KnownColorArg(stage.colorArg2);
    const int alphaArg1 = alphaOp == kAlphaOpDisable ? 0 : KnownAlphaArg(stage.alphaArg1);
    const int alphaArg2 = alphaOp == kAlphaOpDisable || alphaOp == kAlphaOpSelectArg1 ? 0 : KnownAlphaArg(stage.alphaArg2);
    const bool readsTexture = colorArg1 == kColorArgTexture || colorArg2 == kColorArgTexture ||
                              alphaArg1 == kAlphaArgTexture || alphaArg2 == kAlphaArgTexture;
    // Without a texture the generated program declares no sampler for the stage, so what is bound
    // there does not matter.
    if (!readsTexture) texture = StageTexture::kNone;
    // From bit 0 up: colour operation 3 bits, its arguments 2 and 2, alpha operation 3, its
    // arguments 2 and 2, texture 2, which makes 16. FragmentSource and IsReachableProgram take the
    // fields apart with the same shifts, so all three change together, and kProgramKeyVersion with
    // them, or older lists would be misread.
    const uint64_t bits = static_cast<uint64_t>(colorOp) | static_cast<uint64_t>(colorArg1) << 3 |
                          static_cast<uint64_t>(colorArg2) << 5 | static_cast<uint64_t>(alphaOp) << 7 |
                          static_cast<uint64_t>(alphaArg1) << 10 | static_cast<uint64_t>(alphaArg2) << 12 |
                          static_cast<uint64_t>(texture) << 14;
    const int shift = 16 * (index % 4);
    uint64_t& word = stages[index / 4];
    // The old 16 bits are cleared first, so setting a stage again replaces it instead of mixing
    // both. Stage 6 goes to bits 32 to 47 of stages[1].
    word = (word & ~(uint64_t{0xFFFF} << shift)) | bits << shift;
}

// Bits 0 to 3 hold the stage count, 4 the alpha test, 5 to 7 its function, 8 fog, 9 and 10 its
// mode, 11 specular, 12 flat and 13 sprites. Two stages with alpha test and fog, function and mode
// 0, give 2 + 16 + 256 = 0x112. FragmentSource does not read the function and mode bits, so keys
// differing only there would make the same program twice.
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

// The text depends on the key alone. Bits are taken as they are, without the Known... fallbacks,
// so the key should come from SetStage and PackFragmentFlags or have passed IsReachableProgram.
std::string FragmentSource(const FragmentKey& key) {
    const uint32_t flags = key.flags;
    const int stageCount = key.StageCount();
    const bool flat = flags & (1u << 12);
    // GLSL ES 3.00 wants the same interpolation qualifier on both sides of the link, so the vertex
    // program must declare these two flat as well.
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
    // A sampler's type is fixed in the source, which is why the kind of texture is part of the
    // key.
    for (int i = 0; i < stageCount; ++i) {
        const auto texture = static_cast<StageTexture>((StageBits(key, i) >> 14) & 3u);
        if (texture == StageTexture::kCube) text += "uniform samplerCube stage" + std::to_string(i) + ";\n";
        if (texture == StageTexture::k2D) text += "uniform sampler2D stage" + std::to_string(i) + ";\n";
    }
    // `current` starts as the diffuse colour, so with no stages at all the fragment is the plain
    // vertex colour.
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
        // A cube map takes all three coordinates as a direction, a 2D texture the first two. The
        // .xy also works on the sprite's vec3(...) text.
        if (texture == StageTexture::kCube)
            text += "  vec4 " + texel + " = texture(stage" + n + ", " + coordinates + ");\n";
        else if (texture == StageTexture::k2D)
            text += "  vec4 " + texel + " = texture(stage" + n + ", " + coordinates + ".xy);\n";
        else
            text += "  vec4 " + texel + " = vec4(1.0);\n";  // a stage without a texture reads white
        const int colorOp = static_cast<int>(bits & 7u);
        const int alphaOp = static_cast<int>((bits >> 7) & 7u);
        // Both halves go into one vec4 before `current` is assigned, so the alpha text still reads
        // the previous stage's result and not a half-updated one.
        const std::string rgb = Combine(colorOp, false, ColorArgument(static_cast<int>((bits >> 3) & 3u), texel),
                                                  ColorArgument(static_cast<int>((bits >> 5) & 3u), texel));
        const std::string alpha = Combine(alphaOp, true, AlphaArgument(static_cast<int>((bits >> 10) & 3u), texel),
                                                    AlphaArgument(static_cast<int>((bits >> 12) & 3u), texel));
        // Clamping after each stage, not once at the end, changes the result: 0.7 + 0.6 is cut to
        // 1.0, and a next stage multiplying by 0.5 gives 0.5 instead of 0.65.
        text += "  current = clamp(vec4(" + rgb + ", " + alpha + "), 0.0, 1.0);\n";
    }
    // Added after the last stage and before fog, so fog dims highlights too. With linear fog from
    // 10 to 50 and vFog at 20, the factor is (50 - 20) / (50 - 10) = 0.75, and a quarter of the
    // colour is fog.
    if (flags & (1u << 11)) text += "  current.rgb = min(current.rgb + vSpecular.rgb, 1.0);\n";
    // The fog mode and the alpha test's function are uniforms: changing them makes no new program.
    if (flags & (1u << 8))
        text +=
            "  if (fogRange.w >= 0.0) {\n"
            "    float fog = fogRange.w < 0.5 ? (fogRange.y - vFog) / (fogRange.y - fogRange.x)\n"
            "              : fogRange.w < 1.5 ? exp(-fogRange.z * vFog) : exp(-(fogRange.z * vFog) * (fogRange.z * vFog));\n"
            "    current.rgb = mix(fogColor.rgb, current.rgb, clamp(fog, 0.0, 1.0));\n"
            "  }\n";
    // Fog changes only rgb, so the test sees the last stage's alpha. The function arrives as a
    // float, and adding 0.5 before int() rounds it to the nearest number. Function 7 passes every
    // fragment; for others `pass` starts false and only the matching line below can set it.
    if (flags & (1u << 4)) {
        text +=
            "  if (alphaTest.x >= 0.0) {\n"
            "    int func = int(alphaTest.x + 0.5);\n"
            "    float alpha = current.a, alphaReference = alphaTest.y;\n"
            "    bool pass = func == 7;\n";
        for (int func = kCompareLess; func <= kCompareGreaterEqual; ++func)
            text += "    if (func == " + std::to_string(func) + ") pass = " + CompareText(func) + ";\n";
        text +=
            "    if (!pass) discard;\n"
            "  }\n";
    }
    text +=
        "  fragColor = current;\n"
        "}\n";
    return text;
}

// Lights and fog keep the defaults of VertexProgramKey and the unit count is constant, so only the
// three parameters tell these keys apart.
uint32_t GeneratedVertexKey(bool lighting, uint8_t environmentStages, bool flat) {
    gl_module::VertexProgramKey vertex;
    vertex.es = true;
    vertex.flat = flat;
    // Which lights shine, and how fog measures distance, are uniforms.
    vertex.lighting = lighting;
    vertex.environmentStages = environmentStages;
    vertex.textureUnits = kTextureStageCount;
    return vertex.Pack();
}

// Undoes Pack. The fields take up all 32 bits, which leaves none for `es`, so it is set here.
// 0x80080001, for example, reads as lighting on, environment stage 0 and flat shading, with no
// texture units.
gl_module::VertexProgramKey GeneratedVertexProgram(uint32_t key) {
    gl_module::VertexProgramKey vertex;
    vertex.es = true;
    vertex.lighting = key & 1u;
    // Two bits for each light, from bit 1 up: light 3 is in bits 7 and 8.
    for (int i = 0; i < gl_module::kProgramLights; ++i)
        vertex.lights[i] = static_cast<gl_module::ProgramLight>((key >> (1 + 2 * i)) & 3u);
    vertex.fog = (key >> 17) & 1u;
    vertex.rangeFog = (key >> 18) & 1u;
    vertex.environmentStages = static_cast<uint8_t>((key >> 19) & 0xFFu);
    vertex.textureUnits = static_cast<uint8_t>((key >> 27) & 0xFu);
    vertex.flat = (key >> 31) & 1u;
    return vertex;
}

// Takes the key apart, builds it again with the functions that make keys, and compares: a bit that
// gets lost or changed on the way means such a key cannot arise. `why` may be null, and it is
// written only on refusal.
bool IsReachableProgram(const ListedProgram& program, std::string* why) {
    const auto refuse = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    const FragmentKey& key = program.fragment;
    const int stageCount = key.StageCount();
    // Must come before the loop below: the four count bits can say up to 15, and StageBits would
    // then read past the two words.
    if (stageCount > kTextureStageCount) return refuse("more stages than the device has");
    FragmentOptions options;
    options.stageCount = stageCount;
    options.alphaTest = key.flags & (1u << 4);
    options.fog = key.flags & (1u << 8);
    options.specularAdd = key.flags & (1u << 11);
    options.flat = key.flags & (1u << 12);
    options.pointSprite = key.flags & (1u << 13);
    // The alpha function and fog mode are left at their defaults in `options`, so a key with other
    // values there is refused, as is one with a bit above 13.
    if (PackFragmentFlags(options) != key.flags) return refuse("fragment flags the device never sets");
    // Each stage in use as SetStage writes it, and nothing after them.
    FragmentKey rebuilt;
    for (int i = 0; i < stageCount; ++i) {
        const uint32_t bits = StageBits(key, i);
        TextureStageState stage;
        stage.colorOp = static_cast<ColorOp>(bits & 7u);
        stage.colorArg1 = static_cast<ColorArg>((bits >> 3) & 3u);
        stage.colorArg2 = static_cast<ColorArg>((bits >> 5) & 3u);
        stage.alphaOp = static_cast<AlphaOp>((bits >> 7) & 7u);
        stage.alphaArg1 = static_cast<AlphaArg>((bits >> 10) & 3u);
        stage.alphaArg2 = static_cast<AlphaArg>((bits >> 12) & 3u);
        const uint32_t texture = (bits >> 14) & 3u;
        // SetStage stores the texture value as given, so a value beyond the cube's would survive
        // the rebuilding and has to be caught here.
        if (stage.colorOp == kColorOpDisable || texture > static_cast<uint32_t>(StageTexture::kCube))
            return refuse("a texture stage the device never uses");
        rebuilt.SetStage(i, stage, static_cast<StageTexture>(texture));
    }
    // Catches operations and arguments SetStage would replace, values left in arguments or
    // textures nothing reads, and bits of stages beyond the count, such as bits 32 to 47 of the
    // first word in a two-stage key.
    if (rebuilt.stages[0] != key.stages[0] || rebuilt.stages[1] != key.stages[1])
        return refuse("texture stage bits the device never sets");
    if (program.shader.empty()) {
        // Light and fog bits are not passed on, so a key that has them set comes back different.
        // The reflection mask is checked below by shifting: with two stages, a mask of binary 100
        // leaves 1 and is refused.
        const gl_module::VertexProgramKey vertex = GeneratedVertexProgram(program.vertex);
        if (GeneratedVertexKey(vertex.lighting, vertex.environmentStages, vertex.flat) != program.vertex)
            return refuse("a vertex key the device never makes");
        // Specular is added after lit vertices; both halves shade alike; reflections only on stages in use.
        if (vertex.lighting != options.specularAdd || vertex.flat != options.flat ||
            (vertex.environmentStages >> stageCount) != 0)
            return refuse("vertex and fragment keys that do not go together");
    } else if (program.vertex > 1 || (program.vertex == 1) != options.flat || options.specularAdd) {
        // With a shader, the vertex field is only the flat flag: 1 goes with a flat fragment half,
        // 0 with a smooth one.
        return refuse("a vs.1.1 shader's key the device never makes");
    }
    return true;
}

// The counterpart of ReadProgramLine: the zero padding gives the exact widths ParseHex asks for.
std::string ProgramListLine(const ListedProgram& program) {
    char text[64];
    // The four keys with their blanks take 52 characters and "gles" 4, which leaves room for seven
    // version digits and the terminator. The shader's name is appended outside the buffer, so its
    // length does not matter.
    std::snprintf(text, sizeof(text), "gles%d %016" PRIx64 " %016" PRIx64 " %08" PRIx32 " %08" PRIx32, kProgramKeyVersion,
                  program.fragment.stages[0], program.fragment.stages[1], program.fragment.flags, program.vertex);
    return program.shader.empty() ? std::string(text) : std::string(text) + " " + program.shader;
}

// A bad line is counted and skipped, and the rest is still read. Programs keep the order of the
// text, and repeated lines are not merged.
ProgramList ReadProgramList(std::string_view text) {
    ProgramList list;
    // The whole text is refused, not cut, so no program is made from half a line. `ignored` is not
    // raised here; only `problem` tells of it.
    if (text.size() > kMaxProgramListBytes) {
        list.problem = "larger than " + std::to_string(kMaxProgramListBytes) + " bytes, left unread";
        return list;
    }
    std::string firstProblem;
    int lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Steps over the newline. Without one, `end` is the text's size and this ends the loop; a
        // newline at the very end adds no empty line.
        start = end + 1;
        // Counted before blank and comment lines are skipped, so the number in the message is the
        // line's place in the whole text.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        std::string why;
        ListedProgram program;
        // Length and count are checked before parsing. Once the list is full, each further program
        // line counts as ignored, even a good one.
        if (line.size() > kMaxProgramListLine) {
            why = "longer than " + std::to_string(kMaxProgramListLine) + " characters";
        } else if (list.programs.size() >= kMaxListedPrograms) {
            why = "more than " + std::to_string(kMaxListedPrograms) + " programs";
        } else if (ReadProgramLine(line, &program, &why)) {
            list.programs.push_back(std::move(program));
            continue;
        }
        // The old value is compared, so only the first reason is kept; later ones just raise the
        // count.
        if (list.ignored++ == 0) firstProblem = "line " + std::to_string(lineNumber) + ": " + why;
    }
    if (list.ignored > 0)
        list.problem = std::to_string(list.ignored) + (list.ignored == 1 ? " line" : " lines") + " left out (" + firstProblem + ")";
    return list;
}

}  // namespace gles_module
