// Feeds arbitrary text as a physical material's Physics.ini: no crash, no
// hang; the material read is one a body can work with (finite, in range), so
// sanitising it again changes nothing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Quiet.h"
#include "TempFiles.h"
#include "physics/PhysMaterial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::Quiet();
    Fuzz::WriteFile("Physics/fuzz/Physics.ini", data, size);
    Physics::PhysMaterialMan man(Fuzz::Folder() + "/Physics/");
    const Physics::PhysMaterial m = man.Load("fuzz");
    const float fields[] = {m.density,     m.staticFriction, m.kineticFriction, m.coRestitution,
                            m.angDrag,     m.linDrag,        m.slowCoeff,       m.switchCoeff,
                            m.moveTime,    m.airAccel,       m.minAirAccelSpeed, m.maxAirAccelSpeed};
    for (float f : fields) {
        if (!std::isfinite(f)) std::abort();
    }
    if (m.density < 0.0f || m.coRestitution < 0.0f || m.coRestitution > 1.0f || m.airAccel < 0.0f ||
        m.airAccel > 1.0f || !(m.moveTime > 0.0f))
        std::abort();
    Physics::PhysMaterial again = m;
    again.Sanitize();
    const float after[] = {again.density,  again.staticFriction, again.kineticFriction, again.coRestitution,
                           again.angDrag,  again.linDrag,        again.slowCoeff,       again.switchCoeff,
                           again.moveTime, again.airAccel,       again.minAirAccelSpeed, again.maxAirAccelSpeed};
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
        if (fields[i] != after[i]) std::abort();
    }
    if (man.GetMaterial("fuzz").density != m.density) std::abort();
    return 0;
}
