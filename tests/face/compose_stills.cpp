// Writes face stills for the program to watch: one portrait composed at
// each scale given (face-<s>.png; s = 1 is the good distance), and the same
// room with nobody in it (empty.png), each 640 x 480, in neutral light.
// Portrait N of the test portraits (2 by default), room N of the
// composer's rooms (2, the beige wall, by default).
//   usage: compose_stills OUTPUT_FOLDER [--portrait N] [--room N] S...
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QString>

#include <cstdio>
#include <cstdlib>

#include "composer.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: compose_stills OUTPUT_FOLDER [--portrait N] [--room N] S...\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "compose_stills: cannot make %s\n", argv[1]);
        return 1;
    }
    facetest::Composer composer{QStringLiteral(SITBACK_FACE_TEST_DATA)};
    auto background = facetest::Background::BeigeWall;
    const auto light = facetest::Light::Neutral;
    std::size_t portrait = 2;
    for (int i = 2; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--portrait") && i + 1 < argc) {
            portrait =
                static_cast<std::size_t>(std::atoi(argv[++i])) % facetest::Portraits().size();
            continue;
        }
        if (argument == QLatin1String("--room") && i + 1 < argc) {
            background = facetest::Backgrounds()[static_cast<std::size_t>(std::atoi(argv[++i])) %
                                                 facetest::Backgrounds().size()];
            continue;
        }
        bool ok = false;
        const double s = argument.toDouble(&ok);
        if (!ok || s <= 0) {
            std::fprintf(stderr, "compose_stills: not a scale: %s\n", argv[i]);
            return 2;
        }
        const QImage frame =
            composer.frame(facetest::Portraits()[portrait], s, background, light, 1);
        if (!frame.save(out.filePath(QStringLiteral("face-%1.png").arg(argument)))) return 1;
    }
    return composer.emptyRoom(background, light, 1).save(out.filePath(QStringLiteral("empty.png")))
               ? 0
               : 1;
}
