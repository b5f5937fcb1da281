// The module's render states: texture stages, blending, depth, stencil, fog, lights and materials.
#include <algorithm>
#include <cmath>

#include "base/math/constants.h"
#include "platform/d3d8_device.h"
#include "platform/gl_objects.h"
#include "platform/gl_states.h"

using namespace gl_module;

// Carries the device's stored Direct3D state over to OpenGL's fixed-function pipeline. The setters
// keep each value in m_state and make their GL calls at once, while texture stages wait for
// ApplyStages, which does its work only when m_stagesDirty is set and so has to run before a draw
// that depends on them. The point setters also raise m_programStateSerial, the number
// ApplyVertexProgram compares to decide whether a program's uniforms are out of date. Fog is
// pushed as a whole by ApplyFog, and the table fog flag chooses its hint.
void CD3D8Device::ApplyStages() {
    if (!m_stagesDirty) return;
    m_stagesDirty = false;
    bool enabled = true;
    for (int i = 0; i < m_textureUnits; ++i) {
        const TextureStageState& stage = m_state.stages[i];
        glActiveTexture(GL_TEXTURE0 + i);
        // A later stage that would read a texture it does not have ends the cascade: left as it is, it
        // would throw away what the stages before it made (a mesh drawn after a mirror lost its texture).
        bool readsTexture = stage.colorArg1 == kColorArgTexture || stage.colorArg2 == kColorArgTexture;
        // A texture object whose GL name is still 0 counts as missing, just like a null pointer.
        bool textureless = !stage.texture || !static_cast<CGLTexture*>(stage.texture)->GetId();
        // Stage 0 is exempt: it goes on with m_whiteTexture instead, so an untextured mesh still
        // gets its combiner.
        if (i > 0 && readsTexture && textureless) enabled = false;
        // Nothing in the loop sets enabled back to true, so with four units a disabled stage 1
        // also switches off units 2 and 3, whatever their own states ask for.
        if (!enabled || stage.colorOp == kColorOpDisable) {
            enabled = false;
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_CUBE_MAP);
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glDisable(GL_TEXTURE_GEN_R);
            continue;
        }
        // A fixed-function unit runs its combiner only while a texture target is enabled, so a
        // stage without a texture still needs something bound.
        GLenum target = GL_TEXTURE_2D;
        GLuint id = m_whiteTexture;
        if (auto* texture = static_cast<CGLTexture*>(stage.texture); texture && texture->GetId()) {
            target = texture->GetTarget();
            id = texture->GetId();
        }
        // GL prefers the cube map when both targets are enabled on a unit, so one left on from an
        // earlier draw would hide the 2D texture.
        glDisable(target == GL_TEXTURE_2D ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D);
        glEnable(target);
        glBindTexture(target, id);
        // GL keeps filter and wrap modes in the texture object, not in the unit, so they are
        // written again after each bind. Neither filter reads mipmaps, so a texture with a single
        // level is enough.
        GLint filter = stage.filtering && m_hardware ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
        if (m_maxAnisotropy > 1.0f) {
            bool anisotropic = filter == GL_LINEAR && m_anisotropic;
            // Writing 1.0 matters too: it clears the anisotropy an earlier draw left on the same
            // texture.
            glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY, anisotropic ? m_maxAnisotropy : 1.0f);
        }
        glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(ToGLAddress(stage.address[0])));
        glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(ToGLAddress(stage.address[1])));

        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        GLenum colorMode = GL_MODULATE;
        switch (stage.colorOp) {
        case kColorOpSelectArg1: colorMode = GL_REPLACE; break;
        case kColorOpAdd: colorMode = GL_ADD; break;
        case kColorOpAddSigned: colorMode = GL_ADD_SIGNED; break;
        case kColorOpBlendFactorAlpha: colorMode = GL_INTERPOLATE; break;
        default: break;
        }
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, static_cast<GLint>(colorMode));
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, static_cast<GLint>(ColorSource(stage.colorArg1)));
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, static_cast<GLint>(ColorSource(stage.colorArg2)));
        // Only GL_INTERPOLATE reads the third source: the result is arg1 * f + arg2 * (1 - f),
        // with f the alpha of the texture factor. At f = 0.25 a quarter comes from arg1 and three
        // quarters from arg2.
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_RGB, GL_CONSTANT);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);

        GLenum alphaMode = GL_MODULATE;
        GLenum alpha0 = AlphaSource(stage.alphaArg1);
        switch (stage.alphaOp) {
        // With the alpha operation off, the incoming alpha must pass through unchanged, hence a
        // plain replace from the previous stage.
        case kAlphaOpDisable:
            alphaMode = GL_REPLACE;
            alpha0 = GL_PREVIOUS;
            break;
        case kAlphaOpSelectArg1: alphaMode = GL_REPLACE; break;
        case kAlphaOpAdd: alphaMode = GL_ADD; break;
        case kAlphaOpAddSigned: alphaMode = GL_ADD_SIGNED; break;
        case kAlphaOpSubtract: alphaMode = GL_SUBTRACT; break;
        case kAlphaOpBlendFactorAlpha: alphaMode = GL_INTERPOLATE; break;
        default: break;
        }
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, static_cast<GLint>(alphaMode));
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, static_cast<GLint>(alpha0));
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, static_cast<GLint>(AlphaSource(stage.alphaArg2)));
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_ALPHA, GL_CONSTANT);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_ALPHA, GL_SRC_ALPHA);
        float factor[4];
        ColorComponents(m_state.textureFactor, factor);
        // The factor is one value for the device, but GL holds an environment colour per unit, so
        // every active stage gets its copy.
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);

        if (stage.environmentMap) {
            // Camera-space reflection vector as the coordinates.
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
            glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            glEnable(GL_TEXTURE_GEN_R);
        } else {
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glDisable(GL_TEXTURE_GEN_R);
        }
        if (i == 0) glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, m_state.pointSprites ? GL_TRUE : GL_FALSE);
    }
    // Unit 0 is left active, so a later bind that names no unit does not land on the last stage's.
    glActiveTexture(GL_TEXTURE0);
}

