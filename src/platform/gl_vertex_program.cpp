// Vertex programs that light, fog and place texture coordinates per vertex as the classic fixed-function
// device does, generated from the module's states.
#include "platform/gl_vertex_program.h"

#include <string>

#include "platform/gl_states.h"

namespace gl_module {

uint32_t VertexProgramKey::Pack() const {
    uint32_t packed = lighting ? 1u : 0u;
    for (int i = 0; i < kProgramLights; ++i) packed |= static_cast<uint32_t>(lights[i]) << (1 + 2 * i);
    packed |= (fog ? 1u : 0u) << 17;
    packed |= (rangeFog ? 1u : 0u) << 18;
    packed |= static_cast<uint32_t>(environmentStages) << 19;
    packed |= static_cast<uint32_t>(textureUnits & 0xF) << 27;
    return packed;
}

namespace {

// One light's share of the diffuse and specular sums; `i` names the uniform slot.
std::string LightTerm(int i, ProgramLight kind) {
    const std::string n = std::to_string(i);
    std::string text =
        "  {\n"
        "    vec3 toLight = lightPosition[" + n + "].xyz - P;\n"
        "    float d = length(toLight);\n"
        "    if (d <= lightPosition[" + n + "].w) {\n"
        "      vec3 L = toLight / d;\n"
        "      vec3 a = lightAttenuation[" + n + "].xyz;\n"
        "      float factor = 1.0 / (a.x + a.y * d + a.z * d * d);\n";
    if (kind == ProgramLight::kSpot)
        // Full strength inside the inner cone, none outside the outer one, and between them the cosine's
        // share of the way raised to the falloff. The order keeps a degenerate pair of cones from dividing.
        text +=
            "      float rho = dot(lightDirection[" + n + "].xyz, -L);\n"
            "      vec2 cone = lightCone[" + n + "].xy;\n"
            "      if (rho <= cone.x) {\n"
            "        factor *= rho <= cone.y ? 0.0 : pow((rho - cone.y) / (cone.x - cone.y), lightDirection[" + n + "].w);\n"
            "      }\n";
    text +=
        "      float NdotL = dot(N, L);\n"
        "      if (NdotL > 0.0) {\n"
        "        diffuse += lightColor[" + n + "].rgb * (NdotL * factor);\n"
        "        float NdotH = max(dot(N, normalize(L + V)), 0.0);\n"
        "        specular += lightColor[" + n + "].rgb * (materialPower > 0.0 ? pow(NdotH, materialPower) : 1.0) * factor;\n"
        "      }\n"
        "    }\n"
        "  }\n";
    return text;
}

}  // namespace

std::string VertexProgramSource(const VertexProgramKey& key) {
    std::string text =
        "#version 120\n"
        "uniform vec4 lightPosition[8];\n"
        "uniform vec4 lightDirection[8];\n"
        "uniform vec4 lightColor[8];\n"
        "uniform vec4 lightAttenuation[8];\n"
        "uniform vec4 lightCone[8];\n"
        "uniform vec4 materialDiffuse;\n"
        "uniform vec4 materialAmbient;\n"
        "uniform vec4 materialSpecular;\n"
        "uniform vec4 materialEmissive;\n"
        "uniform float materialPower;\n"
        "uniform vec4 ambient;\n"
        "uniform vec2 pointSize;\n"
        "uniform vec3 pointAttenuation;\n"
        "void main() {\n"
        // ftransform keeps depths identical to passes drawn without a program (depth-only passes, LEQUAL).
        "  gl_Position = ftransform();\n"
        "  vec4 eye = gl_ModelViewMatrix * gl_Vertex;\n"
        "  vec3 P = eye.xyz;\n"
        // Normals are not renormalised: a scaled world scales the lighting, as on the classic device.
        "  vec3 N = gl_NormalMatrix * gl_Normal;\n";
    if (key.lighting) {
        text +=
            "  vec3 V = normalize(-P);\n"
            "  vec3 diffuse = vec3(0.0);\n"
            "  vec3 specular = vec3(0.0);\n";
        for (int i = 0; i < kProgramLights; ++i)
            if (key.lights[i] != ProgramLight::kOff) text += LightTerm(i, key.lights[i]);
        text +=
            "  vec3 color = materialEmissive.rgb + materialAmbient.rgb * ambient.rgb + materialDiffuse.rgb * diffuse;\n"
            "  gl_FrontColor = clamp(vec4(color, materialDiffuse.a), 0.0, 1.0);\n"
            "  gl_FrontSecondaryColor = vec4(clamp(materialSpecular.rgb * specular, 0.0, 1.0), 0.0);\n";
    } else {
        text +=
            "  gl_FrontColor = gl_Color;\n"
            "  gl_FrontSecondaryColor = vec4(0.0);\n";
    }
    if (key.fog) text += key.rangeFog ? "  gl_FogFragCoord = length(P);\n" : "  gl_FogFragCoord = abs(P.z);\n";
    const char* inputs[] = {"gl_MultiTexCoord0", "gl_MultiTexCoord1", "gl_MultiTexCoord2", "gl_MultiTexCoord3",
                            "gl_MultiTexCoord4", "gl_MultiTexCoord5", "gl_MultiTexCoord6", "gl_MultiTexCoord7"};
    if (key.environmentStages)
        // Camera-space reflection of the eye ray about the normal.
        text += "  vec3 reflection = reflect(normalize(P), N);\n";
    for (int i = 0; i < key.textureUnits && i < 8; ++i) {
        const std::string n = std::to_string(i);
        if (key.environmentStages & (1u << i))
            text += "  gl_TexCoord[" + n + "] = vec4(reflection, 1.0);\n";
        else
            text += "  gl_TexCoord[" + n + "] = " + inputs[i] + ";\n";
    }
    text +=
        "  float eyeDistance = length(P);\n"
        "  float scaled = pointSize.x * inversesqrt(dot(pointAttenuation, vec3(1.0, eyeDistance, eyeDistance * eyeDistance)));\n"
        "  gl_PointSize = max(scaled, pointSize.y);\n"
        "}\n";
    return text;
}

unsigned int LinkVertexProgram(const std::string& source, std::string* log) {
    GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    GLuint program = 0;
    if (ok) {
        program = glCreateProgram();
        glAttachShader(program, shader);
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
    }
    if (!ok) {
        char words[1024] = {};
        if (program) glGetProgramInfoLog(program, sizeof(words) - 1, nullptr, words);
        else glGetShaderInfoLog(shader, sizeof(words) - 1, nullptr, words);
        *log = words;
        if (program) glDeleteProgram(program);
        program = 0;
    }
    glDeleteShader(shader);
    return program;
}

}  // namespace gl_module
