// A face module of the right interface that fails in one of its parts, as
// a damaged install may: FAULT names which (built once for each).
//   crash_create, crash_detect: the process dies by a signal there;
//   hang_detect: a detection never comes back; hang_load: the module's
//   constructor never returns; slow_load: it takes five seconds; slow_detect:
//   each detection keeps its thread busy for a second and finds no face.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "face/module/face_module_api.h"

#define SITBACK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char* const kFault = FAULT;

bool faultIs(const char* name) { return std::strcmp(kFault, name) == 0; }

[[noreturn]] void forever() {
    for (;;) ::pause();
}

[[noreturn]] void crash() {
    ::raise(SIGSEGV);
    forever();
}

__attribute__((constructor)) void whileLoading() {
    if (faultIs("hang_load")) forever();
    if (faultIs("slow_load")) ::sleep(5);
}

// A second of this thread's CPU time, as a slow machine's detection takes.
void busyForASecond() {
    const auto cpuSeconds = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    };
    const double start = cpuSeconds();
    while (cpuSeconds() - start < 1.0) {
    }
}

struct Detector {
    int unused = 0;
};

}  // namespace

struct SitbackFaceDetector : Detector {};

SITBACK_EXPORT int sitback_face_api_version(void) { return SITBACK_FACE_API_VERSION; }

SITBACK_EXPORT SitbackFaceDetector* sitback_face_create(const char*, char*, size_t) {
    if (faultIs("crash_create")) crash();
    return new SitbackFaceDetector;
}

SITBACK_EXPORT int sitback_face_detect(SitbackFaceDetector*, const SitbackFacePicture*, int,
                                       const SitbackFaceLimit*, SitbackFaceDetection* result, char*,
                                       size_t) {
    if (faultIs("crash_detect")) crash();
    if (faultIs("hang_detect")) forever();
    if (faultIs("slow_detect")) busyForASecond();
    result->count = 0;
    result->border_percent = 0;
    return 1;
}

SITBACK_EXPORT void sitback_face_destroy(SitbackFaceDetector* detector) { delete detector; }
