// Vertex programs that light, fog and place texture coordinates per vertex as the classic fixed-function
// device does, generated from the module's states.
#include "platform/gl_vertex_program.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/gl_states.h"
#include "render/vertex_shader.h"

namespace gl_module {

// Lays the key out in 32 bits: lighting in bit 0, two bits for each light from bit 1, fog in 17,
// range fog in 18, the environment stages from 19, the texture unit count in 27 to 30 and flat in
// 31. Lighting, fog and two units with all light values 0 give 0x10020001. The field es takes no
// bit, so keys that differ only in it pack alike.
uint32_t VertexProgramKey::Pack() const {
    uint32_t packed = lighting ? 1u : 0u;
    // Nothing masks the value here, so a light kind above 3 would spill into the next light's
    // bits.
    for (int i = 0; i < kProgramLights; ++i) packed |= static_cast<uint32_t>(lights[i]) << (1 + 2 * i);
    packed |= (fog ? 1u : 0u) << 17;
    packed |= (rangeFog ? 1u : 0u) << 18;
    packed |= static_cast<uint32_t>(environmentStages) << 19;
    packed |= static_cast<uint32_t>(textureUnits & 0xF) << 27;
    packed |= (flat ? 1u : 0u) << 31;
    return packed;
}

namespace {

// One light's share of the diffuse and specular sums; `i` names the uniform slot. A dynamic light reads
// whether it shines and whether it is a spot from `lightKind[i]` (0 off, 1 point, 2 spot).
std::string LightTerm(int i, ProgramLight kind, bool dynamic = false) {
    // The slot number is written into the text as a literal, so the shader indexes its uniform
    // arrays with constants.
    const std::string n = std::to_string(i);
    std::string text =
        dynamic ? "  if (lightKind[" + n + "] > 0.5) {\n" : "  {\n";
    // Position w holds the range, and a vertex beyond it gets nothing from this light. The
    // attenuation divides by a polynomial in the distance: factors (1, 0, 0.01) at distance 10
    // give 1 / (1 + 0 + 1) = 0.5.
    text +=
        "    vec3 toLight = lightPosition[" + n + "].xyz - P;\n"
        "    float d = length(toLight);\n"
        "    if (d <= lightPosition[" + n + "].w) {\n"
        "      vec3 L = toLight / d;\n"
        "      vec3 a = lightAttenuation[" + n + "].xyz;\n"
        "      float factor = 1.0 / (a.x + a.y * d + a.z * d * d);\n";
    if (dynamic) text += "      if (lightKind[" + n + "] > 1.5) {\n";
    // Cosines shrink as angles grow, so cone.x, the inner cosine, is the larger. With cosines 0.9
    // and 0.7 and falloff 1, a rho of 0.8 halves the light. When both are equal, a rho that passes
    // the first test passes the second too and takes the 0.0 branch.
    if (kind == ProgramLight::kSpot || dynamic)
        // Full strength inside the inner cone, none outside the outer one, and between them the cosine's
        // share of the way raised to the falloff. The order keeps a degenerate pair of cones from dividing.
        text +=
            "      float rho = dot(lightDirection[" + n + "].xyz, -L);\n"
            "      vec2 cone = lightCone[" + n + "].xy;\n"
            "      if (rho <= cone.x) {\n"
            "        factor *= rho <= cone.y ? 0.0 : pow((rho - cone.y) / (cone.x - cone.y), lightDirection[" + n + "].w);\n"
            "      }\n";
    if (dynamic) text += "      }\n";
    // Highlights are added only where the surface faces the light. A material power of zero takes
    // the constant 1.0, since pow(0, 0) is undefined in GLSL. The names N, V, diffuse and specular
    // must already be declared by the surrounding text.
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

namespace {

// Both shader variants share these declarations, and UploadLightingUniforms looks them up by the
// same names, so a rename has to be made in both places. The array length 8 has to agree with
// kProgramLights.
const char kLightingUniforms[] =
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
    "uniform vec3 pointAttenuation;\n";

// The lit colours from P, N (eye space) into `diffuseOut` and `specularOut`.
std::string LightingBody(const VertexProgramKey& key, const std::string& diffuseOut, const std::string& specularOut) {
    // In eye space the viewer sits at the origin, so -P points from the vertex towards it.
    std::string text =
        "  vec3 V = normalize(-P);\n"
        "  vec3 diffuse = vec3(0.0);\n"
        "  vec3 specular = vec3(0.0);\n";
    // The ES text carries all the light slots and tests lightKind while running, so switching
    // lights leaves its source unchanged. The desktop text includes only the lights the key has
    // on, with their kind fixed.
    for (int i = 0; i < kProgramLights; ++i)
        if (key.es) text += LightTerm(i, ProgramLight::kSpot, true);
        else if (key.lights[i] != ProgramLight::kOff) text += LightTerm(i, key.lights[i]);
    // Alpha comes from the material's diffuse colour alone; lights do not change it. Specular
    // stays in an output of its own instead of being summed into the colour here.
    text +=
        "  vec3 color = materialEmissive.rgb + materialAmbient.rgb * ambient.rgb + materialDiffuse.rgb * diffuse;\n"
        "  " + diffuseOut + " = clamp(vec4(color, materialDiffuse.a), 0.0, 1.0);\n"
        "  " + specularOut + " = vec4(clamp(materialSpecular.rgb * specular, 0.0, 1.0), 0.0);\n";
    return text;
}

const char kPointSizeBody[] =
    "  float eyeDistance = length(P);\n"
    "  float scaled = pointSize.x * inversesqrt(dot(pointAttenuation, vec3(1.0, eyeDistance, eyeDistance * eyeDistance)));\n"
    "  gl_PointSize = max(scaled, pointSize.y);\n";

// Fog distance is chosen here by the fogByDistance uniform, not by the key's fog fields. The
// version directive must stay the very first text, as GLSL ES requires.
std::string EsVertexProgramSource(const VertexProgramKey& key) {
    std::string text = "#version 300 es\n" + EsVertexInterface(key.flat) + kLightingUniforms +
        "uniform mat4 worldView;\n"
        "uniform mat4 projection;\n"
        "uniform mat3 normalMatrix;\n"
        "uniform float lightKind[8];\n"
        "uniform float fogByDistance;\n"
        "void main() {\n"
        "  vec4 eye = worldView * vec4(aPosition, 1.0);\n"
        "  gl_Position = projection * eye;\n"
        "  vec3 P = eye.xyz;\n"
        // Normals are not renormalised: a scaled world scales the lighting, as on the classic device.
        "  vec3 N = normalMatrix * aNormal;\n";
    // Unlit vertices swap the first and third colour components, so a colour stored blue first
    // comes out red first.
    if (key.lighting)
        text += LightingBody(key, "vDiffuse", "vSpecular");
    else
        text +=
            "  vDiffuse = aColor.zyxw;\n"
            "  vSpecular = vec4(0.0);\n";
    text += "  vFog = fogByDistance > 0.5 ? length(P) : abs(P.z);\n";
    if (key.environmentStages)
        // Camera-space reflection of the eye ray about the normal.
        text += "  vec3 reflection = reflect(normalize(P), N);\n";
    // All eight outputs are written, because an output left unwritten would be undefined. Only the
    // first two have vertex coordinates to pass on; the others get the reflection or zero.
    for (int i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i);
        if (key.environmentStages & (1u << i))
            text += "  vTexCoord" + n + " = reflection;\n";
        else if (i < 2)
            text += "  vTexCoord" + n + " = vec3(aTexCoord" + n + ", 0.0);\n";
        else
            text += "  vTexCoord" + n + " = vec3(0.0);\n";
    }
    return text + kPointSizeBody + "}\n";
}

}  // namespace

std::string VertexProgramSource(const VertexProgramKey& key) {
    if (key.es) return EsVertexProgramSource(key);
    // The explicit std::string makes the first + a string operation; two character arrays cannot
    // be added.
    std::string text = std::string("#version 120\n") + kLightingUniforms +
        "void main() {\n"
        // ftransform keeps depths identical to passes drawn without a program (depth-only passes, LEQUAL).
        "  gl_Position = ftransform();\n"
        "  vec4 eye = gl_ModelViewMatrix * gl_Vertex;\n"
        "  vec3 P = eye.xyz;\n"
        // Normals are not renormalised: a scaled world scales the lighting, as on the classic device.
        "  vec3 N = gl_NormalMatrix * gl_Normal;\n";
    if (key.lighting) {
        text += LightingBody(key, "gl_FrontColor", "gl_FrontSecondaryColor");
    } else {
        text +=
            "  gl_FrontColor = gl_Color;\n"
            "  gl_FrontSecondaryColor = vec4(0.0);\n";
    }
    // Range fog measures the true distance from the eye, plain fog only the depth along the view
    // axis. For P = (3, 0, -4) that is 5 against 4.
    if (key.fog) text += key.rangeFog ? "  gl_FogFragCoord = length(P);\n" : "  gl_FogFragCoord = abs(P.z);\n";
    const char* inputs[] = {"gl_MultiTexCoord0", "gl_MultiTexCoord1", "gl_MultiTexCoord2", "gl_MultiTexCoord3",
                            "gl_MultiTexCoord4", "gl_MultiTexCoord5", "gl_MultiTexCoord6", "gl_MultiTexCoord7"};
    if (key.environmentStages)
        // Camera-space reflection of the eye ray about the normal.
        text += "  vec3 reflection = reflect(normalize(P), N);\n";
    // The second bound keeps the index inside the eight names of inputs, whatever unit count the
    // key holds.
    for (int i = 0; i < key.textureUnits && i < 8; ++i) {
        const std::string n = std::to_string(i);
        if (key.environmentStages & (1u << i))
            text += "  gl_TexCoord[" + n + "] = vec4(reflection, 1.0);\n";
        else
            text += "  gl_TexCoord[" + n + "] = " + inputs[i] + ";\n";
    }
    return text + kPointSizeBody + "}\n";
}

// The program must be current when this is called, since glUniform calls write to the program in
// use. Lights go through the view matrix because the shader compares them with P in eye space.
void UploadLightingUniforms(unsigned int program, const DeviceState& state, const Matrix16& view, int viewportHeight) {
    // The falloff the device gives every spot light.
    constexpr float kSpotFalloff = 1.0f;
    // Slots of lights that are off or never set stay zero and are uploaded so.
    float position[kProgramLights][4] = {}, direction[kProgramLights][4] = {}, color[kProgramLights][4] = {};
    float attenuation[kProgramLights][4] = {}, cone[kProgramLights][4] = {};
    for (int i = 0; i < kProgramLights; ++i) {
        if (!state.lights[i].enabled || !state.lights[i].set) continue;
        const RenderLight& light = state.lights[i].light;
        Vector3 eye = TransformPoint(view, Vector3::FromArray(light.position));
        Vector3 axis{light.target[0] - light.position[0], light.target[1] - light.position[1],
                     light.target[2] - light.position[2]};
        axis = TransformDirection(view, axis);
        float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        // A light whose target equals its position has no direction; its axis stays zero instead
        // of being divided by zero.
        if (length > 0) axis = Vector3{axis.x / length, axis.y / length, axis.z / length};
        // The rows follow the order of targets below. An aperture of 60 degrees is halved to 30
        // and stored as its cosine, about 0.866, ready to compare with rho.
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
        // The location is -1 when the linked program does not use the name, for example when it
        // was built without lighting.
        GLint location = glGetUniformLocation(program, name);
        if (location >= 0) glUniform4fv(location, count, values);
    };
    uniform4("lightPosition", &position[0][0], kProgramLights);
    uniform4("lightDirection", &direction[0][0], kProgramLights);
    uniform4("lightColor", &color[0][0], kProgramLights);
    uniform4("lightAttenuation", &attenuation[0][0], kProgramLights);
    uniform4("lightCone", &cone[0][0], kProgramLights);
    // Only the ES source declares lightKind. The values 0, 1 and 2 fall on either side of its 0.5
    // and 1.5 thresholds.
    if (GLint location = glGetUniformLocation(program, "lightKind"); location >= 0) {
        float kinds[kProgramLights] = {};
        for (int i = 0; i < kProgramLights; ++i)
            if (state.lights[i].enabled && state.lights[i].set) kinds[i] = state.lights[i].light.spot ? 2.0f : 1.0f;
        glUniform1fv(location, kProgramLights, kinds);
    }

    // Material colours are kept as (a, r, g, b).
    const MaterialColors& material = state.material;
    const float level = material.specularLevel;
    // Alpha moves from first to last place; the shader reads it from the diffuse colour only.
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
    // Unpacks red from bits 16 to 23: 0xFF804020 becomes about (0.502, 0.251, 0.125, 1).
    ColorComponents(state.ambient, globalAmbient);
    uniform4("ambient", globalAmbient, 1);

    // Sprites scale with distance, their factors counted in viewport heights; other points keep their size.
    const float height = static_cast<float>(viewportHeight > 0 ? viewportHeight : 1);
    const float size[2] = {std::max(state.pointSize, 0.001f), std::max(state.pointSizeMin, 0.0f)};
    float scale[3] = {1, 0, 0};
    // Dividing by the squared height comes out of the shader's inverse root as a factor of height.
    // Size 0.1, scale (0, 0, 1), height 600 and distance 10 give 0.1 * 600 / 10 = 6 pixels.
    if (state.pointSprites)
        for (int k = 0; k < 3; ++k) scale[k] = state.pointScale[k] / (height * height);
    if (GLint location = glGetUniformLocation(program, "pointSize"); location >= 0) glUniform2fv(location, 1, size);
    if (GLint location = glGetUniformLocation(program, "pointAttenuation"); location >= 0)
        glUniform3fv(location, 1, scale);
}

// Links a program from a vertex shader alone. Returns 0 on failure with the reason in log, which
// must then not be null; on success log is left untouched and the caller owns the program.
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
    // A nonzero program means compiling succeeded and linking failed, which decides whose log to
    // read. The zeroed buffer keeps the text terminated even if GL writes nothing.
    if (!ok) {
        char words[1024] = {};
        if (program) glGetProgramInfoLog(program, sizeof(words) - 1, nullptr, words);
        else glGetShaderInfoLog(shader, sizeof(words) - 1, nullptr, words);
        *log = words;
        if (program) glDeleteProgram(program);
        program = 0;
    }
    // Deleting an attached shader only marks it; GL keeps it until the program is deleted, so this
    // suits both outcomes.
    glDeleteShader(shader);
    return program;
}

}  // namespace gl_module
