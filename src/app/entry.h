// The program entry: options, the application's life, and the four kinds of error that end it.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CWindowApp;

using ApplicationFactory = std::function<CWindowApp*(void* instance, const char* commandLine, int showCommand)>;

// Binds to processor 0, creates the application, runs Init and Run, destroys it. Returns the exit status:
// 0 when the show ended or the user quit, 1 after an error report (standard error, and a dialog when a
// display exists).
int RunEntry(const ApplicationFactory& create, void* instance, const std::string& commandLine, int showCommand);

// The player's entry for the words of a command line (without the program's name): takes the options off
// first, answers --help and --version, then runs the player on what remains.
int PlayerMain(const std::vector<std::string>& words, void* instance, int showCommand);

// The exported entry with the classic four arguments; runs the same procedure.
extern "C" int WinMain2(void* instance, void* previousInstance, const char* commandLine, int showCommand);
