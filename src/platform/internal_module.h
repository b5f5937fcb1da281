// The internal render modules' creation functions: all the application needs of them, without GL headers.
#pragma once

#include <string>
#include <string_view>

class CRenderDevice;

// The OpenGL module (compatibility profile): the module list's create function.
CRenderDevice* CreateInternalModule();
// The OpenGL ES 3.0 module.
CRenderDevice* CreateGLESModule();

// A show's list of OpenGL ES programs (`text`, read from the file `name`): the OpenGL ES module makes them
// now, those of a vs.1.1 shader when it loads. Lines it cannot use are left out with one log line; other
// modules ignore the list.
void CompileProgramList(CRenderDevice* device, std::string_view text, const std::string& name);
// The programs the OpenGL ES module drew with so far, as a list CompileProgramList reads; false, leaving
// `text` as it was, for another module.
bool RecordProgramList(CRenderDevice* device, std::string* text);
