// kyrel-mdl4: converts a model that assimp reads (glTF 2, FBX, OBJ, 3DS, Collada, ...) into an MDL4 scene.
#include <strings.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <filesystem>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "mdl4_chunk_writer.h"
#include "scene_converter.h"
#include "texture_export.h"

namespace {

const char kUsage[] =
    "usage: kyrel-mdl4 [OPTION]... IN OUT.kyrelmdl4\n"
    "Converts a model (glTF 2, FBX, OBJ, 3DS, Collada and the other formats assimp reads) into the\n"
    "MDL4 scene the player loads. Meshes, materials, cameras, lights, dummies, the hierarchy, key\n"
    "tracks sampled at 30 frames per second, bones and weights are kept; node names stay as typed, so\n"
    "name flags such as .NoCull work, and node metadata becomes user properties. Meshes past 65535\n"
    "vertices are split. Every texture the model reaches (files, pictures stored in the model or its\n"
    "archive; PNG, JPEG, TGA, BMP, GIF, PCX ...) is written beside OUT as PNG or JPEG at power-of-two sizes,\n"
    "under the name the player looks up; a texture it cannot provide is named with its material.\n"
    "  --no-textures  no pictures written: texture names as the model gives them (relative to IN)\n"
    "  --camera     add a camera named Framing that frames the whole model at frame 0\n"
    "  --light      add a dynamic light, DynaLight, over that camera's shoulder\n"
    "  --up y|z     the model's up axis: z turns it upright (default y)\n"
    "  --scale F    sizes the whole model by F\n"
    "  --quiet      no progress or summary lines (errors still go to standard error)\n"
    "  --help       this text\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "kyrel-mdl4: %s\n", message.c_str());
    return 1;
}

// The address space the converter may take: half the machine's memory, at least 2 GiB. A damaged file
// can make an importer ask for more than the machine has; the cap turns that into a failed allocation.
uint64_t MemoryCap() {
    // sysconf returns -1 for a value it cannot tell; the memory then counts as 0 and the 2 GiB
    // minimum applies. A 16 GiB machine gives a cap of 8 GiB, a 3 GiB one still gives 2.
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    uint64_t physical = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
    return std::max<uint64_t>(physical / 2, uint64_t(2) << 30);
}

void CapMemory(uint64_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    (void)bytes;  // the sanitizer's shadow memory reserves far more address space than it uses
#else
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) return;
    // A soft limit may not exceed the hard one, so the request is lowered to fit.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < bytes) bytes = limit.rlim_max;
    // A limit already as tight or tighter, set by the caller's shell for instance, is left alone;
    // this function never loosens one.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= bytes) return;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_AS, &limit);
#endif
}

std::string OutOfMemory(uint64_t cap) {
    char text[160];
    std::snprintf(text, sizeof(text), "the model needs more memory than the converter may take (%.1f GiB)",
                  static_cast<double>(cap) / double(uint64_t(1) << 30));
    return text;
}

// Explains a failed import, so it reads the file again without post-processing: the first pass
// removed the points and lines this has to find. One mesh with triangles or polygons is enough for
// false, as is a file that does not load or has no meshes.
bool HasOnlyLinesOrPoints(const std::string& input) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(input, 0);
    if (!scene || scene->mNumMeshes == 0) return false;
    for (unsigned index = 0; index < scene->mNumMeshes; ++index)
        if (scene->mMeshes[index]->mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON)) return false;
    return true;
}

// Writes the bytes to path through a temporary file beside it; "" or the reason it failed.
std::string WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Being in the same folder, the temporary file is on the same file system, so the rename can
    // replace the output in one step. Until then an earlier output stays whole, and a failed write
    // removes only the .part file.
    std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return std::strerror(errno);
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved at once, because fclose and remove may change errno.
    int writeError = errno;
    // Closing flushes what is still buffered, so a full disk may show up only here. The error from
    // fclose is taken only if the write had succeeded; otherwise the first cause is kept.
    if (std::fclose(file) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        std::remove(temporary.c_str());
        return std::strerror(writeError);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        int renameError = errno;
        std::remove(temporary.c_str());
        return std::strerror(renameError);
    }
    return "";
}

// Takes the extension without its dot and ignores case, so "A.KYRELMDL4" matches "kyrelmdl4". In
// "out.d/scene" the dot belongs to the folder, and the result is false.
bool EndsWithExtension(const std::string& path, const char* extension) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    return strcasecmp(path.c_str() + dot + 1, extension) == 0;
}

}  // namespace

