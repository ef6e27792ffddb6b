// A face module that ends its process while it is being loaded, as a damaged
// one dies inside the dynamic linker (without the signal and its core file).
// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

namespace {
__attribute__((constructor)) void dieWhileLoading() { _exit(77); }
}  // namespace
