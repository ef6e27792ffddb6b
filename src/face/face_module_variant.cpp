// The face module's build chosen by the processor's vector units.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/face_module_variant.h"

namespace face {

bool hasVectorUnits() {
#if defined(__x86_64__)
    static const bool has = [] {
        __builtin_cpu_init();
#if defined(__clang__)
        // clang knows no level names here; the level's vector units by name.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
               __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
        return __builtin_cpu_supports("x86-64-v3") != 0;
#endif
    }();
    return has;
#else
    return false;
#endif
}

QStringList moduleFileNames() {
    QStringList names;
    if (hasVectorUnits()) names << QLatin1String(kVectorModuleFileName);
    names << QLatin1String(kModuleFileName);
    return names;
}

}  // namespace face
