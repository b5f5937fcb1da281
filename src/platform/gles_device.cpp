// The OpenGL ES module: programs generated from the state record and cached by key, vertices streamed
// into buffers, primitives rewritten where OpenGL ES draws them otherwise than the classic device.
#include "platform/gles_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/error.h"
#include "base/log.h"
#include "platform/gl_objects.h"
#include "platform/gl_states.h"
#include "platform/internal_module.h"
#include "render/pixel_convert.h"
#include "render/result_text.h"
#include "render/vertex_shader.h"
#include "resources/file.h"

using namespace gl_module;
using namespace gles_module;

namespace {

// Fixed attribute places used for every program LinkProgram builds. Because they match across
// programs, one vertex array and one layout in SetVertexLayout serve whichever program is bound,
// and changing programs never means setting the attribute pointers again.
enum Attribute : GLuint { kPosition = 0, kNormal = 1, kColor = 2, kTexCoord0 = 3, kTexCoord1 = 4 };

// The caller owns the returned shader and must delete it. On failure nothing is left behind and
// `log` is overwritten; on success `log` is not touched, so it can be handed on to the next step.
GLuint CompileShader(GLenum kind, const std::string& source, std::string* log) {
    GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Zeroed and filled to one byte less than its size, so the text ends properly even when GL
        // has nothing to say or more than fits.
        char words[1024] = {};
        glGetShaderInfoLog(shader, sizeof(words) - 1, nullptr, words);
        *log = words;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Links a vertex and a fragment text with the player's attribute places; 0 with GL's words in `log`.
GLuint LinkProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string* log) {
    GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexSource, log);
    if (!vertex) return 0;
    GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentSource, log);
    if (!fragment) {
        // The vertex half compiled and belongs to nobody yet, so it has to go before the early
        // return.
        glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Places take effect at link time, so they are bound before glLinkProgram. Names the text does
    // not declare are ignored by GL, which lets the point test program, with nothing but
    // aPosition, go through here too.
    glBindAttribLocation(program, kPosition, "aPosition");
    glBindAttribLocation(program, kNormal, "aNormal");
    glBindAttribLocation(program, kColor, "aColor");
    glBindAttribLocation(program, kTexCoord0, "aTexCoord0");
    glBindAttribLocation(program, kTexCoord1, "aTexCoord1");
    glLinkProgram(program);
    // Deleting an attached shader only marks it: GL keeps it until the program itself is deleted.
    // From here on the program name is the one thing to look after, whether the link succeeded or
    // not.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char words[1024] = {};
        glGetProgramInfoLog(program, sizeof(words) - 1, nullptr, words);
        *log = words;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace

CRenderDevice* CreateGLESModule() { return new CGLESDevice(); }

// Mixes both stage words, the fragment flags with the vertex key, and the shader handle. The flags
// move to the upper 32 bits so they do not overlap the vertex key, and the stages are mixed
// differently so that swapping them changes the hash. A collision costs time, not correctness,
// since the map still compares whole keys.
size_t CGLESDevice::ProgramKeyHash::operator()(const ProgramKey& key) const {
    uint64_t hash = key.fragment.stages[0] * 0x9E3779B97F4A7C15ull;
    hash ^= key.fragment.stages[1] + 0x7F4A7C159E3779B9ull + (hash << 6) + (hash >> 2);
    hash ^= (static_cast<uint64_t>(key.fragment.flags) << 32 | key.vertex) + (hash << 6) + (hash >> 2);
    hash ^= static_cast<uint64_t>(key.shader) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(hash);
}

CGLESDevice::CGLESDevice() : CGLDevice(GLApi::kOpenGLES3) { Probe(); }

// The count is logged first because DestroyPipeline empties the map. The GL names can be deleted
// only with the context current; if it cannot be made current, that step is skipped.
CGLESDevice::~CGLESDevice() {
    if (!m_programs.empty())
        LogPrint("OpenGL ES : %d programs generated, %d of them from the show's program list", GetProgramCount(),
                 m_listedCompiled);
    if (MakeCurrent()) DestroyPipeline();
}

// Sets up the objects every draw relies on. The vertex array comes first, since the enabled
// attributes and the index buffer binding are stored in it. Both streams start with size 0, so
// their storage is made by the first Write.
void CGLESDevice::SetPipelineStates() {
    glGenVertexArrays(1, &m_vertexArray);
    glBindVertexArray(m_vertexArray);
    m_streamVertices = StreamRing{0, GL_ARRAY_BUFFER, 0, 0};
    m_streamIndices = StreamRing{0, GL_ELEMENT_ARRAY_BUFFER, 0, 0};
    glGenBuffers(1, &m_streamVertices.buffer);
    glGenBuffers(1, &m_streamIndices.buffer);
    for (GLuint attribute : {kPosition, kNormal, kColor, kTexCoord0, kTexCoord1}) glEnableVertexAttribArray(attribute);
    // No buffer has this name, so the first SetVertexLayout cannot mistake the fresh vertex array
    // for one already laid out.
    m_layoutBuffer = ~0u;
    m_current = nullptr;
    m_boundProgram = 0;
}

// Releases what SetPipelineStates and the lazily built parts created, and needs the context
// current. Every name is set back to zero or its starting value, so a second call finds nothing
// left to delete.
void CGLESDevice::DestroyPipeline() {
    if (!m_context) return;
    glUseProgram(0);
    for (auto& entry : m_programs) glDeleteProgram(entry.second.program);
    m_programs.clear();
    if (m_testProgram) glDeleteProgram(m_testProgram);
    m_testProgram = 0;
    m_streamVertices.DropFences();
    m_streamIndices.DropFences();
    GLuint buffers[2] = {m_streamVertices.buffer, m_streamIndices.buffer};
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &m_vertexArray);
    m_streamVertices = StreamRing{};
    m_streamIndices = StreamRing{};
    m_vertexArray = 0;
    if (m_visibilityFramebuffer) glDeleteFramebuffers(1, &m_visibilityFramebuffer);
    if (m_visibilityColor) glDeleteRenderbuffers(1, &m_visibilityColor);
    m_visibilityFramebuffer = m_visibilityColor = 0;
    // m_current points into the map cleared above, so it must not outlive it; with null, the next
    // PrepareDraw looks its program up afresh.
    m_current = nullptr;
    m_boundProgram = 0;
    m_layoutBuffer = ~0u;
}

// Forgets all fences and the write position in quarters. Used when the storage they guarded has
// been replaced or is about to be deleted, so nothing needs to be waited for.
void CGLESDevice::StreamRing::DropFences() {
    for (GLsync& fence : fences) {
        if (fence) glDeleteSync(fence);
        fence = nullptr;
    }
    quarter = -1;
    unfenced = 0;
}

