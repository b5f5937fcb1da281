// The internal render module on OpenGL (compatibility profile, fixed-function pipeline).
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gl_device.h"
#include "platform/internal_module.h"

class CD3D8Device : public CGLDevice {
public:
    CD3D8Device();
    ~CD3D8Device() override;

    const char* GetDescription() override { return "OpenGL Module for KyrelNG Library"; }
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

    void ForgetVertexArrays() override { m_boundVertices = nullptr; }
    void UseTableFog(bool on) override;
    void DrawBuffer(GLuint vertices, GLuint indices, const uint8_t* vertexData, const uint16_t* indexData, PrimitiveType type, int first,
                    int count, bool points, uint32_t format) override;
    // Pushes pending matrix, light, stage and shader state to GL before a draw.
    void PrepareDraw();
    // A shader handle from LoadVertexShader, or a vertex format code for the fixed-function pipeline.
    void UseVertexShader(int handleOrFormat);

protected:
    void SetPipelineStates() override;
    void DestroyPipeline() override;
    void ApplyFog() override;

private:
    void ApplyStages();
    // Binds the generated vertex program the current states need, or none when fixed-function GL is exact.
    void ApplyVertexProgram();
    void BindProgram(GLuint program);
    void SetProgramSwitches(bool colorSum, bool programPointSize);
    void ApplyTransforms();
    void BindVertexArrays(const RenderVertex* vertices);

    int m_textureUnits = 0;  // stages the driver can combine, at most kTextureStageCount

    struct VertexProgram {
        GLuint program = 0;
        uint64_t uploadedSerial = 0;
    };
    std::unordered_map<uint32_t, VertexProgram> m_vertexPrograms;
    GLuint m_boundProgram = 0;
    bool m_colorSum = false;
    bool m_programPointSize = false;

    struct ShaderProgram {
        GLuint program = 0;
        GLint constants = -1;
    };
    std::vector<ShaderProgram> m_shaders;  // by shader handle

    std::vector<float> m_visibilityDepths;
    const RenderVertex* m_boundVertices = nullptr;
};
