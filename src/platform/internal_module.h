// The OpenGL module's creation function: all the application needs of the module, without its GL headers.
#pragma once

class CRenderDevice;

// Creates the module's device (the module list's create function).
CRenderDevice* CreateInternalModule();