// Copies `bytes` into the ring and returns the offset where they start, leaving the buffer bound
// to `target`. The storage is split into quarters, each guarded by a fence once writing has moved
// on, so that data a pending draw still reads is not overwritten. `bytes` must be at least 1, as
// the last byte's place is computed from it; the callers turn empty draws away first.
size_t CGLESDevice::StreamRing::Write(const void* data, size_t bytes, size_t alignment) {
    // Enough for a frame of small draws, and small enough to stay in the processor's caches where the
    // driver draws on the processor; a draw larger than the buffer makes it grow.
    constexpr size_t kInitialSize = size_t{2} << 20;
    glBindBuffer(target, buffer);
    // Rounds up to a multiple of `alignment` by division, because a vertex stride need not be a
    // power of two: with 100 bytes used and an alignment of 44, the write starts at 143 / 44 * 44
    // = 132.
    size_t offset = (used + alignment - 1) / alignment * alignment;
    // First use, or a draw larger than the whole ring. A 3 MiB draw into a 2 MiB ring makes it
    // exactly 3 MiB. New storage under the same name has no pending readers, so the old fences are
    // dropped, and cached vertex layouts stay valid because the name does not change.
    if (size == 0 || bytes > size) {
        size = std::max(size == 0 ? kInitialSize : size, bytes);
        glBufferData(target, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_DRAW);
        DropFences();
        offset = 0;
    } else {
        // A draw must lie in one piece, so when the rest of the buffer is too short it is left
        // unused and writing starts over at 0.
        const bool wraps = offset + bytes > size;
        if (wraps) offset = 0;
        const size_t quarterSize = size / kQuarters;
        // The division rounds down, so bytes at the very end can compute to a quarter past the
        // last one. Were 10 bytes split into 4 quarters of 2, byte 9 would give 4; the clamp puts
        // it into quarter 3.
        const int first = std::min(static_cast<int>(offset / quarterSize), kQuarters - 1);
        const int last = std::min(static_cast<int>((offset + bytes - 1) / quarterSize), kQuarters - 1);
        // A write that ends in the quarter already being filled needs no fence and no test, which
        // keeps small draws cheap.
        if (wraps || last != quarter) {
            // Leaving the quarters written since the last fences (all but the one this write goes on in):
            // every draw that reads them is issued.
            const bool leaves = wraps || first != quarter;
            // A fence covers all commands issued before it, so one placed late is still correct.
            // Example: writing is in quarter 0 and a draw runs from 0 into 1. Quarter 0 is still
            // in use, so nothing is fenced. When a later write starts in quarter 2, quarters 0 and
            // 1 are fenced together.
            for (int q = unfenced; q <= (leaves ? quarter : quarter - 1); ++q) {
                if (fences[q]) glDeleteSync(fences[q]);
                fences[q] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            }
            // Entering quarters written in an earlier round: their draws must be done.
            const int entered = leaves ? first : first + 1;
            bool busy = false;
            // After a wrap, a large draw can reach quarters fenced just above in this same call.
            // They are tested like the others and usually turn out busy, which leads to new
            // storage.
            for (int q = entered; q <= last && !busy; ++q) {
                if (!fences[q]) continue;
                // A timeout of 0 asks without waiting. The flush bit sends the fence to the GPU,
                // as one that was never submitted could not become signalled. A timeout or a
                // failed wait both count as busy.
                const GLenum status = glClientWaitSync(fences[q], GL_SYNC_FLUSH_COMMANDS_BIT, 0);
                busy = status != GL_ALREADY_SIGNALED && status != GL_CONDITION_SATISFIED;
                if (!busy) {
                    glDeleteSync(fences[q]);
                    fences[q] = nullptr;
                }
            }
            // Rather than stall, the ring takes fresh storage under the same name; GL keeps the
            // old storage alive for the draws that still read it.
            if (busy) {
                glBufferData(target, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_DRAW);
                DropFences();
                offset = 0;
            }
            // The first quarter whose writes have no fence yet: 0 in fresh storage, the starting
            // quarter when the previous ones were left, or the current one when this write
            // continues in it.
            unfenced = busy ? 0 : leaves ? first : quarter;
        }
    }
    glBufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
    used = offset + bytes;
    // Taken from the last byte written, not from `used`, which may already be the first byte of
    // the next quarter.
    quarter = std::min(static_cast<int>((used - 1) / (size / kQuarters)), kQuarters - 1);
    return offset;
}

// The set remembers each text, so a state that would trigger the warning on every draw is logged
// once per device.
void CGLESDevice::LogApproximation(const std::string& what) {
    if (m_approximations.insert(what).second) LogPrint("Warning : OpenGL ES draws %s", what.c_str());
}

// ---- the per-pixel and point states: kept in the record, read by the programs ----

int CGLESDevice::SetAlphaTest(bool on, int reference) {
    KYREL_RECORDED(SetAlphaTest(on, reference));
    m_state.SetAlphaTest(on, reference);
    // Raising a serial marks the uniforms as stale for all programs at once. Each program
    // remembers the serial it was last given, and UploadUniforms sends the values when that
    // program is next drawn with.
    m_fragmentSerial++;
    return 0;
}

int CGLESDevice::SetAlphaFunc(CompareFunc func) {
    KYREL_RECORDED(SetAlphaFunc(func));
    m_state.alphaFunc = func;
    m_fragmentSerial++;
    return 0;
}

int CGLESDevice::SetShadeMode(ShadeMode mode) {
    KYREL_RECORDED(SetShadeMode(mode));
    // No serial is raised: flat shading is part of the program key and of the index rewrite, and
    // both read the record at each draw.
    m_state.shade = mode;
    return 0;
}

int CGLESDevice::SetFillMode(FillMode mode) {
    KYREL_RECORDED(SetFillMode(mode));
    // Read at draw time by CurrentRewrite and by the point tests in the draw methods, so there is
    // no uniform to refresh.
    m_state.fill = mode;
    return 0;
}

int CGLESDevice::EnablePointSprites(bool on) {
    KYREL_RECORDED(EnablePointSprites(on));
    m_state.pointSprites = on;
    m_programStateSerial++;
    return 0;
}

int CGLESDevice::SetPointSize(float size, float minimumSize) {
    KYREL_RECORDED(SetPointSize(size, minimumSize));
    m_state.pointSize = size;
    m_state.pointSizeMin = minimumSize;
    // Point size and scale travel with the lighting uniforms, so they share that serial.
    m_programStateSerial++;
    return 0;
}

