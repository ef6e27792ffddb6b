#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Camera-like test frames made from the portraits of tests/data/faces: the
// person cut out, scaled and placed, on a room picture, under a light, with
// sensor noise and a JPEG round trip. Shared by the face tests and the
// measurement of the two judges.

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <span>

namespace facetest {

enum class Tone { Light, Medium, Brown, Dark };
const char* ToneName(Tone tone);

struct Portrait {
    const char* file;
    Tone tone;
    // Eye centres in the portrait's own pixels (landmark means 36-41, 42-47).
    QPointF leftEye;
    QPointF rightEye;
};
std::span<const Portrait> Portraits();

enum class Background { WoodTable, GreyWall, BeigeWall, Shelf, Blotches };
std::span<const Background> Backgrounds();
const char* BackgroundName(Background background);

// Neutral; dim 0.75 * x^1.5; bright x 1.35; warm B x 0.72, G x 0.97,
// R x 1.12; cool B x 1.15, R x 0.85.
enum class Light { Neutral, Dim, Bright, Warm, Cool };
std::span<const Light> Lights();
const char* LightName(Light light);

inline constexpr QSize kFrameSize{640, 480};
// At s = 1 (the good distance) the eyes are this far apart, their midpoint
// at kEyeCentre; at s they are s times as far apart.
inline constexpr double kGoodEyeDistance = 83.0;
inline constexpr QPointF kEyeCentre{320, 192};

// How one person sits in a composed frame.
struct Pose {
    double s = 1.0;  // eye distance 83 * s; s stands for the distance 1/s
    QPointF eyeCentre = kEyeCentre;
    // The face squeezed across, as a turned head shows it: 0.94 about 20
    // degrees, 0.87 about 30, 0.71 about 45.
    double squeeze = 1.0;
    // The head tilted toward a shoulder, in degrees, clockwise on screen.
    double rollDegrees = 0;
    // Bright spots on both eyes, as glasses reflect a lamp or a window.
    bool glare = false;
    // The head turned aside, in degrees (positive: its right side toward
    // the camera): the face drawn on a cylinder about as wide as the head,
    // turned, so its middle moves and narrows far less than its sides.
    double yawDegrees = 0;
};

struct Person {
    const Portrait* portrait;
    Pose pose;
};

// How a composed frame, written as a JPEG file, is read back: null when
// it cannot be.
using JpegReader = std::function<QImage(const QByteArray& jpeg)>;

class Composer {
public:
    // dataDir: the folder of the portraits and wood-table.png. readBack:
    // how the frames' JPEG is read; by default Qt's reader, which needs no
    // thread of its own (the program's decoding path, program_decode.h,
    // goes through GStreamer).
    explicit Composer(QString dataDir, JpegReader readBack = {});

    // A 640 x 480 RGB888 frame of the portrait at scale s; seed varies the
    // noise (and, for generated backgrounds, the pattern).
    QImage frame(const Portrait& portrait, double s, Background background, Light light,
                 unsigned seed) const;
    // People in a room, drawn in order (the nearest last); otherwise as
    // frame(). frame(p, s, ...) is scene({{&p, {s}}}, ...).
    QImage scene(std::span<const Person> people, Background background, Light light,
                 unsigned seed) const;
    // The same room with nobody in it.
    QImage emptyRoom(Background background, Light light, unsigned seed) const;

private:
    QImage room(Background background, unsigned seed) const;
    QImage cutOut(const Portrait& portrait) const;
    void draw(QImage& picture, const Person& person) const;
    QImage finish(QImage picture, Light light, unsigned seed) const;
    static QImage Turned(const QImage& face, double middle, double radius, double degrees);

    QString dataDir_;
    JpegReader readBack_;
    mutable std::map<QString, QImage> cutOuts_;
    mutable QImage wood_;
};

}  // namespace facetest
