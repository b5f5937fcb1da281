// The internal render module on OpenGL's fixed-function pipeline: its initial states, drawing, point
// visibility and vs.1.1 shaders.
#include "platform/d3d8_device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "base/log.h"
#include "platform/gl_objects.h"
#include "platform/gl_states.h"
#include "platform/gl_vertex_program.h"
#include "render/result_text.h"
#include "render/vertex_shader.h"

using namespace gl_module;

CRenderDevice* CreateInternalModule() { return new CD3D8Device(); }

CD3D8Device::CD3D8Device() : CGLDevice(GLApi::kOpenGL) { Probe(); }

CD3D8Device::~CD3D8Device() {
    // GL deletes need a current context, so nothing is deleted when MakeCurrent fails. The call
    // belongs here because once this destructor ends, the base class can no longer reach this
    // override.
    if (MakeCurrent()) DestroyPipeline();
}

// Clears the bookkeeping along with the GL programs, so that no stale name is reused in a later
// context. The emptied m_shaders makes UseVertexShader link a loaded shader again when it is next
// selected.
void CD3D8Device::DestroyPipeline() {
    if (!m_context) return;
    for (ShaderProgram& shader : m_shaders)
        if (shader.program) glDeleteProgram(shader.program);
    m_shaders.clear();
    for (auto& entry : m_vertexPrograms) glDeleteProgram(entry.second.program);
    m_vertexPrograms.clear();
    m_boundProgram = 0;
    m_colorSum = m_programPointSize = false;
    m_boundVertices = nullptr;
}

void CD3D8Device::SetPipelineStates() {
    glDisable(GL_LIGHTING);
    // Keeps the specular colour apart until after texturing, so highlights are added on top of the
    // texture instead of being multiplied by it.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glShadeModel(GL_SMOOTH);
    // GL by default takes a flat-shaded primitive's colour from its last vertex; this takes it
    // from the first. The call became core in GL 3.2, hence the version check.
    if (CurrentGLVersion() >= 32) glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glHint(GL_FOG_HINT, GL_NICEST);
    // Our targets are drawn mirrored in y: a sprite's v = 0 has to land on the screen's upper side.
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    glAlphaFunc(GL_ALWAYS, 0.0f);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    // The draw methods expect these arrays to be enabled already. Code that turns one off must
    // turn it on again, as DrawBuffer does for points.
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    for (int unit = 0; unit < 2; ++unit) {
        glClientActiveTexture(GL_TEXTURE0 + unit);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // The driver's count is held between 1 and kTextureStageCount, so a failed query that leaves 0
    // still gives one usable stage.
    m_textureUnits = std::clamp(static_cast<int>(units), 1, kTextureStageCount);
    m_boundVertices = nullptr;
}

// Loads a matrix only when its dirty flag is set. Code that overwrites GL's matrices directly, as
// IsPointVisible does, must set the flags or later draws keep the wrong transform.
void CD3D8Device::ApplyTransforms() {
    if (m_projectionDirty) {
        Matrix16 projection = Multiply(m_projection, kClipFix);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection.data());
        m_projectionDirty = false;
    }
    if (m_modelViewDirty) {
        Matrix16 modelView = Multiply(m_world, m_view);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(modelView.data());
        m_modelViewDirty = false;
    }
}

void CD3D8Device::PrepareDraw() {
    ApplyTransforms();
    ApplyStages();
    // A loaded shader takes the place of the generated programs, so one is chosen only when no
    // shader is active. It comes after the transforms and stages have been applied.
    if (!m_activeShader) ApplyVertexProgram();
    if (m_activeShader && m_constantsDirty) {
        const ShaderProgram& shader = m_shaders[static_cast<size_t>(m_activeShader - kShaderHandleBase)];
        // glUniform4fv writes to the program in use, which UseVertexShader has bound. The 96
        // vectors take 384 floats from m_shaderConstants. A location of -1 means the linked
        // program has no active uniform named c.
        if (shader.constants >= 0) glUniform4fv(shader.constants, 96, m_shaderConstants.data());
        m_constantsDirty = false;
    }
}

void CD3D8Device::BindVertexArrays(const RenderVertex* vertices) {
    // Only the address is compared. That is enough for changed contents, because client arrays are
    // read at draw time, but whatever else redirects the pointers must reset m_boundVertices.
    if (vertices == m_boundVertices) return;
    // With a buffer bound, GL would take the pointers set next as offsets into it instead of as
    // memory addresses.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    SetRenderVertexPointers(vertices);
    m_boundVertices = vertices;
}