// Checks the whole command line before any model is read, then imports, converts in memory and
// writes the scene file last, so a failed conversion leaves no partial scene. Each failure ends
// with one message and exit code 1.
int main(int argc, char** argv) {
    bool quiet = false;
    bool textures = true;
    ConvertOptions options;
    std::vector<std::string> paths;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--quiet" || argument == "-q") {
            quiet = true;
        } else if (argument == "--no-textures") {
            textures = false;
        } else if (argument == "--camera") {
            options.addCamera = true;
        } else if (argument == "--light") {
            options.addLight = true;
        } else if (argument == "--up" || argument == "--scale") {
            if (index + 1 >= argc) return Fail("option " + argument + " needs a value");
            // Moving the index on consumes the value, so the loop does not take it for a path.
            std::string value = argv[++index];
            if (argument == "--up") {
                if (value != "y" && value != "z") return Fail("--up takes y or z, not " + value);
                options.upIsZ = value == "z";
            } else {
                char* end = nullptr;
                options.scale = std::strtof(value.c_str(), &end);
                // "2x" leaves *end at the x; "nan" and "inf" parse completely but are stopped by
                // isfinite; "0" and negative numbers by the last test.
                if (value.empty() || *end || !std::isfinite(options.scale) || options.scale <= 0.0f)
                    return Fail("--scale takes a number above 0, not " + value);
            }
        } else if (argument.size() > 1 && argument[0] == '-' && argument != "--") {
            std::fputs(kUsage, stderr);
            return Fail("unknown option " + argument);
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.size() != 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string& input = paths[0];
    const std::string& output = paths[1];
    // The player picks its reader by the extension alone.
    if (!EndsWithExtension(output, "kyrelmdl4")) return Fail("the output name must end in .kyrelmdl4: " + output);

    // Set before the importer allocates anything. The value is kept because the out-of-memory
    // messages name it.
    const uint64_t cap = MemoryCap();
    CapMemory(cap);
    Assimp::Importer importer;
    // Pivot helper nodes would rename the objects whose names carry flags.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    // Works together with SortByPType below: that step splits mixed meshes by primitive type, and
    // this setting makes it drop the point and line parts, leaving only triangles once Triangulate
    // has run.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // Normals are generated only for meshes that have none, FlipUVs replaces v by 1 - v, and
    // LimitBoneWeights keeps at most four weights for a vertex by default.
    const unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                           aiProcess_GenSmoothNormals | aiProcess_FlipUVs |
                           aiProcess_LimitBoneWeights | aiProcess_ValidateDataStructure;
    const aiScene* scene = nullptr;
    try {
        // The importer owns the scene it returns, so it has to outlive the texture export and the
        // converter, which both work on that scene.
        scene = importer.ReadFile(input, flags);
    } catch (const std::bad_alloc&) {
        return Fail("cannot convert " + input + ": " + OutOfMemory(cap));
    }
    // A scene of cameras and lights alone comes back marked incomplete (it has no meshes); it still converts.
    if (!scene || !scene->mRootNode) {
        std::string reason = importer.GetErrorString();
        // Assimp may catch an exception itself and keep only its text, so running out of memory
        // can arrive here as a string as well as through the handler above. Both give the same
        // message.
        if (reason.find("bad_alloc") != std::string::npos) reason = OutOfMemory(cap);
        // The second import is costly, so it runs only when the error text already says that no
        // meshes were left.
        if (reason.find("No meshes remaining") != std::string::npos && HasOnlyLinesOrPoints(input))
            reason = "it holds only lines or points, and the player draws triangles";
        return Fail("cannot convert " + input + ": " + (reason.empty() ? "the importer gave no scene" : reason));
    }

    options.inputFolder = std::filesystem::path(input).parent_path().string();
    if (!quiet) options.progress = [](const std::string& line) { std::fprintf(stderr, "kyrel-mdl4: %s\n", line.c_str()); };
    options.warning = [](const std::string& line) { std::fprintf(stderr, "kyrel-mdl4: warning: %s\n", line.c_str()); };
    std::string outputFolder = std::filesystem::path(output).parent_path().string();
    // A bare output name such as "scene.kyrelmdl4" has an empty parent path, which is replaced by
    // "." for the current folder. The object stands outside the try block because the textureName
    // callback refers to it and the converter calls that callback later.
    CTextureExport textureExport(*scene, options.inputFolder, outputFolder.empty() ? "." : outputFolder, options.warning);
    if (textures)
        options.textureName = [&](const std::string& material, const std::string& path) {
            return textureExport.Provide(material, path);
        };

    try {
        CMdl4ChunkWriter writer;
        CSceneConverter converter(*scene, options);
        converter.Write(writer);
        // Bytes throws if a chunk is still open, so an unbalanced tree is reported by the handlers
        // below before the output is touched.
        std::string failure = WriteWhole(output, writer.Bytes());
        if (!failure.empty()) return Fail("cannot write " + output + ": " + failure);
        if (!quiet) {
            // Read after Write, once the conversion has run.
            const ConvertSummary& summary = converter.Summary();
            std::printf("%s: %d meshes (%llu vertices, %llu faces), %d materials, %d cameras, %d lights, %d dummies, "
                        "%u frames\n",
                        output.c_str(), summary.meshes, static_cast<unsigned long long>(summary.vertices),
                        static_cast<unsigned long long>(summary.faces), summary.materials, summary.cameras,
                        summary.lights, summary.dummies, summary.frameCount);
            if (textureExport.Written() > 0)
                std::printf("%d textures written beside it\n", textureExport.Written());
        }
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so its handler has to come first for the message
        // naming the memory cap to be used.
        return Fail("cannot convert " + input + ": " + OutOfMemory(cap));
    } catch (const std::exception& error) {
        return Fail("cannot convert " + input + ": " + error.what());
    }
    return 0;
}