int CGLESDevice::SetPointScale(float a, float b, float c) {
    KYREL_RECORDED(SetPointScale(a, b, c));
    m_state.pointScale[0] = a;
    m_state.pointScale[1] = b;
    m_state.pointScale[2] = c;
    m_programStateSerial++;
    return 0;
}

// The choice reaches the programs as the uniform fogByDistance and is not in the key, so switching
// it does not build another program.
void CGLESDevice::UseTableFog(bool on) {
    m_tableFog = on;
    m_fogSerial++;
}

// Once other code may have changed GL's bindings, the vertex array is bound again and the
// remembered program is forgotten, which makes the next PrepareDraw call glUseProgram. The cached
// layout is kept because attribute pointers are stored in the vertex array itself.
void CGLESDevice::InvalidateBindings() {
    CGLDevice::InvalidateBindings();
    if (!m_context || !m_vertexArray) return;
    glBindVertexArray(m_vertexArray);
    m_boundProgram = 0;
}

// ---- programs ----

CGLESDevice::ProgramKey CGLESDevice::CurrentProgramKey(bool pointPrimitive) const {
    ProgramKey key;
    const bool flat = m_state.shade == kShadeFlat;
    // The stages in use: up to the first that is off, or the first after stage 0 that would read a
    // texture it does not have (left as it is, it would throw away what the stages before it made).
    FragmentOptions options;
    uint8_t environmentStages = 0;
    for (int i = 0; i < kTextureStageCount; ++i) {
        const TextureStageState& stage = m_state.stages[i];
        const bool readsTexture = stage.colorArg1 == kColorArgTexture || stage.colorArg2 == kColorArgTexture;
        const auto* texture = static_cast<const CGLTexture*>(stage.texture);
        StageTexture kind = StageTexture::kNone;
        // A texture object without a GL name counts as no texture, the same test ApplyStages makes
        // before binding.
        if (texture && texture->GetId()) kind = texture->GetTarget() == GL_TEXTURE_CUBE_MAP ? StageTexture::kCube : StageTexture::k2D;
        // Example: stage 0 modulates its texture, and stage 1 is on but reads a texture that is
        // not set. The loop stops at stage 1 and the program has one stage. Stage 0 itself is kept
        // even without a texture, unless it is disabled.
        if ((i > 0 && readsTexture && kind == StageTexture::kNone) || stage.colorOp == kColorOpDisable) break;
        key.fragment.SetStage(i, stage, kind);
        // Recorded only for stages that passed the test above, so leftovers in unused stages do
        // not multiply the programs.
        if (stage.environmentMap) environmentStages |= static_cast<uint8_t>(1u << i);
        options.stageCount = i + 1;
    }
    // Whether fog and the alpha test are on is in the key (a program without them skips their work, and
    // without a discard depths can be tested before shading); their modes, colours and reference are uniforms.
    options.fog = m_state.fog;
    options.alphaTest = m_state.alphaTest;
    // Off under a vertex shader whatever the lighting state says, since the generated lighting
    // does not run then.
    options.specularAdd = m_state.lighting && !m_activeShader;
    options.flat = flat;
    // Tied to the primitive as well as the state, so triangles drawn while point sprites are on
    // keep their ordinary program.
    options.pointSprite = m_state.pointSprites && pointPrimitive;
    key.fragment.flags = PackFragmentFlags(options);
    // With a shader the vertex key carries nothing but the flat bit, which MakeProgram reads back.
    // Lighting and reflection coordinates are left out because they do not alter the translated
    // shader.
    if (m_activeShader) {
        key.shader = m_activeShader;
        key.vertex = flat ? 1u : 0u;
        return key;
    }
    key.vertex = GeneratedVertexKey(m_state.lighting, environmentStages, flat);
    return key;
}

// Builds, links and prepares the program for `key`, and leaves it bound with m_boundProgram saying
// so. A refusal throws before anything is returned, so a failed program never enters the cache. A
// nonzero key.shader must be a registered handle, as its program is dereferenced unchecked.
CGLESDevice::Program CGLESDevice::MakeProgram(const ProgramKey& key) {
    std::string vertexSource;
    if (key.shader) {
        vertexSource = TranslateVertexShaderToGlsl(*FindShaderProgram(key.shader), GlslDialect::kEs300, key.vertex & 1u);
    } else {
        vertexSource = VertexProgramSource(GeneratedVertexProgram(key.vertex));
    }
    std::string log;
    Program program;
    program.translated = key.shader != 0;
    program.program = LinkProgram(vertexSource, FragmentSource(key.fragment), &log);
    if (!program.program) ThrowError("OpenGL ES refused a generated program: %s", log.c_str());
    // glUniform calls act on the bound program, so it is bound before its samplers are set.
    glUseProgram(program.program);
    m_boundProgram = program.program;
    // Stage i samples texture unit i, where ApplyStages binds its texture. This pairing does not
    // change, so it is set once here and not at each draw.
    for (int i = 0; i < kTextureStageCount; ++i) {
        const std::string name = "stage" + std::to_string(i);
        if (GLint location = glGetUniformLocation(program.program, name.c_str()); location >= 0) glUniform1i(location, i);
    }
    // A uniform the text lacks gets location -1, which glUniform calls ignore. That is why
    // UploadUniforms sends values without asking which of them this program uses.
    program.worldView = glGetUniformLocation(program.program, "worldView");
    program.projection = glGetUniformLocation(program.program, "projection");
    program.normalMatrix = glGetUniformLocation(program.program, "normalMatrix");
    program.constants = glGetUniformLocation(program.program, "c");
    program.textureFactor = glGetUniformLocation(program.program, "textureFactor");
    program.fogColor = glGetUniformLocation(program.program, "fogColor");
    program.fogRange = glGetUniformLocation(program.program, "fogRange");
    program.alphaTest = glGetUniformLocation(program.program, "alphaTest");
    program.fogByDistance = glGetUniformLocation(program.program, "fogByDistance");
    return program;
}

