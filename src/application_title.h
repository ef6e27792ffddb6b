#pragma once

#include <QString>

// The title message boxes carry: the executable's file name without folder
// and without everything from its first full stop on, first character in
// upper case and the rest in lower case ("build/sitback" gives "Sitback").
QString applicationTitleFromPath(const QString& executablePath);

// applicationTitleFromPath of the running executable.
QString applicationTitle();
