// The internal render module on OpenGL ES 3.0: the whole device through programs generated from the
// state record, with only what OpenGL ES 3.0 and WebGL 2 have.
#pragma once

#include "platform/gl_api.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gl_device.h"
#include "platform/gl_vertex_program.h"
#include "platform/gles_programs.h"
#include "render/primitive_indices.h"

class CGLESDevice : public CGLDevice {
public:
    CGLESDevice();
    ~CGLESDevice() override;

    const char* GetDescription() override { return "OpenGL ES Module for KyrelNG Library"; }
    int SetAlphaTest(bool on, int reference) override;
    int SetAlphaFunc(CompareFunc func) override;
    int DrawIndexed(PrimitiveType type, const std::vector<RenderVertex>& vertices,
                    const std::vector<uint16_t>& indices) override;
    int Draw(PrimitiveType type, const RenderVertex* vertices, int count) override;
    int SetShadeMode(ShadeMode mode) override;
    int SetFillMode(FillMode mode) override;
    int EnablePointSprites(bool on) override;
    int SetPointSize(float size, float minimumSize) override;
    int SetPointScale(float a, float b, float c) override;
    int EnableFog(bool on) override;
    int SetFogColor(float red, float green, float blue) override;
    int SetFog(FogMode mode, float start, float end, float density) override;
    bool IsPointVisible(const float* point) override;
    void ArePointsVisible(const float* points, uint8_t* flags, int count) override;
    int LoadVertexShader(const char* fileName) override;
    int SetVertexShader(int handle) override;
    void UseTableFog(bool on) override;
    // Someone else bound a program, a vertex array or buffers: the module's are bound again before the next draw.
    void InvalidateBindings() override;
    void ForgetVertexArrays() override { m_layoutBuffer = ~0u; }
    void DrawBuffer(GLuint vertices, GLuint indices, const uint8_t* vertexData, const uint16_t* indexData, PrimitiveType type, int first,
                    int count, bool points, uint32_t format) override;

    // Distinct programs generated so far.
    int GetProgramCount() const { return static_cast<int>(m_programs.size()); }

protected:
    void SetPipelineStates() override;
    void DestroyPipeline() override;

private:
    struct ProgramKey {
        gles_module::FragmentKey fragment;
        uint32_t vertex = 0;  // the generated vertex program's key
        int shader = 0;       // or the vs.1.1 shader handle
        bool operator==(const ProgramKey& other) const {
            return fragment == other.fragment && vertex == other.vertex && shader == other.shader;
        }
    };
    struct ProgramKeyHash {
        size_t operator()(const ProgramKey& key) const;
    };
    struct Program {
        GLuint program = 0;
        bool translated = false;  // a vs.1.1 shader's program
        GLint worldView = -1, projection = -1, normalMatrix = -1, constants = -1;
        GLint textureFactor = -1, fogColor = -1, fogRange = -1, alphaTest = -1, fogByDistance = -1;
        uint64_t matrixSerial = 0, lightingSerial = 0, fragmentSerial = 0, constantsSerial = 0;
    };

    // The key of the program the current states need.
    ProgramKey CurrentProgramKey(bool pointPrimitive) const;
    Program MakeProgram(const ProgramKey& key);
    void UploadUniforms(Program& program);
    void ApplyStages();
    // Everything before a draw: program, uniforms, textures. `pointPrimitive`: the draw makes points.
    void PrepareDraw(bool pointPrimitive);
    // Attribute sources: RenderVertex (or PointVertex) from the bound array buffer at `offset`.
    void SetVertexLayout(bool points, size_t offset);
    // Draws after PrepareDraw with the vertices in place; rewrites the primitive when the states ask.
    // `vertices` (null when unknown) lets a culled wireframe drop the faces culling would drop.
    void DrawPrimitive(PrimitiveType type, int first, int count, const uint16_t* indices, GLuint indexBuffer,
                       const RenderVertex* vertices);
    PrimitiveRewrite CurrentRewrite(const RenderVertex* vertices);
    // One 1-pixel point drawn by hand (point visibility), at window position x, y and depth.
    void DrawTestPoint(int x, int y, float depth);
    void UseTestProgram();
    RenderVertex TestPoint(int x, int y, float depth) const;
    uint32_t ReadPackedPixel(int x, int y);
    // Says once per kind what the generator drew with a close program instead of the one asked for.
    void LogApproximation(const std::string& what);

    GLuint m_vertexArray = 0;
    GLuint m_streamVertices = 0;
    GLuint m_streamIndices = 0;
    GLuint m_rewriteIndices = 0;
    std::vector<uint32_t> m_rewritten;
    // What the attribute pointers of the vertex array point at.
    GLuint m_layoutBuffer = ~0u;
    size_t m_layoutOffset = 0;
    bool m_layoutPoints = false;

    std::unordered_map<ProgramKey, Program, ProgramKeyHash> m_programs;
    ProgramKey m_currentKey;
    Program* m_current = nullptr;
    GLuint m_boundProgram = 0;
    // Serials of what the programs read as uniforms.
    uint64_t m_matrixSerial = 1;
    uint64_t m_fragmentSerial = 1;
    uint64_t m_constantsSerial = 1;
    // Combinations the generator drew with a program close to the one asked for, logged once each.
    std::set<std::string> m_approximations;

    GLuint m_testProgram = 0;
    std::vector<GLuint> m_queries;
};