// Brings one program's uniforms up to date; it must be the bound one. Each group has its own
// serial, so a program unused for a while catches up on whatever it missed. Translated shaders
// skip matrices and lights, as they take these from their constants.
void CGLESDevice::UploadUniforms(Program& program) {
    if (program.matrixSerial != m_matrixSerial && !program.translated) {
        // The product applies world first, then view. It is uploaded without transposing, so the
        // rows stored here become GL's columns.
        const Matrix16 worldView = Multiply(m_world, m_view);
        const Matrix16 projection = Multiply(m_projection, kClipFix);
        glUniformMatrix4fv(program.worldView, 1, GL_FALSE, worldView.data());
        glUniformMatrix4fv(program.projection, 1, GL_FALSE, projection.data());
        // Normals go by the inverse transpose of the world-view's rotation part, as GL's normal matrix.
        Matrix16 inverse;
        // A singular matrix, such as a world scaled to zero along one axis, has no inverse;
        // normals then pass through unchanged instead of using unset values.
        if (!Inverse(worldView, &inverse)) inverse = Identity();
        float normal[9];
        // The indices are swapped against the matrices above: inverse[6], row 1 column 2, goes to
        // normal[7]. Using the inverse keeps normals perpendicular under uneven scaling: a world
        // stretched by 2 along x multiplies a normal's x by 0.5.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) normal[column * 3 + row] = inverse[row * 4 + column];
        glUniformMatrix3fv(program.normalMatrix, 1, GL_FALSE, normal);
        program.matrixSerial = m_matrixSerial;
    }
    // Sends the point size and scale along with the lights and material, which is why the point
    // states raise the same serial.
    if (program.lightingSerial != m_programStateSerial && !program.translated) {
        UploadLightingUniforms(program.program, m_state, m_view, m_height);
        program.lightingSerial = m_programStateSerial;
    }
    if (program.fragmentSerial != m_fragmentSerial) {
        float factor[4];
        ColorComponents(m_state.textureFactor, factor);
        glUniform4fv(program.textureFactor, 1, factor);
        // The first value is the compare function, 0 to 7, or -1 when the test is off; the second
        // is the reference brought to 0..1, so 128 becomes about 0.502.
        glUniform2f(program.alphaTest, m_state.alphaTest ? static_cast<float>(std::clamp<int>(m_state.alphaFunc, 0, 7)) : -1.0f,
                    static_cast<float>(m_state.alphaRef) / 255.0f);
        program.fragmentSerial = m_fragmentSerial;
    }
    if (program.fogSerial != m_fogSerial) {
        float fog[4];
        ColorComponents(m_state.fogColor, fog);
        glUniform4fv(program.fogColor, 1, fog);
        // The fourth component carries the fog mode, 0 to 2, or -1 when fog is off, so one upload
        // tells the program both whether and how to fog.
        glUniform4f(program.fogRange, m_state.fogStart, m_state.fogEnd, m_state.fogDensity,
                    m_state.fog ? static_cast<float>(std::clamp(m_state.fogMode, 0, 2)) : -1.0f);
        glUniform1f(program.fogByDistance, m_tableFog ? 1.0f : 0.0f);
        program.fogSerial = m_fogSerial;
    }
    if (program.translated && program.constantsSerial != m_constantsSerial) {
        // Sends 96 constants of four floats each, so m_shaderConstants must hold at least 384
        // floats.
        glUniform4fv(program.constants, 96, m_shaderConstants.data());
        program.constantsSerial = m_constantsSerial;
    }
}

// Binds the textures of the stages the current program uses, and needs m_currentKey to be set
// first. The flag is cleared although later stages were not visited; PrepareDraw raises it again
// when a program with more stages comes up.
void CGLESDevice::ApplyStages() {
    if (!m_stagesDirty) return;
    m_stagesDirty = false;
    const int stageCount = m_currentKey.fragment.StageCount();
    for (int i = 0; i < stageCount; ++i) {
        const TextureStageState& stage = m_state.stages[i];
        const auto* texture = static_cast<const CGLTexture*>(stage.texture);
        if (!texture || !texture->GetId()) continue;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        const GLenum target = texture->GetTarget();
        glBindTexture(target, texture->GetId());
        // Neither filter reads mipmaps, so a texture is usable with its base level alone. Filter
        // and addressing belong to the texture object, not to the unit, so they are set at each
        // bind to replace what an earlier use left there.
        const GLint filter = stage.filtering && m_hardware ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
        // The texture keeps its last value, so it is set back to 1 explicitly when anisotropic
        // filtering does not apply. A maximum of 1 or less leaves the parameter untouched.
        if (m_maxAnisotropy > 1.0f) {
            const bool anisotropic = filter == GL_LINEAR && m_anisotropic;
            glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY, anisotropic ? m_maxAnisotropy : 1.0f);
        }
        for (int axis = 0; axis < 2; ++axis) {
            const TextureAddress address = stage.address[axis];
            if (address == kAddressBorder || address == kAddressMirrorOnce)
                LogApproximation(address == kAddressBorder ? "border addressing as clamping to the edge"
                                                           : "mirror-once addressing as clamping to the edge");
            glTexParameteri(target, axis == 0 ? GL_TEXTURE_WRAP_S : GL_TEXTURE_WRAP_T,
                            static_cast<GLint>(ToGLAddress(address, true)));
        }
    }
    glActiveTexture(GL_TEXTURE0);
}

// Turns the recorded state into GL state before a draw: dirty flags become serials, the key picks
// or builds a program, then uniforms and textures follow. The caller sets m_activeShader first, as
// the key depends on it.
void CGLESDevice::PrepareDraw(bool pointPrimitive) {
    // A flag could tell only the first program drawn afterwards. As a serial, the change stays
    // visible to each program until that program has received it.
    if (m_modelViewDirty || m_projectionDirty) {
        m_matrixSerial++;
        m_modelViewDirty = m_projectionDirty = false;
    }
    if (m_constantsDirty) {
        m_constantsSerial++;
        m_constantsDirty = false;
    }
    // Has to come before ApplyStages, which clears the flag.
    if (m_stagesDirty) m_fragmentSerial++;  // the texture factor is among the stage states
    const ProgramKey key = CurrentProgramKey(pointPrimitive);
    // Runs of draws with the same state skip the map lookup. MakeProgram runs before the map and
    // m_current change, so a throw leaves both as they were.
    if (!m_current || !(key == m_currentKey)) {
        // With no current program the count is -1, below any real one, so the first draw always
        // binds its textures.
        const int stagesBefore = m_current ? m_currentKey.fragment.StageCount() : -1;
        auto found = m_programs.find(key);
        if (found == m_programs.end()) found = m_programs.emplace(key, MakeProgram(key)).first;
        m_current = &found->second;
        // Tells programs really used apart from those merely compiled from a list;
        // DrawnProgramList writes out just the former.
        m_current->drawn = true;
        m_currentKey = key;
        // More stages in use than were bound: their textures are bound now.
        if (key.fragment.StageCount() > stagesBefore) m_stagesDirty = true;
    }
    // Tested apart from the key, because the point test program, a listed program being compiled
    // or InvalidateBindings may have changed the binding while the key stayed the same.
    if (m_boundProgram != m_current->program) {
        glUseProgram(m_current->program);
        m_boundProgram = m_current->program;
    }
    UploadUniforms(*m_current);
    ApplyStages();
}

