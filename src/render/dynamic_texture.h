// What a texture knows of the procedural effect that drives it; the effects themselves live above.
#pragma once

class CTexture;

class CDynamicTextureEffect {
public:
    virtual ~CDynamicTextureEffect() = default;
    // Recomputes the pixels when the effect's update interval has passed.
    virtual void Update() = 0;
    // Layers forward their settings to the effect by name.
    virtual bool SetParam(const char* name, const char* value) = 0;
};

// Installed by the dynamic-texture factory's owner: creates an effect by its script name for a texture,
// raising the factory's own error for an unknown name.
using DynamicTextureCreator = CDynamicTextureEffect* (*)(CTexture* owner, const char* effectName);
