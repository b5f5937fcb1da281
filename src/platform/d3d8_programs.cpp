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
        UploadLightingUniforms(found->second.program, m_state, m_view, m_height);
        found->second.uploadedSerial = m_programStateSerial;
    }
}

