// The layer-effect registration table, and the start-up step that fills all three factories.
#pragma once

// Fills the layer factory from its table, in registration order.
void RegisterLayers();

// Dynamic textures, then modifiers, then layers; called once at program start, before the script loads.
void RegisterFactories();