// ---- drawing ----

void CGLESDevice::SetVertexLayout(GLuint buffer, bool points, size_t offset) {
    // Attribute pointers remember the buffer's name, not its storage, so this shortcut still holds
    // after StreamRing::Write has replaced the storage. On a hit, GL_ARRAY_BUFFER is not bound
    // here.
    if (buffer == m_layoutBuffer && offset == m_layoutOffset && points == m_layoutPoints) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const auto at = [offset](size_t bytes) { return reinterpret_cast<const void*>(offset + bytes); };
    if (points) {
        // A point is three floats of position and four colour bytes at offset 12. The colour is
        // normalised, so a byte of 255 reads as 1.0.
        constexpr GLsizei kStride = sizeof(PointVertex);
        glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, kStride, at(0));
        glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride, at(12));
        // Points carry no normal and no coordinates: those read as constants.
        for (GLuint attribute : {kNormal, kTexCoord0, kTexCoord1}) glDisableVertexAttribArray(attribute);
        // A disabled attribute reads GL's current value for that place, so the constants are set
        // next to the disabling instead of trusting what was there.
        glVertexAttrib3f(kNormal, 0.0f, 0.0f, 1.0f);
        glVertexAttrib2f(kTexCoord0, 0.0f, 0.0f);
        glVertexAttrib2f(kTexCoord1, 0.0f, 0.0f);
    } else {
        constexpr GLsizei kStride = sizeof(RenderVertex);
        // The point layout is what switches these arrays off, so they are switched on again when
        // coming from it or from an unknown state, not at each change of buffer.
        if (m_layoutPoints || m_layoutBuffer == ~0u)
            for (GLuint attribute : {kNormal, kTexCoord0, kTexCoord1}) glEnableVertexAttribArray(attribute);
        // The offsets spell out RenderVertex: position at 0, normal at 12, four colour bytes at
        // 24, and two coordinate pairs at 28 and 36. Any change to that struct must be repeated
        // here.
        glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, kStride, at(0));
        glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, kStride, at(12));
        glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride, at(24));
        glVertexAttribPointer(kTexCoord0, 2, GL_FLOAT, GL_FALSE, kStride, at(28));
        glVertexAttribPointer(kTexCoord1, 2, GL_FLOAT, GL_FALSE, kStride, at(36));
    }
    m_layoutBuffer = buffer;
    m_layoutOffset = offset;
    m_layoutPoints = points;
}

// Describes how the draw's primitives must be changed. `keep` is set only for wireframe with
// culling on, and it holds the `vertices` pointer, so the result must be used while the caller's
// vertices are alive. `vertexBase` is the index at which vertices[0] appears in the draw.
PrimitiveRewrite CGLESDevice::CurrentRewrite(const RenderVertex* vertices, uint32_t vertexBase) {
    PrimitiveRewrite rewrite;
    rewrite.flat = m_state.shade == kShadeFlat;
    rewrite.fill = m_state.fill;
    if (rewrite.fill != kFillWireframe || m_state.cull == kCullNone) return rewrite;
    if (!vertices) {
        LogApproximation("culled wireframe without its vertices: every edge");
        return rewrite;
    }
    // Lines are never culled: the faces culling would drop give no edges. Facing is decided as GL decides
    // it, by the winding on the (mirrored) target.
    const Matrix16 transform = Multiply(Multiply(Multiply(m_world, m_view), m_projection), kClipFix);
    // Mirroring turns every winding round, so a face recorded as clockwise arrives
    // counter-clockwise, and that is the side to drop.
    const bool dropCounterClockwise = m_state.cull == kCullClockwise;
    rewrite.keep = [vertices, vertexBase, transform, dropCounterClockwise](uint32_t a, uint32_t b, uint32_t c) {
        float x[3], y[3];
        const uint32_t corners[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            // Draw numbers its vertices from their place in the ring, so with a base of 1000,
            // corner 1002 is vertices[2].
            const RenderVertex& v = vertices[corners[k] - vertexBase];
            const Vector4 clip = TransformHomogeneous(transform, Vector3{v.x, v.y, v.z});
            if (clip.w <= 0.0f) return true;  // crossing the eye plane: left to the clipper
            x[k] = clip.x / clip.w;
            y[k] = clip.y / clip.w;
        }
        // Twice the signed area, positive for counter-clockwise corners: (0,0), (1,0), (0,1) gives
        // 1 * 1 - 0 * 0 = 1, a face dropped when counter-clockwise ones go. An area of exactly 0
        // is kept either way.
        const float area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        return dropCounterClockwise ? area <= 0.0f : area >= 0.0f;
    };
    return rewrite;
}

// Issues the draw after PrepareDraw and SetVertexLayout have run. It goes one of three ways: with
// rewritten indices from the index stream, with the given index buffer, or straight from the
// vertices. `indices` is the readable copy of what `indexBuffer` holds.
void CGLESDevice::DrawPrimitive(PrimitiveType type, int first, int count, const uint16_t* indices, GLuint indexBuffer,
                                size_t indexOffset, const RenderVertex* vertices, uint32_t vertexBase) {
    const PrimitiveRewrite rewrite = CurrentRewrite(vertices, vertexBase);
    // Rewriting needs to read the indices. A draw with an index buffer but no readable copy goes
    // on unrewritten, while one without any indices can be rewritten from its vertex order.
    if (NeedsRewrite(type, rewrite) && (indices || !indexBuffer)) {
        // OpenGL ES has no polygon mode and shades flat with each triangle's last vertex.
        const PrimitiveType drawn = RewriteIndices(type, first, count, indices ? indices + first : nullptr, rewrite, m_rewritten);
        // Culled wireframe can drop all the faces; Write must not be called with zero bytes.
        if (m_rewritten.empty()) return;
        // The rewritten indices are 32 bits wide, unlike the 16-bit ones that come in, since they
        // can name vertices far into the ring. Write leaves the index stream bound, which is where
        // glDrawElements reads from.
        const size_t offset = m_streamIndices.Write(m_rewritten.data(), m_rewritten.size() * sizeof(uint32_t), sizeof(uint32_t));
        glDrawElements(ToGLPrimitive(drawn), static_cast<GLsizei>(m_rewritten.size()), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(offset));
        return;
    }
    if (rewrite.flat && (type == kLineList || type == kLineStrip))
        LogApproximation("flat-shaded lines with the colour of each line's last vertex");
    if (indexBuffer) {
        // Bound at each draw because an earlier rewritten draw may have left the index stream in
        // the vertex array. `first` counts indices, not bytes: an offset of 100 with first 6
        // starts at byte 112.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        glDrawElements(ToGLPrimitive(type), count, GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(indexOffset + static_cast<size_t>(first) * sizeof(uint16_t)));
    } else {
        glDrawArrays(ToGLPrimitive(type), first, count);
    }
}

