// The OpenGL ES module against the OpenGL module and against OpenGL ES written by hand: the bundled show's
// frame rate on both modules, the programs the show makes the ES module generate (with the show's program
// list, made while it loads), and 10 000 textured quads through Draw against the same quads drawn from one
// buffer.
#include <epoxy/gl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/demo_app.h"
#include "bench_report.h"
#include "quads.h"
#include "engine/timeline.h"
#include "platform/dialog_renderer.h"
#include "platform/gl_objects.h"
#include "platform/gles_device.h"
#include "platform/sdl_window.h"
#include "render/texture.h"

namespace {

using bench::kQuads;
using bench::MakeQuads;

struct ShowRun {
    long frames = 0;        // frames timed (those that start a part, and so load it, are left out)
    double seconds = 0.0;
    int programs = 0;       // distinct programs the ES module generated
    int lateCompiles = 0;   // programs generated later than the first second of their part
    bool played = false;
};

// The whole bundled show at 640x480 in fixed steps on one module, in a child process of its own (each
// player owns the process's window system, sound and GL state).
ShowRun PlayShow(const char* renderer) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        CommandLineOptions options;
        options.configFile = std::string(KYREL_DEMO_DIR) + "/DefaultConfig.xml";
        options.headless = true;
        options.hasMode = true;
        options.modeWidth = 640;
        options.modeHeight = 480;
        options.modeBits = 32;
        options.fps = 25.0f;
        options.seed = 1;
        options.quiet = true;
        options.renderer = renderer;
        SetCommandLineOptions(options);
        SetHeadless(true);
        SetDialogSurface(DialogSurface::None);
        ShowRun run;
        {
            CDemoApp player(nullptr, "", 0);
            if (player.Init()) {
                auto* es = dynamic_cast<CGLESDevice*>(player.GetDevice());
                int lastPart = -1;
                for (;;) {
                    const long drawn = player.GetFramesDrawn();
                    const int programsBefore = es ? es->GetProgramCount() : 0;
                    const double seconds = bench::Seconds([&] {
                        player.RenderFrame();
                        int pitch = 0;
                        if (player.GetDevice()->LockBackBuffer(&pitch)) player.GetDevice()->UnlockBackBuffer();
                    });
                    if (player.GetFramesDrawn() == drawn) break;  // the show ended
                    const int part = player.GetTimeline()->GetPartNumber();
                    const float partTime = player.GetTimeline()->GetPartTime();
                    if (es && es->GetProgramCount() > programsBefore && part == lastPart && partTime > 1.0f) {
                        run.lateCompiles += es->GetProgramCount() - programsBefore;
                        std::fprintf(stderr, "# a program generated at %.2f s of part %d\n", partTime, part);
                    }
                    if (part == lastPart) {
                        run.frames++;
                        run.seconds += seconds;
                    }
                    lastPart = part;
                }
                run.programs = es ? es->GetProgramCount() : 0;
                run.played = true;
                player.Shutdown();
            }
        }
        ssize_t written = write(channel[1], &run, sizeof run);
        _exit(written == static_cast<ssize_t>(sizeof run) ? 0 : 1);
    }
    close(channel[1]);
    ShowRun run;
    if (child < 0 || read(channel[0], &run, sizeof run) != static_cast<ssize_t>(sizeof run)) run = ShowRun{};
    close(channel[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return run;
}

GLuint Compile(GLenum kind, const char* text) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// 10 000 quads through Draw, against one buffer holding them all and a program of our own, one draw per quad.
bool DrawQuads() {
    std::unique_ptr<CGLESDevice> device;
    try {
        device = std::make_unique<CGLESDevice>();
        device->SelectDriver(device->GetDriver(0));
        device->SelectDevice(&device->GetDriver(0)->devices[0]);
        device->Open(nullptr, false, 640, 480, 32);
    } catch (const std::exception& error) {
        bench::Expect(false, "no OpenGL ES 3.0: %s", error.what());
    }
    device->SetClearTarget(true);
    device->SetOrtho(1, 1, 1, -1);
    device->EnableZBuffer(false);
    CTexture* texture = device->CreateTexture();
    const uint8_t texels[4 * 4] = {255, 255, 255, 255, 128, 128, 128, 255, 128, 128, 128, 255, 255, 255, 255, 255};
    texture->Upload(texels, 2, 2, true, true);
    device->SetTexture(0, texture);
    device->SetColorOp(0, kColorOpModulate);
    device->SetColorArg1(0, kColorArgTexture);
    device->SetColorArg2(0, kColorArgDiffuse);
    device->EnableAlphaBlend(true);
    device->SetSrcBlend(kBlendSrcAlpha);
    device->SetDestBlend(kBlendInvSrcAlpha);
    const std::vector<RenderVertex> quads = MakeQuads();

    GLuint program = glCreateProgram();
    GLuint vertexShader = Compile(GL_VERTEX_SHADER,
                                  "#version 300 es\n"
                                  "in vec3 aPosition; in vec4 aColor; in vec2 aTexCoord0;\n"
                                  "uniform mat4 transform;\n"
                                  "out vec4 color; out vec2 uv;\n"
                                  "void main() { gl_Position = transform * vec4(aPosition, 1.0); color = aColor.zyxw;"
                                  " uv = aTexCoord0; }\n");
    GLuint fragmentShader = Compile(GL_FRAGMENT_SHADER,
                                    "#version 300 es\n"
                                    "precision highp float;\n"
                                    "in vec4 color; in vec2 uv; uniform sampler2D picture; out vec4 fragColor;\n"
                                    "void main() { fragColor = texture(picture, uv) * color; }\n");
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glBindAttribLocation(program, 0, "aPosition");
    glBindAttribLocation(program, 2, "aColor");
    glBindAttribLocation(program, 3, "aTexCoord0");
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    bench::Expect(linked == GL_TRUE, "the hand-written program did not link");
    GLuint vertexArray = 0, buffer = 0;
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &buffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(RenderVertex)), quads.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(2);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(RenderVertex), reinterpret_cast<const void*>(0));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(RenderVertex), reinterpret_cast<const void*>(24));
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(RenderVertex), reinterpret_cast<const void*>(28));
    // The device's own orthographic transform, y mirrored onto the target as the module draws.
    const float transform[16] = {2, 0, 0, 0, 0, -2, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};

    device->BeginScene();
    auto draws = bench::TimeSideBySide(
        [&] {
            device->InvalidateBindings();
            for (int q = 0; q < kQuads; ++q) device->Draw(kTriangleStrip, &quads[static_cast<size_t>(q) * 4], 4);
            glFinish();
        },
        [&] {
            glUseProgram(program);
            glUniformMatrix4fv(glGetUniformLocation(program, "transform"), 1, GL_FALSE, transform);
            glBindVertexArray(vertexArray);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, static_cast<CGLTexture*>(texture)->GetId());
            for (int q = 0; q < kQuads; ++q) glDrawArrays(GL_TRIANGLE_STRIP, q * 4, 4);
            glFinish();
        },
        5);
    device->EndScene();
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    device->InvalidateBindings();
    device->ReleaseTexture(texture);
    return bench::Report("gles_draw_10000_textured_quads_vs_one_buffer_by_hand", draws, 1.2);
}

