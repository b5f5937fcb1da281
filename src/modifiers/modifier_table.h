// The scene-modifier registration table.
#pragma once

// Fills the modifier factory from its table, in registration order.
void RegisterModifiers();
