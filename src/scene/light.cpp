// Scene lights: their parameters and the markers their names carry.
#include "scene/light.h"

#include <algorithm>
#include <cctype>


// Ties a light's fields to named parameters and derives its marker flags from its name.
CLight::CLight() : C3DObjectAnim("CLight") {
    BindFloat("Strength", &strength);
    BindFloat("HaloStrength", &haloStrength);
    BindVector("Specular", specular);
    specular[3] = 1.0f;
    BindFloat("Attenuation0", &attenuation0);
    BindFloat("Attenuation1", &attenuation1);
    BindFloat("Attenuation2", &attenuation2);
    BindFloat("Range", &range);
    BindString("MapFile", &mapFile);
}

void CLight::SetName(const std::string& name) {
    C3DObjectAnim::SetName(name);
    std::string lower = name;
    // The unsigned char parameter matters: tolower must not be given a negative value.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Flags are independent and set afresh on each call: "DynaHalo" turns on two, and a later
    // rename can clear them.
    isHalo = lower.find("halo") != std::string::npos;
    isDynamic = lower.find("dyna") != std::string::npos;
    isParticleSource = lower.find("particlegensrc") != std::string::npos;
    isParticleDestination = lower.find("particlegendest") != std::string::npos;
}
