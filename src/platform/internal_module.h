// The internal render modules' creation functions: all the application needs of them, without GL headers.
#pragma once

class CRenderDevice;

// The OpenGL module (compatibility profile): the module list's create function.
CRenderDevice* CreateInternalModule();
// The OpenGL ES 3.0 module.
CRenderDevice* CreateGLESModule();