// Streams the caller's vertices and draws them at once. Bad arguments give -1; discarded draws
// count as success and touch no GL state.
int CGLESDevice::Draw(PrimitiveType type, const RenderVertex* vertices, int count) {
    if (!m_context || !vertices || count <= 0) return -1;
    if (m_drawsDiscarded) return 0;
    // Drawing from caller memory always uses the RenderVertex format, never a vs.1.1 shader.
    m_activeShader = 0;
    // Triangles filled as points need a point program too. The comparison relies on the triangle
    // types coming after the point and line types in PrimitiveType.
    PrepareDraw(type == kPointList || (m_state.fill == kFillPoint && type >= kTriangleList));
    // The attributes stay at the buffer's start: the draw starts at its vertices' place.
    constexpr size_t kStride = sizeof(RenderVertex);
    // Aligning to the stride makes the offset a whole number of vertices, so ten strides in means
    // a first vertex of exactly 10.
    const size_t offset = m_streamVertices.Write(vertices, static_cast<size_t>(count) * kStride, kStride);
    SetVertexLayout(m_streamVertices.buffer, false, 0);
    const auto first = static_cast<uint32_t>(offset / kStride);
    // The place in the ring is passed twice: as the first vertex to draw, and as the base that
    // leads rewritten indices back to `vertices`.
    DrawPrimitive(type, static_cast<int>(first), count, nullptr, 0, 0, vertices, first);
    return 0;
}

// Like Draw, but with indices counted from the caller's own first vertex, so the base handed on is
// 0 and the attribute pointers move instead.
int CGLESDevice::DrawIndexed(PrimitiveType type, const std::vector<RenderVertex>& vertices,
                             const std::vector<uint16_t>& indices) {
    if (!m_context || vertices.empty() || indices.empty()) return -1;
    // An index past the vertices would read outside them.
    for (uint16_t index : indices)
        if (index >= vertices.size()) return -1;
    if (m_drawsDiscarded) return 0;
    m_activeShader = 0;
    PrepareDraw(type == kPointList || (m_state.fill == kFillPoint && type >= kTriangleList));
    // OpenGL ES 3.0 has no base vertex for indices: the attributes start at the vertices' place.
    constexpr size_t kStride = sizeof(RenderVertex);
    // The offset differs from call to call, so the layout is usually set again here, whereas Draw
    // keeps it at the buffer's start.
    const size_t vertexOffset = m_streamVertices.Write(vertices.data(), vertices.size() * kStride, kStride);
    SetVertexLayout(m_streamVertices.buffer, false, vertexOffset);
    const size_t indexOffset = m_streamIndices.Write(indices.data(), indices.size() * sizeof(uint16_t), sizeof(uint16_t));
    DrawPrimitive(type, 0, static_cast<int>(indices.size()), indices.data(), m_streamIndices.buffer, indexOffset,
                  vertices.data(), 0);
    return 0;
}

// Draws from buffers that already exist. `vertexData` and `indexData` are readable copies used for
// rewriting. It looks at neither the context nor m_drawsDiscarded, so those checks fall to the
// caller.
void CGLESDevice::DrawBuffer(GLuint vertices, GLuint indices, const uint8_t* vertexData, const uint16_t* indexData,
                             PrimitiveType type, int first, int count, bool points, uint32_t format) {
    // A format that is not a shader handle selects the generated vertex program, whatever shader
    // was active before.
    m_activeShader = IsShaderHandle(static_cast<int>(format)) ? static_cast<int>(format) : 0;
    PrepareDraw(points || type == kPointList || (m_state.fill == kFillPoint && type >= kTriangleList));
    SetVertexLayout(vertices, points, 0);
    // Without an index buffer the index copy is withheld, so that DrawPrimitive takes the vertex
    // path. Points pass no vertices because their format is not RenderVertex.
    DrawPrimitive(type, first, count, indices ? indexData : nullptr, indices, 0,
                  points ? nullptr : reinterpret_cast<const RenderVertex*>(vertexData), 0);
}

// ---- vs.1.1 shaders ----

bool CGLESDevice::VertexHalfCompiles(const VertexShaderProgram& program, std::string* log) {
    // The program is linked with each fragment program it meets; its vertex half is checked when it loads.
    GLuint shader = CompileShader(GL_VERTEX_SHADER, TranslateVertexShaderToGlsl(program, GlslDialect::kEs300), log);
    // The shader served as a test only; programs compile their own copy from the same translation.
    if (shader) glDeleteShader(shader);
    return shader != 0;
}

int CGLESDevice::LoadVertexShader(const char* fileName) {
    std::string name = fileName ? fileName : "";
    // A name loaded before gives back its handle, so asking again costs no file access and no
    // compile.
    if (int handle = FindShaderHandle(name)) return handle;
    VertexShaderProgram program = LoadVertexShaderFile(name.c_str());
    MakeCurrent();
    std::string log;
    // Checked before registration, so a shader GL refuses never gets a handle that a later draw
    // could use.
    if (!VertexHalfCompiles(program, &log)) {
        LogPrint("Warning : vertex shader %s : %s", name.c_str(), log.c_str());
        m_lastResult = kResultInvalidCall;
        ThrowUserError("Failed to create shader %s (%s)", name.c_str(), ResultText(m_lastResult));
    }
    const int handle = RegisterShaderProgram(name, std::move(program));
    // Listed programs of a shader the list could not load itself.
    std::vector<ListedProgram> listed;
    // The waiting entries are moved out before any of them is compiled, because
    // CompileListedPrograms may itself append to m_listedLater, which must not happen during this
    // walk.
    for (auto entry = m_listedLater.begin(); entry != m_listedLater.end();) {
        if (entry->shader == name) {
            listed.push_back(std::move(*entry));
            entry = m_listedLater.erase(entry);
        } else {
            ++entry;
        }
    }
    CompileListedPrograms(std::move(listed));
    return handle;
}

int CGLESDevice::LoadListedShader(const std::string& name) {
    // As LoadVertexShader, without its errors: a shader that does not load now is left to the show, whose
    // own load of it says what is wrong.
    CFile file;
    if (!file.Open(name) || !file.Data()) return 0;
    VertexShaderProgram program;
    std::string error;
    // Reading comes first and the compile test runs only if it succeeds. Either failure gives 0,
    // and the error text is dropped.
    if (!ReadVertexShader(file.Data(), file.Size(), &program, &error) || !VertexHalfCompiles(program, &error)) return 0;
    return RegisterShaderProgram(name, std::move(program));
}

