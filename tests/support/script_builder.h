// Show scripts built in code: a folder of script files for parser tests, and large generated scripts.
#pragma once

#include <string>

// A temporary working folder that holds script files; the previous working folder comes back at the end.
class ScriptFolder {
public:
    ScriptFolder();
    ~ScriptFolder();
    ScriptFolder(const ScriptFolder&) = delete;
    ScriptFolder& operator=(const ScriptFolder&) = delete;

    void Write(const std::string& name, const std::string& text) const;
    std::string Read(const std::string& name) const;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_previous;
};

// A script of about `lines` lines: DEFINE counters, parts with time blocks of CREATE/UPDATE/DELETE
// events, parameters, comments, quoted values and continued lines, as shows are written.
std::string BuildGeneratedScript(int lines);
