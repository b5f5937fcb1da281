// One state record for every module: the OpenGL module and the recording device keep the same
// render state for the same calls, state blocks included.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "platform/d3d8_device.h"
#include "render/recording_device.h"

namespace {

// Everything a draw depends on, as text, so a difference names its field.
std::string Describe(const DeviceState& s) {
    // Only what is written to this stream takes part in the comparison, so a field added to
    // DeviceState stays unchecked until it is printed here too.
    std::ostringstream out;
    // Some neighbouring flags are printed without a gap: "z 10" means the depth buffer is on and
    // depth writes are off. Floats come out with the stream's default six significant digits, so
    // smaller differences do not count.
    out << "blend " << s.srcBlend << "/" << s.destBlend << " on " << s.alphaBlend << "\nz " << s.zBuffer << s.zWrite
        << " func " << s.zFunc << "\nalpha test " << s.alphaTest << " ref " << s.alphaRef << " func " << s.alphaFunc
        << "\ncolour write " << s.colorWrite[0] << s.colorWrite[1] << s.colorWrite[2] << s.colorWrite[3] << "\ncull "
        << s.cull << " shade " << s.shade << " fill " << s.fill << "\nlighting " << s.lighting << " ambient " << s.ambient
        << "\nfog " << s.fog << " mode " << s.fogMode << " " << s.fogStart << ".." << s.fogEnd << " density "
        << s.fogDensity << " colour " << s.fogColor << "\ntexture factor " << s.textureFactor << "\nstencil " << s.stencil
        << " func " << s.stencilFunc << " ops " << s.stencilFail << s.stencilZFail << s.stencilPass << " ref "
        << s.stencilRef << " masks " << s.stencilMask << "/" << s.stencilWriteMask << "\npoints " << s.pointSprites << " "
        << s.pointSize << " min " << s.pointSizeMin << " scale " << s.pointScale[0] << "," << s.pointScale[1] << ","
        << s.pointScale[2] << "\nmaterial " << s.material.diffuse[1] << " " << s.material.specularPower << "\n";
    // Going through all the stages, and all the lights below, also exposes a call that one module
    // stored in the wrong slot.
    for (int i = 0; i < kTextureStageCount; ++i) {
        const TextureStageState& t = s.stages[i];
        out << "stage " << i << ": colour " << t.colorOp << " " << t.colorArg1 << " " << t.colorArg2 << " alpha "
            << t.alphaOp << " " << t.alphaArg1 << " " << t.alphaArg2 << " filter " << t.filtering << " env "
            << t.environmentMap << " address " << t.address[0] << t.address[1] << "\n";
    }
    for (int i = 0; i < kLightCount; ++i)
        out << "light " << i << ": " << s.lights[i].set << s.lights[i].enabled << " range " << s.lights[i].light.range
            << "\n";
    return out.str();
}

using Calls = std::function<void(CRenderDevice&)>;

// The same calls on both modules; the OpenGL module is skipped where no OpenGL runs.
void ExpectSameState(const Calls& calls, const Calls& check = nullptr) {
    std::unique_ptr<CD3D8Device> gl;
    // The constructor throws where OpenGL cannot be started. GTEST_SKIP then marks the whole test
    // as skipped but returns only from this function, so a test should do nothing of its own after
    // calling it.
    try {
        gl = std::make_unique<CD3D8Device>();
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no OpenGL here: " << error.what();
    }
    // The OpenGL module is given its first driver and that driver's first device before it is
    // opened; the recording device is opened without such a choice.
    gl->SelectDriver(gl->GetDriver(0));
    gl->SelectDevice(&gl->GetDriver(0)->devices[0]);
    ASSERT_TRUE(gl->Open(nullptr, false, 32, 32, 32));
    CRecordingDevice recording;
    recording.Open(nullptr, false, 32, 32, 32);
    // Comparing before any call separates a difference in the starting values from one caused by
    // the calls under test.
    EXPECT_EQ(Describe(recording.GetState()), Describe(gl->GetState())) << "after opening";
    // The OpenGL module runs the whole sequence first, then the recording device. The calls
    // therefore run twice and must not carry anything, such as a block handle, from one device to
    // the other.
    for (CRenderDevice* device : {static_cast<CRenderDevice*>(gl.get()), static_cast<CRenderDevice*>(&recording)}) {
        device->BeginScene();
        calls(*device);
        // The final comparison proves only that the modules agree, not that they are right. A
        // check states the expected values for each device in turn; an empty std::function counts
        // as false and is passed over.
        if (check) check(*device);
        device->EndScene();
    }
    EXPECT_EQ(Describe(recording.GetState()), Describe(gl->GetState()));
}

TEST(DeviceState, BothModulesKeepTheSameRecord) {
    // No expected values are given here: whatever the calls leave behind, clamped or ignored
    // arguments included, has to be the same in both records.
    ExpectSameState([](CRenderDevice& device) {
        device.SetSrcBlend(kBlendSrcAlpha);
        device.SetDestBlend(kBlendInvSrcAlpha);
        device.EnableAlphaBlend(true);
        device.EnableZWrite(false);
        device.SetZFunc(kCompareLess);
        device.SetAlphaTest(true, 300);  // kept within 0..255
        device.SetAlphaFunc(kCompareGreater);
        device.SetColorWriteMask(true, false, true, false);
        device.SetCullMode(kCullClockwise);
        device.SetShadeMode(kShadeFlat);
        device.SetFillMode(kFillWireframe);
        device.EnableLighting(true);
        device.SetAmbient(1, 0.5f, 0.25f, 1);
        device.EnableFog(true);
        device.SetFog(kFogExp, 2, 50, 0.1f);
        device.SetFogColor(1, 0, 0);
        device.SetTextureFactor(0x80402010);
        device.EnableStencil(true);
        device.SetStencilFunc(kCompareEqual);
        device.SetStencilPass(kStencilReplace);
        device.SetStencilRef(3);
        device.SetStencilWriteMask(0x0F);
        device.SetPointScale(0, 0, 1);
        device.SetPointSize(4, 1);
        device.EnablePointSprites(true);
        // The braces zero the other fields. The two set afterwards are the ones Describe prints
        // for a material.
        MaterialColors material{};
        material.diffuse[1] = 0.5f;
        material.specularPower = 12;
        device.SetMaterial(&material);
        RenderLight light;
        light.range = 40;
        // Setting a light and switching it on are recorded separately, so light 2 needs both calls
        // to show as set and enabled.
        device.SetLight(2, &light);
        device.EnableLight(2, true);
        device.EnableLight(9, true);  // no such light: nothing changes
        // Every stage of the record is reachable, and out-of-range stages change nothing.
        device.SetColorOp(7, kColorOpAdd);
        device.SetAlphaOp(7, kAlphaOpModulate);
        // Stage 7 is the last one and 8 the first outside, which tests both sides of the limit.
        device.SetColorOp(8, kColorOpAdd);
        device.SetColorArg2(1, kColorArgCurrent);
        device.SetFiltering(2, false);
        device.SetTextureAddress(3, 1, kAddressClamp);
    });
}

TEST(DeviceState, EnvironmentMappingTurnsStageZeroAddressingOnBothModules) {
    ExpectSameState(
        [](CRenderDevice& device) {
            // Clamp is set first so that neither the mirror nor the wrap expected below can be a
            // value that was simply never touched.
            device.SetTextureAddress(0, 0, kAddressClamp);
            device.EnableEnvironmentMap(1, true);
        },
        [](CRenderDevice& device) {
            // The map is enabled on stage 1, yet it is stage 0 whose addressing changes, in both
            // directions.
            EXPECT_EQ(device.GetState().stages[0].address[0], kAddressMirror);
            EXPECT_EQ(device.GetState().stages[0].address[1], kAddressMirror);
            EXPECT_TRUE(device.GetState().stages[1].environmentMap);
            // Switching off inside the check leaves both devices in the switched-off state, which
            // the closing comparison then covers.
            device.EnableEnvironmentMap(1, false);
            // The result is wrap, not the clamp set at the start: the earlier mode is not brought
            // back.
            EXPECT_EQ(device.GetState().stages[0].address[0], kAddressWrap);
        });
}

TEST(DeviceState, StateBlocksChangeOnlyWhatTheyRecorded) {
    ExpectSameState([](CRenderDevice& device) {
        device.SetCullMode(kCullCounterClockwise);
        int block = -1;
        // From here to EndStateBlock the setters fill the block instead of changing the current
        // state.
        device.BeginStateBlock();
        device.SetSrcBlend(kBlendSrcAlpha);
        device.SetColorOp(0, kColorOpAdd);
        MaterialColors material{};
        material.specularPower = 7;
        device.SetMaterial(&material);
        // The key -1 asks for a block of its own, and its handle comes back through the first
        // argument.
        device.EndStateBlock(&block, -1);
        // Recording changed nothing.
        EXPECT_EQ(device.GetState().srcBlend, kBlendOne);
        EXPECT_EQ(device.GetState().stages[0].colorOp, kColorOpModulate);
        // Cull mode and destination blend change after the recording and are not in the block, so
        // applying it must leave both alone.
        device.SetCullMode(kCullNone);
        device.SetDestBlend(kBlendOne);
        // Applying brings in the three recorded items together: source blend, the colour operation
        // of stage 0 and the material.
        device.ApplyStateBlock(block);
        EXPECT_EQ(device.GetState().srcBlend, kBlendSrcAlpha);
        EXPECT_EQ(device.GetState().stages[0].colorOp, kColorOpAdd);
        EXPECT_EQ(device.GetState().material.specularPower, 7);
        // What the block did not record stays as it was set after it.
        EXPECT_EQ(device.GetState().cull, kCullNone);
        EXPECT_EQ(device.GetState().destBlend, kBlendOne);
        // Each device records its own block in its own run, so the handle is given back to the
        // device that issued it.
        device.ReleaseStateBlock(block);
    });
}

}  // namespace
