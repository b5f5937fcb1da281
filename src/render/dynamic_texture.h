// What a texture knows of the procedural effect that drives it; the effects themselves live above.
#pragma once

class CTexture;

class CDynamicTextureEffect {
public:
    virtual ~CDynamicTextureEffect() = default;
    // Recomputes the pixels when the effect's update interval has passed by now, the show time of the frame.
    virtual void Update(float now) = 0;
    // Layers forward their settings to the effect by name; now is the show time of the frame that sets them,
    // for a setting that computes at once.
    virtual bool SetParam(const char* name, const char* value, float now) = 0;
};

// Installed by the dynamic-texture factory's owner: creates an effect by its script name for a texture,
// raising the factory's own error for an unknown name.
using DynamicTextureCreator = CDynamicTextureEffect* (*)(CTexture* owner, const char* effectName);
