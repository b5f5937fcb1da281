// The start-up step that fills all three factories from their tables.
#pragma once

// Dynamic textures, then modifiers, then layers; called once at program start, before the script loads.
void RegisterFactories();
