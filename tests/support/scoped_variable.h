#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// An environment variable set (or unset) for the life of a test's scope,
// then put back as it was.

#include <QByteArray>
#include <QtGlobal>

#include <optional>

class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<QByteArray>& value)
        : name(name),
          previous(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                   : std::nullopt) {
        set(value);
    }
    ~ScopedVariable() { set(previous); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const std::optional<QByteArray>& value) {
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }
    const char* name;
    std::optional<QByteArray> previous;
};