// The program counts of one run of the show on gles, against their goals: fewer than 200 in all, none made
// after a part's first second (the show's program list makes them while it loads).
bool ReportPrograms(const ShowRun& gles) {
    // Counts, not ratios: printed in the same one-line form.
    auto count = [](const char* name, int value, const char* goal, bool met) {
        std::printf("%s: %d (goal %s) %s\n", name, value, goal, met ? "ok" : "MISS");
        std::fflush(stdout);
        return met;
    };
    bool ok = count("show_programs_generated_on_gles", gles.programs, "< 200", gles.programs < 200);
    ok &= count("show_programs_generated_after_a_part_s_first_second", gles.lateCompiles, "0", gles.lateCompiles == 0);
    return ok;
}

// Two plays of the show as one: their frames and their time.
ShowRun Joined(const ShowRun& a, const ShowRun& b) {
    ShowRun both = a;
    both.frames += b.frames;
    both.seconds += b.seconds;
    return both;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    // "--draw-only": the Draw figure alone, without the two plays of the show.
    if (only == "--draw-only") return DrawQuads() ? 0 : 1;
    // "--programs-only": the program counts alone, from one play of the show on gles.
    if (only == "--programs-only") {
        const ShowRun gles = PlayShow("gles");
        bench::Expect(gles.played && gles.frames > 100, "the show did not play on gles");
        return ReportPrograms(gles) ? 0 : 1;
    }
    // The shows first: their children must not inherit a context of this process. Played gl, gles, gles, gl,
    // so that a load on the machine that rises or falls during the plays weighs on both modules alike.
    const ShowRun gl1 = PlayShow("gl");
    const ShowRun gles = PlayShow("gles");
    const ShowRun gles2 = PlayShow("gles");
    const ShowRun gl2 = PlayShow("gl");
    bench::Expect(gl1.played && gl2.played && gles.played && gles2.played && gl1.frames > 100 && gl2.frames > 100 &&
                      gles.frames > 100 && gles2.frames > 100,
                  "the show did not play on both modules");
    const ShowRun gl = Joined(gl1, gl2);
    const ShowRun glesBoth = Joined(gles, gles2);
    std::fprintf(stderr, "# the show twice: gl %ld frames in %.2f s, gles %ld frames in %.2f s; %d programs, %d generated late\n",
                 gl.frames, gl.seconds, glesBoth.frames, glesBoth.seconds, gles.programs, gles.lateCompiles);
    // Frames per second on gles against gl: the time per frame on gl over that on gles.
    const bench::PairTiming perFrame{glesBoth.seconds / static_cast<double>(glesBoth.frames),
                                     gl.seconds / static_cast<double>(gl.frames)};
    bool ok = bench::ReportSpeed("show_fps_gles_vs_gl", perFrame, 0.9);
    ok &= ReportPrograms(gles);
    ok &= DrawQuads();
    return ok ? 0 : 1;
}
