// The module's generated vertex programs: chosen by state key, compiled once, fed the lights and material.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/error.h"
#include "base/log.h"
#include "base/math/matrix.h"
#include "platform/d3d8_device.h"
#include "platform/gl_states.h"
#include "platform/gl_vertex_program.h"

using namespace gl_module;

namespace {

// The falloff the device gives every spot light.
constexpr float kSpotFalloff = 1.0f;

GLuint CompileVertexProgram(const std::string& source) {
    std::string log;
    GLuint program = LinkVertexProgram(source, &log);
    if (!program) ThrowError("OpenGL refused the lighting program: %s", log.c_str());
    return program;
}

}  // namespace

void CD3D8Device::BindProgram(GLuint program) {
    if (program == m_boundProgram) return;
    glUseProgram(program);
    m_boundProgram = program;
}

void CD3D8Device::SetProgramSwitches(bool colorSum, bool programPointSize) {
    // With a vertex program bound GL adds the specular colour only when asked, and takes the point size
    // from the program only when asked.
    if (colorSum != m_colorSum) {
        if (colorSum) glEnable(GL_COLOR_SUM); else glDisable(GL_COLOR_SUM);
        m_colorSum = colorSum;
    }
    if (programPointSize != m_programPointSize) {
        if (programPointSize) glEnable(GL_VERTEX_PROGRAM_POINT_SIZE); else glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
        m_programPointSize = programPointSize;
    }
}

void CD3D8Device::ApplyVertexProgram() {
    VertexProgramKey key;
    key.lighting = m_state.lighting;
    key.fog = m_state.fog;
    key.rangeFog = m_state.fog && m_tableFog;
    // GL's own lighting has neither a range nor an inner cone, and its fog goes by depth: lit or
    // range-fogged drawing needs a program; the rest is exact without one.
    if (!key.lighting && !key.rangeFog) {
        BindProgram(0);
        SetProgramSwitches(false, false);
        return;
    }
    if (key.lighting)
        for (int i = 0; i < kProgramLights; ++i) {
            const auto& light = m_state.lights[i];
            if (light.enabled && light.set) key.lights[i] = light.light.spot ? ProgramLight::kSpot : ProgramLight::kPoint;
        }
    key.textureUnits = static_cast<uint8_t>(std::min(m_textureUnits, kProgramLights));
    for (int i = 0; i < key.textureUnits; ++i)
        if (m_state.stages[i].environmentMap) key.environmentStages |= static_cast<uint8_t>(1u << i);

    auto found = m_vertexPrograms.find(key.Pack());
    if (found == m_vertexPrograms.end()) {
        VertexProgram entry;
        entry.program = CompileVertexProgram(VertexProgramSource(key));
        found = m_vertexPrograms.emplace(key.Pack(), entry).first;
    }
    BindProgram(found->second.program);
    SetProgramSwitches(key.lighting, true);
    if (found->second.uploadedSerial != m_programStateSerial) {
        UploadProgramStates(found->second.program);
        found->second.uploadedSerial = m_programStateSerial;
    }
}

void CD3D8Device::UploadProgramStates(GLuint program) {
    float position[kProgramLights][4] = {}, direction[kProgramLights][4] = {}, color[kProgramLights][4] = {};
    float attenuation[kProgramLights][4] = {}, cone[kProgramLights][4] = {};
    for (int i = 0; i < kProgramLights; ++i) {
        if (!m_state.lights[i].enabled || !m_state.lights[i].set) continue;
        const RenderLight& light = m_state.lights[i].light;
        Vector3 eye = TransformPoint(m_view, Vector3::FromArray(light.position));
        Vector3 axis{light.target[0] - light.position[0], light.target[1] - light.position[1],
                     light.target[2] - light.position[2]};
        axis = TransformDirection(m_view, axis);
        float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        if (length > 0) axis = Vector3{axis.x / length, axis.y / length, axis.z / length};
        const float values[5][4] = {
            {eye.x, eye.y, eye.z, light.range},
            {axis.x, axis.y, axis.z, kSpotFalloff},
            {light.color[0], light.color[1], light.color[2], 1.0f},
            {light.attenuation[0], light.attenuation[1], light.attenuation[2], 0.0f},
            // The cone angles are whole apertures.
            {std::cos(light.innerCone * 0.5f), std::cos(light.outerCone * 0.5f), 0.0f, 0.0f},
        };
        float(*targets[5])[4] = {position, direction, color, attenuation, cone};
        for (int k = 0; k < 5; ++k) std::copy(values[k], values[k] + 4, targets[k][i]);
    }
    auto uniform4 = [&](const char* name, const float* values, int count) {
        GLint location = glGetUniformLocation(program, name);
        if (location >= 0) glUniform4fv(location, count, values);
    };
    uniform4("lightPosition", &position[0][0], kProgramLights);
    uniform4("lightDirection", &direction[0][0], kProgramLights);
    uniform4("lightColor", &color[0][0], kProgramLights);
    uniform4("lightAttenuation", &attenuation[0][0], kProgramLights);
    uniform4("lightCone", &cone[0][0], kProgramLights);

    // Material colours are kept as (a, r, g, b).
    const MaterialColors& material = m_state.material;
    const float level = material.specularLevel;
    const float diffuse[4] = {material.diffuse[1], material.diffuse[2], material.diffuse[3], material.diffuse[0]};
    const float ambient[4] = {material.ambient[1], material.ambient[2], material.ambient[3], 0};
    const float specular[4] = {material.specular[1] * level, material.specular[2] * level, material.specular[3] * level, 0};
    const float emissive[4] = {material.emissive[1], material.emissive[2], material.emissive[3], 0};
    uniform4("materialDiffuse", diffuse, 1);
    uniform4("materialAmbient", ambient, 1);
    uniform4("materialSpecular", specular, 1);
    uniform4("materialEmissive", emissive, 1);
    if (GLint location = glGetUniformLocation(program, "materialPower"); location >= 0)
        glUniform1f(location, material.specularPower);
    float globalAmbient[4];
    ColorComponents(m_state.ambient, globalAmbient);
    uniform4("ambient", globalAmbient, 1);

    // Sprites scale with distance, their factors counted in viewport heights; other points keep their size.
    const float height = static_cast<float>(m_height > 0 ? m_height : 1);
    const float size[2] = {std::max(m_state.pointSize, 0.001f), std::max(m_state.pointSizeMin, 0.0f)};
    float scale[3] = {1, 0, 0};
    if (m_state.pointSprites)
        for (int k = 0; k < 3; ++k) scale[k] = m_state.pointScale[k] / (height * height);
    if (GLint location = glGetUniformLocation(program, "pointSize"); location >= 0) glUniform2fv(location, 1, size);
    if (GLint location = glGetUniformLocation(program, "pointAttenuation"); location >= 0)
        glUniform3fv(location, 1, scale);
}