int CGLESDevice::SetVertexShader(int handle) {
    KYREL_RECORDED(SetVertexShader(handle));
    // A value that is no shader handle switches back to the generated vertex program.
    m_activeShader = IsShaderHandle(handle) ? handle : 0;
    return 0;
}

// ---- a show's program list ----

void CGLESDevice::CompileListedPrograms(std::vector<ListedProgram> programs) {
    if (programs.empty() || !m_context || !MakeCurrent()) return;
    // Many lines can name the same shader; one that failed is not read and compiled again for each
    // of them.
    std::set<std::string> unloadable;
    for (ListedProgram& listed : programs) {
        ProgramKey key;
        key.fragment = listed.fragment;
        key.vertex = listed.vertex;
        if (!listed.shader.empty()) {
            // The show may load the shader only when a layer needs it, in the middle of a part: it is loaded now.
            key.shader = FindShaderHandle(listed.shader);
            if (!key.shader && unloadable.count(listed.shader) == 0) key.shader = LoadListedShader(listed.shader);
            if (!key.shader) {
                // The name is copied into the set before the entry is moved, since the move may
                // empty it.
                unloadable.insert(listed.shader);
                m_listedLater.push_back(std::move(listed));  // made when the show loads the shader
                continue;
            }
        }
        // Programs built earlier, by a draw or by a repeated line, are neither compiled nor
        // counted again.
        if (m_programs.count(key)) continue;
        try {
            m_programs.emplace(key, MakeProgram(key));
            m_listedCompiled++;
        } catch (const CPlainError& error) {
            // Drawing with it would meet the same refusal; the list itself is no reason to stop.
            LogPrint("Warning : OpenGL ES : a listed program was refused (%s) : %s", ProgramListLine(listed).c_str(),
                     error.what());
        }
    }
}

std::string CGLESDevice::DrawnProgramList() const {
    std::vector<std::string> lines;
    for (const auto& [key, program] : m_programs) {
        if (!program.drawn) continue;
        // The shader is written by name, because a handle means something only to the device that
        // gave it out.
        ListedProgram listed{key.fragment, key.vertex, key.shader ? ShaderName(key.shader) : std::string()};
        std::string line = ProgramListLine(listed);
        // Only what a list can give back: a shader's name that would not read is left out.
        if (ReadProgramList(line).programs.size() == 1) lines.push_back(std::move(line));
    }
    // The map's order is arbitrary; sorting makes the same set of programs give the same text.
    std::sort(lines.begin(), lines.end());
    std::string text =
        "# The OpenGL ES programs this show draws with, compiled while it loads (kyrel --record-programs).\n";
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Does nothing for other devices. A problem in the list is reported, but the lines that could be
// read are still compiled.
void CompileProgramList(CRenderDevice* device, std::string_view text, const std::string& name) {
    auto* es = dynamic_cast<CGLESDevice*>(device);
    if (!es) return;
    ProgramList list = ReadProgramList(text);
    if (!list.problem.empty()) LogPrint("Warning : OpenGL ES program list %s : %s", name.c_str(), list.problem.c_str());
    es->CompileListedPrograms(std::move(list.programs));
}

bool RecordProgramList(CRenderDevice* device, std::string* text) {
    const auto* es = dynamic_cast<const CGLESDevice*>(device);
    // On another kind of device `text` is left as it was.
    if (!es) return false;
    *text = es->DrawnProgramList();
    return true;
}

// ---- point visibility ----

uint32_t CGLESDevice::ReadPackedPixel(int x, int y) {
    uint8_t rgba[4] = {0, 0, 0, 0};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFramebuffer);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Binding GL_FRAMEBUFFER sets both the reading and the drawing side, so both are back on the
    // current target after the read.
    glBindFramebuffer(GL_FRAMEBUFFER, m_currentFramebuffer);
    // The 16 low bits the back buffer's own format holds there: blue and green of X8R8G8B8, or R5G6B5.
    if (m_bits == 32) return static_cast<uint32_t>(rgba[2]) | static_cast<uint32_t>(rgba[1]) << 8;
    uint16_t packed = 0;
    RgbaToR5G6B5(rgba, 1, &packed);
    return packed;
}

// Built on first use and kept outside m_programs, so it is neither counted nor listed. Recording
// it in m_boundProgram makes the next ordinary draw bind its own program again.
void CGLESDevice::UseTestProgram() {
    if (!m_testProgram) {
        std::string log;
        m_testProgram = LinkProgram(
            "#version 300 es\n"
            "in vec3 aPosition;\n"
            "void main() { gl_Position = vec4(aPosition, 1.0); gl_PointSize = 1.0; }\n",
            "#version 300 es\n"
            "precision mediump float;\n"
            "out vec4 fragColor;\n"
            "void main() { fragColor = vec4(1.0); }\n",
            &log);
        if (!m_testProgram) ThrowError("OpenGL ES refused the point test program: %s", log.c_str());
    }
    glUseProgram(m_testProgram);
    m_boundProgram = m_testProgram;
}

RenderVertex CGLESDevice::TestPoint(int x, int y, float depth) const {
    RenderVertex vertex{};
    // The added 0.5 aims at the pixel's centre, so rounding cannot put the point into a neighbour.
    // At a width of 640, x = 0 becomes -0.9984 and x = 639 becomes 0.9984. Depth goes from 0..1 to
    // the -1..1 of clip space.
    vertex.x = 2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(m_width) - 1.0f;
    vertex.y = 2.0f * (static_cast<float>(y) + 0.5f) / static_cast<float>(m_height) - 1.0f;
    vertex.z = 2.0f * depth - 1.0f;
    return vertex;
}

// Draws one point into whatever framebuffer is bound, through the vertex stream and the ordinary
// layout. The caller sets the depth test and the viewport.
void CGLESDevice::DrawTestPoint(int x, int y, float depth) {
    UseTestProgram();
    const RenderVertex vertex = TestPoint(x, y, depth);
    const size_t offset = m_streamVertices.Write(&vertex, sizeof(vertex), sizeof(vertex));
    SetVertexLayout(m_streamVertices.buffer, false, 0);
    glDrawArrays(GL_POINTS, static_cast<GLint>(offset / sizeof(vertex)), 1);
}

