// Scene materials hand their textures back to the device that made them.
#include "scene/material.h"

#include "render/device.h"

CMaterial::~CMaterial() {
    if (!m_device) return;
    for (CTexture* texture : textures)
        if (texture) m_device->ReleaseTexture(texture);
}
