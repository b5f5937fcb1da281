// Script folders and generated scripts for the engine's tests, fuzz seeds and benchmarks.
#include "support/script_builder.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "resources/file.h"

// Changes the working folder of the whole process, so relative names in the code under test
// resolve inside the new folder. Objects that overlap in time must end in reverse order to restore
// the right folder.
ScriptFolder::ScriptFolder() {
    m_previous = std::filesystem::current_path().string();
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/kyrel-script-XXXXXX";
    m_path = mkdtemp(pattern);
    std::filesystem::current_path(m_path);
    ResetFileSystem();
}

ScriptFolder::~ScriptFolder() {
    ResetFileSystem();
    std::error_code ignored;
    // The process leaves the folder before it is removed. The error_code overloads keep a failure
    // here from throwing out of the destructor.
    std::filesystem::current_path(m_previous, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

void ScriptFolder::Write(const std::string& name, const std::string& text) const {
    std::filesystem::path full = std::filesystem::path(m_path) / name;
    std::filesystem::create_directories(full.parent_path());
    // Binary mode keeps line endings exactly as given; an existing file of that name is replaced.
    std::ofstream(full, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ScriptFolder::Read(const std::string& name) const {
    std::ifstream in(std::filesystem::path(m_path) / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The line count is checked only before a part or block starts, so every opened brace is closed
// and the result can run over. For lines = 10: 4 header lines, 5 to open the part, one block of 11
// and 5 to close make 25.
std::string BuildGeneratedScript(int lines) {
    std::string out;
    out.reserve(static_cast<size_t>(lines) * 28);
    int written = 0;
    auto line = [&](const std::string& text) {
        out += text;
        out += "\r\n";
        ++written;
    };
    line("// generated show");
    line("DEFINE T = 0");
    line("DEFINE STEP = 0.5");
    line("SHOWTIME Yes;");
    int part = 0;
    while (written < lines) {
        line("PART {");
        line("  MUSICSTREAM \"music" + std::to_string(part) + ".ogg\";");
        line("  TIME -1 {");
        line("    CREATE GFXLayer { NAME back; Texture \"sky.jpg\"; }");
        line("  }");
        for (int block = 0; block < 40 && written < lines; ++block) {
            line("  TIME T+=STEP {");
            line("    /* layer " + std::to_string(block) + " */ CREATE GFXLayer {");
            line("      Texture \"pic " + std::to_string(block % 7) + ".png\";");
            line("      XScale 0.5; YScale (0.25);");
            line("      RisingTime 1; StableTime T*2; FallingTime 1; // envelope");
            line("      Effect 2 &");
            line("        ;");
            line("    }");
            line("    UPDATE back { MOVE Bottom; }");
            line("    DESC \"block " + std::to_string(block) + "\";");
            line("  }");
        }
        line("  TIME T+=1 { PARTEND ; }");
        line("  TIME T+=1 {");
        line("    PARTEND ;");
        line("  }");
        line("}");
        ++part;
    }
    return out;
}
