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
    // A show's program list: its programs are made now, those of a vs.1.1 shader not yet loaded when it loads.
    void CompileListedPrograms(std::vector<gles_module::ListedProgram> programs);
    // The programs drawn with so far, as a program list (sorted lines after a comment line).
    std::string DrawnProgramList() const;

protected:
    void SetPipelineStates() override;
    void DestroyPipeline() override;
    // Fog is read as uniforms: the programs take it again before their next draw.
    void ApplyFog() override { m_fogSerial++; }

private:
    struct ProgramKey {
        gles_module::FragmentKey fragment;
        uint32_t vertex = 0;  // the generated vertex program's key, or with a shader 1 when flat-shaded
        int shader = 0;       // the vs.1.1 shader handle, or 0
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
        bool drawn = false;       // drawn with, not only made from the show's list
        GLint worldView = -1, projection = -1, normalMatrix = -1, constants = -1;
        GLint textureFactor = -1, fogColor = -1, fogRange = -1, alphaTest = -1, fogByDistance = -1;
        uint64_t matrixSerial = 0, lightingSerial = 0, fragmentSerial = 0, fogSerial = 0, constantsSerial = 0;
    };

    // The key of the program the current states need.
    ProgramKey CurrentProgramKey(bool pointPrimitive) const;
    Program MakeProgram(const ProgramKey& key);
    void UploadUniforms(Program& program);
    void ApplyStages();
    // Everything before a draw: program, uniforms, textures. `pointPrimitive`: the draw makes points.
    void PrepareDraw(bool pointPrimitive);
    // Attribute sources: RenderVertex (or PointVertex) from `buffer` at `offset`; binds `buffer`.
    void SetVertexLayout(GLuint buffer, bool points, size_t offset);
    // Draws after PrepareDraw with the vertices in place; rewrites the primitive when the states ask.
    // `indices` (from `first` on) are in `indexBuffer` from byte `indexOffset` on. `vertices` (null when
    // unknown), whose first is vertex `vertexBase` of the draw, lets a culled wireframe drop the faces
    // culling would drop.
    void DrawPrimitive(PrimitiveType type, int first, int count, const uint16_t* indices, GLuint indexBuffer,
                       size_t indexOffset, const RenderVertex* vertices, uint32_t vertexBase);
    PrimitiveRewrite CurrentRewrite(const RenderVertex* vertices, uint32_t vertexBase);
    // One 1-pixel point drawn by hand (point visibility), at window position x, y and depth.
    void DrawTestPoint(int x, int y, float depth);
    void UseTestProgram();
    RenderVertex TestPoint(int x, int y, float depth) const;
    uint32_t ReadPackedPixel(int x, int y);
    // The framebuffer ArePointsVisible draws into, made on first use.
    void BindVisibilityTarget();
    // Whether OpenGL ES takes the translation of a vs.1.1 program; GL's words in `log` when not.
    bool VertexHalfCompiles(const VertexShaderProgram& program, std::string* log);
    // A shader a listed program names, loaded and registered; 0 when it does not load.
    int LoadListedShader(const std::string& name);
    // Says once per kind what the generator drew with a close program instead of the one asked for.
    void LogApproximation(const std::string& what);

    // Vertices and indices from caller memory: each draw's go into the next range of one large buffer,
    // written with glBufferSubData (WebGL 2 maps no buffer). Writing wraps to the start at the end and
    // reuses the storage: a fence placed when writing leaves a quarter of the buffer says when the draws
    // that read it are done. A quarter whose draws may still be running is not written over: the buffer
    // is orphaned then (the driver keeps the old storage for those draws) and writing starts afresh.
    struct StreamRing {
        static constexpr int kQuarters = 4;
        GLuint buffer = 0;
        GLenum target = GL_ARRAY_BUFFER;
        size_t size = 0;
        size_t used = 0;
        GLsync fences[kQuarters] = {};
        int quarter = -1;     // the quarter the last write ended in; -1 before the first
        int unfenced = 0;     // the first quarter written since fences were last placed
        // Binds the buffer and writes `bytes` at the next multiple of `alignment`; answers that offset.
        size_t Write(const void* data, size_t bytes, size_t alignment);
        // Deletes the fences; the buffer stays.
        void DropFences();
    };
    GLuint m_vertexArray = 0;
    StreamRing m_streamVertices;
    StreamRing m_streamIndices;
    std::vector<uint32_t> m_rewritten;
    // What the attribute pointers of the vertex array point at.
    GLuint m_layoutBuffer = ~0u;
    size_t m_layoutOffset = 0;
    bool m_layoutPoints = false;

    std::unordered_map<ProgramKey, Program, ProgramKeyHash> m_programs;
    // Listed programs of vs.1.1 shaders not loaded yet, and how many listed programs were made.
    std::vector<gles_module::ListedProgram> m_listedLater;
    int m_listedCompiled = 0;
    ProgramKey m_currentKey;
    Program* m_current = nullptr;
    GLuint m_boundProgram = 0;
    // Serials of what the programs read as uniforms.
    uint64_t m_matrixSerial = 1;
    uint64_t m_fragmentSerial = 1;  // texture factor and alpha test
    uint64_t m_fogSerial = 1;       // fog on or off, colour, mode and range, and how it measures distance
    uint64_t m_constantsSerial = 1;
    // Combinations the generator drew with a program close to the one asked for, logged once each.
    std::set<std::string> m_approximations;

    GLuint m_testProgram = 0;
    // Batched point visibility: a colour buffer of the back buffer's size drawn with the back buffer's
    // depth buffer, and what is read back from it.
    GLuint m_visibilityFramebuffer = 0;
    GLuint m_visibilityColor = 0;
    std::vector<uint8_t> m_visibilityPixels;
};