int CD3D8Device::Draw(PrimitiveType type, const RenderVertex* vertices, int count) {
    if (!m_context || !vertices || count <= 0) return -1;
    if (m_drawsDiscarded) return 0;
    // Drawing from caller memory always uses the fixed-function RenderVertex format.
    UseVertexShader(static_cast<int>(kRenderVertexFormat));
    PrepareDraw();
    BindVertexArrays(vertices);
    glDrawArrays(ToGLPrimitive(type), 0, count);
    return 0;
}

int CD3D8Device::DrawIndexed(PrimitiveType type, const std::vector<RenderVertex>& vertices,
                             const std::vector<uint16_t>& indices) {
    // Bad or empty input returns -1 before any state changes; discarded draws are checked later
    // and count as success with 0.
    if (!m_context || vertices.empty() || indices.empty()) return -1;
    // An index past the vertices would read outside the caller's memory.
    for (uint16_t index : indices)
        if (index >= vertices.size()) return -1;
    if (m_drawsDiscarded) return 0;
    // This must come before PrepareDraw, which looks at m_activeShader to decide between shader
    // constants and a generated program.
    UseVertexShader(static_cast<int>(kRenderVertexFormat));
    PrepareDraw();
    BindVertexArrays(vertices.data());
    // The index pointer is a memory address only while no element buffer is bound, which is why
    // DrawBuffer unbinds its own after use.
    glDrawElements(ToGLPrimitive(type), static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
    return 0;
}

// Draws from GL buffers, with format being either a vertex format or a shader handle. The
// parameter first counts indices when an index buffer is given, otherwise vertices.
void CD3D8Device::DrawBuffer(GLuint vertices, GLuint indices, const uint8_t*, const uint16_t*, PrimitiveType type, int first,
                             int count, bool points, uint32_t format) {
    UseVertexShader(static_cast<int>(format));
    PrepareDraw();
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    if (points) {
        // Disabled arrays are not read, so pointers left by an earlier draw with another layout
        // cannot feed the points. All three are enabled again after the draw, and unit 0 is left
        // as the active client unit.
        glDisableClientState(GL_NORMAL_ARRAY);
        glClientActiveTexture(GL_TEXTURE1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTexture(GL_TEXTURE0);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        SetPointVertexPointers(nullptr);
        glDrawArrays(GL_POINTS, first, count);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTexture(GL_TEXTURE1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTexture(GL_TEXTURE0);
    } else {
        SetRenderVertexPointers(nullptr);
        if (indices) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
            // GL wants a byte offset into the bound index buffer, and each index takes two bytes:
            // first = 6 becomes offset 12.
            glDrawElements(ToGLPrimitive(type), count, GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * 2));
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        } else {
            glDrawArrays(ToGLPrimitive(type), first, count);
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The array pointers now refer to the buffer. Without this, a Draw from the same address as
    // before would skip its setup and read the wrong data.
    ForgetVertexArrays();
}

// Tests one point by drawing it: reads the pixel it lands on, draws a white point there under the
// current depth function, and reports whether the pixel changed. ArePointsVisible answers for many
// points from the depth values alone.
bool CD3D8Device::IsPointVisible(const float* point) {
    // Nothing was drawn to test against.
    if (!m_context || !point || m_drawsDiscarded) return false;
    float fx, fy, depth;
    if (!ProjectToBackBuffer(point, &fx, &fy, &depth)) return false;
    int x = static_cast<int>(fx), y = static_cast<int>(fy);
    auto readPixel = [&]() {
        uint32_t pixel = 0;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFramebuffer);
        if (m_bits == 32)
            glReadPixels(x, y, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &pixel);
        else
            glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, &pixel);
        // Binding GL_FRAMEBUFFER sets both the read and draw targets, which undoes the read
        // binding made above.
        glBindFramebuffer(GL_FRAMEBUFFER, m_currentFramebuffer);
        // For a 16-bit back buffer this is the whole pixel; for a 32-bit one it is the blue and
        // green bytes, so 0xFF102030 gives 0x2030.
        return pixel & 0xFFFF;
    };
    uint32_t before = readPixel();
    // One white point there, depth-tested, with blending, texturing and fog off.
    GLboolean blend = glIsEnabled(GL_BLEND), depthTest = glIsEnabled(GL_DEPTH_TEST), lighting = glIsEnabled(GL_LIGHTING);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    // The test draws with its own stage and fog settings and gives the caller's back afterwards.
    const DeviceState saved = m_state;
    // The copy above has to be taken first, since this call and the stage writes below change
    // m_state.
    EnableFog(false);
    m_state.stages[0].colorOp = kColorOpSelectArg1;
    m_state.stages[0].colorArg1 = kColorArgDiffuse;
    m_state.stages[1].colorOp = kColorOpDisable;
    // The stages were written straight into m_state, so ApplyStages has to be told that they
    // changed.
    m_stagesDirty = true;
    ApplyStages();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // GL now holds identity matrices; the flags make the next draw load the caller's again.
    m_projectionDirty = m_modelViewDirty = true;
    // The point is already transformed: no program of the caller's may move or light it.
    const GLuint program = m_boundProgram;
    BindProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_backFramebuffer);
    glViewport(0, 0, m_width, m_height);
    glDisableClientState(GL_COLOR_ARRAY);
    glPointSize(1.0f);
    glBegin(GL_POINTS);
    glColor4f(1, 1, 1, 1);
    // Aims at the pixel's centre in clip space. With a width of 640 and x = 320 this gives 2 *
    // 320.5 / 640 - 1 = 0.0015625. Depth goes from the range 0 to 1 to the range -1 to 1, so 0.5
    // becomes 0.
    glVertex3f(2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(m_width) - 1.0f,
               2.0f * (static_cast<float>(y) + 0.5f) / static_cast<float>(m_height) - 1.0f, 2.0f * depth - 1.0f);
    glEnd();
    glEnableClientState(GL_COLOR_ARRAY);
    m_boundVertices = nullptr;
    // BindTarget is given 0 for the back buffer, not its framebuffer name. The target's own size
    // is passed because the viewport was set to the whole back buffer.
    BindTarget(m_currentFramebuffer == m_backFramebuffer ? 0 : m_currentFramebuffer, m_targetWidth, m_targetHeight);
    if (blend) glEnable(GL_BLEND);
    if (!depthTest) glDisable(GL_DEPTH_TEST);
    if (lighting) glEnable(GL_LIGHTING);
    BindProgram(program);
    // glPointSize rejects zero and negative sizes, so the restored size has a small positive
    // floor.
    glPointSize(std::max(saved.pointSize, 0.001f));
    m_state.stages[0] = saved.stages[0];
    m_state.stages[1] = saved.stages[1];
    m_stagesDirty = true;
    EnableFog(saved.fog);
    return readPixel() != before;
}

