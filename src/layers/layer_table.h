// The layer-effect registration table.
#pragma once

// Fills the layer factory from its table, in registration order.
void RegisterLayers();