// Answers by drawing: the pixel is read, a white point is drawn there at the projected depth, and
// the pixel is read again. A change means the point passed the depth test. A point that does not
// project onto the back buffer is reported as not visible.
bool CGLESDevice::IsPointVisible(const float* point) {
    // Nothing was drawn to test against.
    if (!m_context || !point || m_drawsDiscarded) return false;
    float fx, fy, depth;
    if (!ProjectToBackBuffer(point, &fx, &fy, &depth)) return false;
    const int x = static_cast<int>(fx), y = static_cast<int>(fy);
    const uint32_t before = ReadPackedPixel(x, y);
    // One white point there, depth-tested, with blending, texturing and fog off.
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, m_backFramebuffer);
    // TestPoint computes positions against the whole back buffer, so the viewport must cover all
    // of it.
    glViewport(0, 0, m_width, m_height);
    DrawTestPoint(x, y, depth);
    // BindTarget takes 0 to mean the back buffer. Target, blending and depth test are put back
    // from the record, so the draws that follow find what they expect.
    BindTarget(m_currentFramebuffer == m_backFramebuffer ? 0 : m_currentFramebuffer, m_targetWidth, m_targetHeight);
    if (m_state.alphaBlend) glEnable(GL_BLEND);
    if (!m_state.zBuffer) glDisable(GL_DEPTH_TEST);
    return ReadPackedPixel(x, y) != before;
}

// Made on first use at the back buffer's size and kept until DestroyPipeline. It attaches the back
// buffer's own depth buffer, so tests see the current depths without a copy.
void CGLESDevice::BindVisibilityTarget() {
    if (!m_visibilityFramebuffer) {
        glGenRenderbuffers(1, &m_visibilityColor);
        glBindRenderbuffer(GL_RENDERBUFFER, m_visibilityColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, m_width, m_height);
        glGenFramebuffers(1, &m_visibilityFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_visibilityFramebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_visibilityColor);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_backDepth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            ThrowError("OpenGL ES cannot draw with the back buffer's depth into a buffer of its own");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_visibilityFramebuffer);
}

void CGLESDevice::ArePointsVisible(const float* points, uint8_t* flags, int count) {
    if (!m_context || !points || !flags || count <= 0) return;
    // Points skipped further on, because they are off the picture or out of the depth range, keep
    // this 0.
    std::fill(flags, flags + count, 0);
    if (m_drawsDiscarded) return;
    MakeCurrent();
    // OpenGL ES cannot read depths back, and WebGL 2 answers queries only frames later: the points are
    // drawn white, with the depth test the single test's point would meet, into a buffer of their own
    // that shares the back buffer's depths, and read back at once. Points sharing a pixel go in
    // separate rounds so that each gets its own answer.
    struct Landing {
        int x, y, owner;
    };
    std::vector<std::vector<Landing>> rounds;
    std::vector<std::vector<RenderVertex>> vertices;
    std::unordered_map<uint32_t, size_t> taken;  // pixel -> rounds that hold a point there
    for (int i = 0; i < count; ++i) {
        float fx = 0, fy = 0, depth = 0;
        // A point off the depth range is clipped away before it could be drawn.
        if (!ProjectToBackBuffer(points + 3 * i, &fx, &fy, &depth) || depth < 0.0f || depth > 1.0f) continue;
        const int x = static_cast<int>(fx), y = static_cast<int>(fy);
        // The count before raising is the round: three points on one pixel go to rounds 0, 1 and
        // 2, while points alone on their pixels all share round 0.
        const size_t round = taken[static_cast<uint32_t>(y) * static_cast<uint32_t>(m_width) + static_cast<uint32_t>(x)]++;
        // A pixel's count rises by one at a time and its earlier points already made the lower
        // rounds, so `round` is never more than one past the end.
        if (round == rounds.size()) {
            rounds.emplace_back();
            vertices.emplace_back();
        }
        rounds[round].push_back({x, y, i});
        vertices[round].push_back(TestPoint(x, y, depth));
    }
    if (rounds.empty()) return;
    BindVisibilityTarget();
    glViewport(0, 0, m_width, m_height);
    // glClear and the points both obey the colour mask, so it is opened here whatever the state
    // says.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The depth buffer is the back buffer's own, so the test points must not write to it: they
    // would hide later points and later drawing.
    glDepthMask(GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);  // Clear sets its own colour each time
    UseTestProgram();
    for (size_t round = 0; round < rounds.size(); ++round) {
        // Starts inside out so that the first landing sets all four sides. Each round holds at
        // least one point, so the box is never empty.
        int left = m_width, top = m_height, right = -1, bottom = -1;
        for (const Landing& landing : rounds[round]) {
            left = std::min(left, landing.x);
            right = std::max(right, landing.x);
            top = std::min(top, landing.y);
            bottom = std::max(bottom, landing.y);
        }
        const int width = right - left + 1, height = bottom - top + 1;
        // The scissor limits the clear to the box that is read back. Clearing per round matters:
        // white left by an earlier round at the same pixel would pass for an answer.
        glEnable(GL_SCISSOR_TEST);
        glScissor(left, top, width, height);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        const std::vector<RenderVertex>& drawn = vertices[round];
        const size_t offset = m_streamVertices.Write(drawn.data(), drawn.size() * sizeof(RenderVertex), sizeof(RenderVertex));
        SetVertexLayout(m_streamVertices.buffer, false, 0);
        glDrawArrays(GL_POINTS, static_cast<GLint>(offset / sizeof(RenderVertex)), static_cast<GLsizei>(drawn.size()));
        // At four bytes per pixel the rows fit GL's default packing without padding, so width *
        // height * 4 is the exact size.
        m_visibilityPixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        glReadPixels(left, top, width, height, GL_RGBA, GL_UNSIGNED_BYTE, m_visibilityPixels.data());
        for (const Landing& landing : rounds[round]) {
            // With the box starting at (10, 20) and 5 pixels wide, the point at (12, 21) is at (1
            // * 5 + 2) * 4 = 28. `top` is the smallest y, which glReadPixels returns as the first
            // row.
            const size_t at = (static_cast<size_t>(landing.y - top) * static_cast<size_t>(width) + static_cast<size_t>(landing.x - left)) * 4;
            flags[landing.owner] = m_visibilityPixels[at] != 0 ? 1 : 0;
        }
    }
    // What was forced for the test is set again from the record, and the target is bound last, so
    // the next draw starts from the recorded state.
    glColorMask(m_state.colorWrite[0], m_state.colorWrite[1], m_state.colorWrite[2], m_state.colorWrite[3]);
    glDepthMask(m_state.zWrite ? GL_TRUE : GL_FALSE);
    if (!m_state.zBuffer) glDisable(GL_DEPTH_TEST);
    if (m_state.stencil) glEnable(GL_STENCIL_TEST);
    if (m_state.alphaBlend) glEnable(GL_BLEND);
    BindTarget(m_currentFramebuffer == m_backFramebuffer ? 0 : m_currentFramebuffer, m_targetWidth, m_targetHeight);
}
