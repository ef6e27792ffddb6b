// A face module of an interface version no sitback knows, for the test
// that the loader refuses it.
// SPDX-License-Identifier: GPL-3.0-or-later
extern "C" __attribute__((visibility("default"))) int sitback_face_api_version(void) { return 999; }