// Projects the points, reads the depth under their bounding rectangle once and compares on the
// CPU, so nothing is drawn. Takes three floats per point and writes 1 or 0 to each flag.
void CD3D8Device::ArePointsVisible(const float* points, uint8_t* flags, int count) {
    if (!m_context || !points || !flags || count <= 0) return;
    if (m_drawsDiscarded) {
        std::fill(flags, flags + count, 0);
        return;
    }
    MakeCurrent();
    // Where each point lands, and the one rectangle of the back buffer that holds them all.
    struct Landing {
        int x, y;
        float depth;
        bool inside;
    };
    std::vector<Landing> landings(static_cast<size_t>(count));
    // Starts as an inverted, empty rectangle. If right is still -1 after the loop, no point landed
    // inside and there is nothing to read.
    int left = m_width, top = m_height, right = -1, bottom = -1;
    for (int i = 0; i < count; ++i) {
        float fx = 0, fy = 0, depth = 0;
        Landing& landing = landings[static_cast<size_t>(i)];
        // A point off the depth range is clipped away before it could be drawn.
        landing.inside = ProjectToBackBuffer(points + 3 * i, &fx, &fy, &depth) && depth >= 0.0f && depth <= 1.0f;
        landing.x = static_cast<int>(fx);
        landing.y = static_cast<int>(fy);
        landing.depth = depth;
        // Points outside must not stretch the rectangle, or the read could cover pixels that no
        // point needs.
        if (!landing.inside) continue;
        left = std::min(left, landing.x);
        right = std::max(right, landing.x);
        top = std::min(top, landing.y);
        bottom = std::max(bottom, landing.y);
    }
    if (right < 0) {
        std::fill(flags, flags + count, 0);
        return;
    }
    // One read of the depth under all of them, then the depth test the single test's point would meet.
    const int width = right - left + 1, height = bottom - top + 1;
    // The buffer is a member, so its memory is reused from call to call.
    m_visibilityDepths.resize(static_cast<size_t>(width) * height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFramebuffer);
    glReadPixels(left, top, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, m_visibilityDepths.data());
    glBindFramebuffer(GL_FRAMEBUFFER, m_currentFramebuffer);
    GLint function = GL_LEQUAL;
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    for (int i = 0; i < count; ++i) {
        const Landing& landing = landings[static_cast<size_t>(i)];
        bool visible = false;
        if (landing.inside) {
            // Rows are stored one after another from top. With left = 10, top = 20 and width = 5,
            // the point at (12, 21) reads element 1 * 5 + 2 = 7.
            float stored = m_visibilityDepths[static_cast<size_t>(landing.y - top) * width + (landing.x - left)];
            float depth = landing.depth;
            switch (function) {
            case GL_NEVER: visible = false; break;
            case GL_LESS: visible = depth < stored; break;
            case GL_EQUAL: visible = depth == stored; break;
            case GL_LEQUAL: visible = depth <= stored; break;
            case GL_GREATER: visible = depth > stored; break;
            case GL_NOTEQUAL: visible = depth != stored; break;
            case GL_GEQUAL: visible = depth >= stored; break;
            // GL_ALWAYS is the one depth function left, and it passes every point.
            default: visible = true; break;
            }
        }
        flags[i] = visible ? 1 : 0;
    }
}