int CD3D8Device::SetAlphaTest(bool on, int reference) {
    KYREL_RECORDED(SetAlphaTest(on, reference));
    m_state.SetAlphaTest(on, reference);
    if (on) glEnable(GL_ALPHA_TEST); else glDisable(GL_ALPHA_TEST);
    // GL compares against 0 to 1, so a stored reference of 128 becomes about 0.502.
    glAlphaFunc(ToGLCompare(m_state.alphaFunc), static_cast<float>(m_state.alphaRef) / 255.0f);
    return 0;
}

int CD3D8Device::SetAlphaFunc(CompareFunc func) {
    KYREL_RECORDED(SetAlphaFunc(func));
    m_state.alphaFunc = func;
    glAlphaFunc(ToGLCompare(func), static_cast<float>(m_state.alphaRef) / 255.0f);
    return 0;
}

int CD3D8Device::SetShadeMode(ShadeMode mode) {
    KYREL_RECORDED(SetShadeMode(mode));
    m_state.shade = mode;
    glShadeModel(mode == kShadeFlat ? GL_FLAT : GL_SMOOTH);
    return 0;
}

int CD3D8Device::SetFillMode(FillMode mode) {
    KYREL_RECORDED(SetFillMode(mode));
    m_state.fill = mode;
    glPolygonMode(GL_FRONT_AND_BACK, mode == kFillPoint ? GL_POINT : mode == kFillWireframe ? GL_LINE : GL_FILL);
    return 0;
}

int CD3D8Device::EnablePointSprites(bool on) {
    KYREL_RECORDED(EnablePointSprites(on));
    m_state.pointSprites = on;
    m_programStateSerial++;
    if (on) glEnable(GL_POINT_SPRITE); else glDisable(GL_POINT_SPRITE);
    // Distance scaling goes with sprites; Direct3D's factors count in viewport heights.
    float height = static_cast<float>(m_height > 0 ? m_height : 1);
    // GL divides the size by the root of a + b*d + c*d*d. Dividing the factors by the squared
    // height brings the height out of that root: at height 480 with only c = 1, a point at
    // distance d is scaled by 480 / d.
    float scale[3] = {m_state.pointScale[0] / (height * height), m_state.pointScale[1] / (height * height),
                      m_state.pointScale[2] / (height * height)};
    // These factors make the divisor 1, so distance has no effect.
    float none[3] = {1, 0, 0};
    glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, on ? scale : none);
    // Stage 0 holds the coordinate replacement switch, which ApplyStages writes.
    m_stagesDirty = true;
    return 0;
}

int CD3D8Device::SetPointSize(float size, float minimumSize) {
    KYREL_RECORDED(SetPointSize(size, minimumSize));
    m_state.pointSize = size;
    m_state.pointSizeMin = minimumSize;
    m_programStateSerial++;
    // glPointSize rejects zero and negative sizes; m_state keeps the value as given.
    glPointSize(std::max(size, 0.001f));
    glPointParameterf(GL_POINT_SIZE_MIN, std::max(minimumSize, 0.0f));
    return 0;
}

int CD3D8Device::SetPointScale(float a, float b, float c) {
    KYREL_RECORDED(SetPointScale(a, b, c));
    m_state.pointScale[0] = a;
    m_state.pointScale[1] = b;
    m_state.pointScale[2] = c;
    // Runs the height scaling again with the new factors. With sprites off they are only stored,
    // and used when sprites are next enabled.
    if (m_state.pointSprites) EnablePointSprites(true);
    return 0;
}

void CD3D8Device::ApplyFog() {
    if (m_state.fog) glEnable(GL_FOG); else glDisable(GL_FOG);
    float color[4];
    ColorComponents(m_state.fogColor, color);
    color[3] = 1.0f;
    glFogfv(GL_FOG_COLOR, color);
    const int mode = m_state.fogMode;
    glFogi(GL_FOG_MODE, mode == kFogExp ? GL_EXP : mode == kFogExp2 ? GL_EXP2 : GL_LINEAR);
    glFogf(GL_FOG_START, m_state.fogStart);
    glFogf(GL_FOG_END, m_state.fogEnd);
    glFogf(GL_FOG_DENSITY, m_state.fogDensity);
    glHint(GL_FOG_HINT, m_tableFog ? GL_NICEST : GL_FASTEST);
}

void CD3D8Device::UseTableFog(bool on) {
    m_tableFog = on;
    // Without a context no GL call may be made; the flag is kept and ApplyFog gives the hint
    // later.
    if (m_context) glHint(GL_FOG_HINT, on ? GL_NICEST : GL_FASTEST);
}