int CD3D8Device::LoadVertexShader(const char* fileName) {
    std::string name = fileName ? fileName : "";
    // A name loaded before gives back its existing handle without reading the file again; zero
    // means it is not known yet.
    if (int handle = FindShaderHandle(name)) return handle;
    VertexShaderProgram program = LoadVertexShaderFile(name.c_str());
    MakeCurrent();
    std::string log;
    GLuint linked = gl_module::LinkVertexProgram(TranslateVertexShaderToGlsl(program), &log);
    if (!linked) {
        LogPrint("Warning : vertex shader %s : %s", name.c_str(), log.c_str());
        // Set before the throw because the message text is made from it.
        m_lastResult = kResultInvalidCall;
        ThrowUserError("Failed to create shader %s (%s)", name.c_str(), ResultText(m_lastResult));
    }
    // Registered only after a successful link, so a failed name never gets a handle. The move
    // comes last because the translation above still needed the program.
    const int handle = RegisterShaderProgram(name, std::move(program));
    const size_t index = static_cast<size_t>(handle - kShaderHandleBase);
    // Slots are found by handle minus kShaderHandleBase, so the vector grows to fit; slots in
    // between hold program 0 and are linked on first use.
    if (m_shaders.size() <= index) m_shaders.resize(index + 1);
    m_shaders[index] = ShaderProgram{linked, glGetUniformLocation(linked, "c")};
    return handle;
}

int CD3D8Device::SetVertexShader(int handle) {
    KYREL_RECORDED(SetVertexShader(handle));
    UseVertexShader(handle);
    return 0;
}

void CD3D8Device::UseVertexShader(int handle) {
    const int index = handle - kShaderHandleBase;
    const bool shader = IsShaderHandle(handle);
    // Every vertex format maps to 0, so switching from one format to another counts as no change
    // and returns early.
    int wanted = shader ? handle : 0;
    if (wanted == m_activeShader) return;
    if (shader && (static_cast<int>(m_shaders.size()) <= index || !m_shaders[static_cast<size_t>(index)].program)) {
        // A context opened again lost the programs: made anew from the kept translation.
        std::string log;
        GLuint linked = gl_module::LinkVertexProgram(TranslateVertexShaderToGlsl(*FindShaderProgram(handle)), &log);
        if (m_shaders.size() <= static_cast<size_t>(index)) m_shaders.resize(static_cast<size_t>(index) + 1);
        // If the link fails, program 0 and location -1 are stored: PrepareDraw then skips the
        // constants, and the next switch to this handle tries the link again.
        m_shaders[static_cast<size_t>(index)] = ShaderProgram{linked, linked ? glGetUniformLocation(linked, "c") : -1};
    }
    // Any value that is not a shader handle names a fixed-function vertex format; the draw then picks a
    // generated program if the states need one.
    BindProgram(shader ? m_shaders[static_cast<size_t>(index)].program : 0);
    SetProgramSwitches(false, false);
    m_activeShader = wanted;
    // Uniform values belong to each program, so the newly bound one needs the constants uploaded
    // even if they have not changed.
    m_constantsDirty = true;
}
