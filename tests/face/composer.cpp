// Camera-like test frames composed from the portraits: cut-out, scale,
// room, light, noise, JPEG.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "composer.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <stdexcept>

namespace facetest {

namespace {

// Two portraits for each tone. Tests pick people by index, so the order matters. The eye points
// set both size and place: the first pair is 28.77 pixels apart, so draw() enlarges that picture
// 83 / 28.77 = 2.885 times at s = 1.
constexpr std::array<Portrait, 8> kPortraits{{
    {"014435.jpg", Tone::Light, {86.78, 72.28}, {115.44, 74.83}},
    {"014873.jpg", Tone::Light, {56.06, 63.28}, {85.61, 63.22}},
    {"020305.jpg", Tone::Medium, {75.33, 72.17}, {105.61, 70.50}},
    {"020713.jpg", Tone::Medium, {70.83, 63.17}, {99.50, 63.06}},
    {"020517.jpg", Tone::Brown, {83.89, 79.94}, {109.28, 84.28}},
    {"020529.jpg", Tone::Brown, {70.44, 92.06}, {109.28, 92.94}},
    {"020321.jpg", Tone::Dark, {72.89, 72.67}, {103.22, 73.61}},
    {"020537.jpg", Tone::Dark, {75.61, 81.33}, {100.28, 82.22}},
}};
// compose_stills takes --room N as an index into this order, modulo the length: 2 and 7 both give
// the beige wall.
constexpr std::array<Background, 5> kBackgrounds{Background::WoodTable, Background::GreyWall,
                                                 Background::BeigeWall, Background::Shelf,
                                                 Background::Blotches};
constexpr std::array<Light, 5> kLights{Light::Neutral, Light::Dim, Light::Bright, Light::Warm,
                                       Light::Cool};

// Limits before the caller narrows to a byte, where a value out of range would wrap: 255 * 1.35 =
// 344 has to end as 255, not as 344 - 256 = 88.
int Clamp(double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); }

}  // namespace

const char* ToneName(Tone tone) {
    switch (tone) {
        case Tone::Light:
            return "light";
        case Tone::Medium:
            return "medium";
        case Tone::Brown:
            return "brown";
        case Tone::Dark:
            return "dark";
    }
    return "";
}

// The arrays last as long as the program, so a Person may keep a pointer to an element of this
// span.
std::span<const Portrait> Portraits() { return kPortraits; }
std::span<const Background> Backgrounds() { return kBackgrounds; }
std::span<const Light> Lights() { return kLights; }

const char* BackgroundName(Background background) {
    switch (background) {
        case Background::WoodTable:
            return "wood table";
        case Background::GreyWall:
            return "grey wall";
        case Background::BeigeWall:
            return "beige wall";
        case Background::Shelf:
            return "shelf";
        case Background::Blotches:
            return "blotches";
    }
    return "";
}

const char* LightName(Light light) {
    switch (light) {
        case Light::Neutral:
            return "neutral";
        case Light::Dim:
            return "dim";
        case Light::Bright:
            return "bright";
        case Light::Warm:
            return "warm";
        case Light::Cool:
            return "cool";
    }
    return "";
}

// Reads no picture yet: a wrong folder shows only when room() or cutOut() first needs a file, as
// an exception.
Composer::Composer(QString dataDir, JpegReader readBack)
    : dataDir_(std::move(dataDir)), readBack_(std::move(readBack)) {}

// The generator depends on seed and room alone, so a build repeats its rooms exactly. Only the
// shelf and the blotches draw from it; the table and the walls look the same for every seed.
QImage Composer::room(Background background, unsigned seed) const {
    std::mt19937 random(seed * 7919u + static_cast<unsigned>(background));
    QImage room(kFrameSize, QImage::Format_RGB32);
    QPainter painter(&room);
    switch (background) {
        case Background::WoodTable: {
            // Loaded on first use and kept. This cache and cutOuts_ are filled inside const
            // methods without a lock, so a Composer is for one thread at a time.
            if (wood_.isNull()) {
                wood_ = QImage(dataDir_ + QStringLiteral("/wood-table.png"));
                if (wood_.isNull()) throw std::runtime_error("wood-table.png cannot be read");
            }
            // Scaled to cover the frame, centred.
            const QImage cover =
                wood_.scaled(kFrameSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            // The scaled picture fills one direction exactly and overhangs in the other; half of
            // the overhang is cut from each side. A 1000 x 500 picture becomes 960 x 480 and is
            // drawn from column 160.
            painter.drawImage(QPoint(0, 0), cover,
                              QRect((cover.width() - kFrameSize.width()) / 2,
                                    (cover.height() - kFrameSize.height()) / 2, kFrameSize.width(),
                                    kFrameSize.height()));
            break;
        }
        case Background::GreyWall:
        case Background::BeigeWall: {
            // A painted wall, lit a little more at the top.
            const QColor base =
                background == Background::GreyWall ? QColor(128, 128, 128) : QColor(214, 196, 172);
            QLinearGradient gradient(0, 0, 0, kFrameSize.height());
            gradient.setColorAt(0, base.lighter(112));
            gradient.setColorAt(1, base.darker(108));
            painter.fillRect(room.rect(), gradient);
            break;
        }
        case Background::Shelf: {
            // Book spines in muted colours on three shelf boards.
            std::uniform_int_distribution<int> width(10, 38);
            std::uniform_int_distribution<int> channel(40, 200);
            painter.fillRect(room.rect(), QColor(92, 70, 52));
            for (int shelf = 0; shelf < 3; ++shelf) {
                // Books are 120 to 148 pixels high and stand on rows 160, 320 and 480 (top + 146),
                // the last being the frame's bottom edge.
                const int top = shelf * 160 + 14;
                for (int x = 0; x < kFrameSize.width();) {
                    const int w = width(random);
                    const int h = 110 + width(random);
                    // One column less than the step of w leaves a dark gap between spines. The
                    // last book may run past the right edge, where the painter clips it.
                    painter.fillRect(QRect(x, top + 146 - h, w - 1, h),
                                     QColor(channel(random), channel(random), channel(random)));
                    x += w;
                }
            }
            break;
        }
        case Background::Blotches: {
            // Low-frequency colour texture: a coarse random grid, smoothed.
            QImage coarse(16, 12, QImage::Format_RGB32);
            std::uniform_int_distribution<int> channel(30, 230);
            for (int y = 0; y < coarse.height(); ++y) {
                for (int x = 0; x < coarse.width(); ++x) {
                    coarse.setPixel(x, y, qRgb(channel(random), channel(random), channel(random)));
                }
            }
            // Each of the 16 x 12 random cells spreads over about 40 x 40 pixels, and the smooth
            // scaling blends neighbours so that no cell edge looks like an object's outline.
            painter.drawImage(room.rect(), coarse.scaled(kFrameSize, Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation));
            break;
        }
    }
    return room;
}

QImage Composer::cutOut(const Portrait& portrait) const {
    const QString file = QString::fromLatin1(portrait.file);
    // Cached by file name, so the eye points of a file must not differ between two Portraits: the
    // first cut-out would serve both.
    if (auto it = cutOuts_.find(file); it != cutOuts_.end()) return it->second;
    QImage picture(dataDir_ + QLatin1Char('/') + file);
    if (picture.isNull()) throw std::runtime_error(std::string(portrait.file) + " cannot be read");
    // The masking below needs an alpha channel, which a JPEG picture lacks.
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    // Head and shoulders: an ellipse around the head, the neck, and the
    // shoulders widening down to the picture's bottom edge.
    const QPointF mid = (portrait.leftEye + portrait.rightEye) / 2;
    // The outline is measured in eye distances and so fits a face of any size. For 014873.jpg e is
    // 29.55: the head's ellipse has radii of 45.8 and 63.5 pixels and runs from row 13 to row 140.
    const double e = QLineF(portrait.leftEye, portrait.rightEye).length();
    QPainterPath person;
    person.addEllipse(QPointF(mid.x(), mid.y() + 0.45 * e), 1.55 * e, 2.15 * e);
    QPolygonF body;
    const double bottom = picture.height();
    // The neck starts 2.0 e below the eyes while the ellipse ends at 2.6 e, so the two overlap and
    // leave no gap at the chin. The points go clockwise on screen, as Qt's ellipse does; the
    // winding fill depends on it.
    body << QPointF(mid.x() - 0.9 * e, mid.y() + 2.0 * e)
         << QPointF(mid.x() + 0.9 * e, mid.y() + 2.0 * e)
         << QPointF(mid.x() + 0.9 * e, mid.y() + 2.8 * e)
         << QPointF(mid.x() + 3.2 * e, mid.y() + 3.8 * e) << QPointF(mid.x() + 3.2 * e, bottom)
         << QPointF(mid.x() - 3.2 * e, bottom) << QPointF(mid.x() - 3.2 * e, mid.y() + 3.8 * e)
         << QPointF(mid.x() - 0.9 * e, mid.y() + 2.8 * e);
    person.addPolygon(body);
    // Under the default odd-even rule the overlap of head and neck would be a hole. With both
    // outlines clockwise its winding number is 2, so it is filled.
    person.setFillRule(Qt::WindingFill);

    QImage mask(picture.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(person, Qt::white);
    }
    {
        QPainter painter(&picture);
        // Multiplies the picture's alpha by the mask's: the background vanishes, and the
        // antialiased rim stays partly transparent and blends into whatever room is behind it. The
        // braces end each painter before its image is read or copied.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, mask);
    }
    cutOuts_.emplace(file, picture);
    return picture;
}

// Light comes first, then noise, so the grain is equally strong in every light; JPEG comes last
// and compresses the grain too. The same picture, light and seed give the same noise.
QImage Composer::finish(QImage picture, Light light, unsigned seed) const {
    picture = picture.convertToFormat(QImage::Format_RGB888);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 2.0);
    // Darkens the middle tones more than the bright ones: 255 becomes 191, but 128 becomes 68.
    const auto dim = [](double v) { return 255.0 * 0.75 * std::pow(v / 255.0, 1.5); };
    for (int y = 0; y < picture.height(); ++y) {
        uchar* p = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x, p += 3) {
            double r = p[0], g = p[1], b = p[2];
            switch (light) {
                case Light::Neutral:
                    break;
                case Light::Dim:
                    r = dim(r), g = dim(g), b = dim(b);
                    break;
                case Light::Bright:
                    // Channel values from 189 up pass 255 here and are cut by Clamp after the
                    // noise, so bright skin loses detail as in an overexposed picture.
                    r *= 1.35, g *= 1.35, b *= 1.35;
                    break;
                case Light::Warm:
                    r *= 1.12, g *= 0.97, b *= 0.72;
                    break;
                case Light::Cool:
                    r *= 0.85, b *= 1.15;
                    break;
            }
            p[0] = static_cast<uchar>(Clamp(r + noise(random)));
            p[1] = static_cast<uchar>(Clamp(g + noise(random)));
            p[2] = static_cast<uchar>(Clamp(b + noise(random)));
        }
    }
    // Through JPEG at quality 90, as a webcam's MJPEG would bring it.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "JPG", 90)) throw std::runtime_error("JPEG cannot be written");
    // An empty reader has to be tested for, as calling an empty std::function throws.
    QImage decoded = readBack_ ? readBack_(jpeg) : QImage::fromData(jpeg, "JPG");
    if (decoded.isNull()) throw std::runtime_error("JPEG cannot be read back");
    // Callers may count on three bytes per pixel; the dark room test in clip_test.cpp walks the
    // rows that way.
    return decoded.convertToFormat(QImage::Format_RGB888);
}

// `face` (with its alpha) drawn on a vertical cylinder of `radius` whose
// axis stands at column `middle`, the cylinder turned by `degrees`: each
// column of the picture taken from where the turn brought it from; nothing
// beside the cylinder.
QImage Composer::Turned(const QImage& face, double middle, double radius, double degrees) {
    const QImage in = face.convertToFormat(QImage::Format_ARGB32);
    QImage out(in.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    const double turn = degrees * std::acos(-1.0) / 180.0;
    // Going through the target columns, not the source ones, leaves no gaps where the turn
    // stretches the face. With radius 108 and 30 degrees, the face's middle appears at sin 30 *
    // 108 = 54 columns to the right, and the centre column shows what was 54 to its left.
    for (int x = 0; x < out.width(); ++x) {
        const double seen = (x + 0.5 - middle) / radius;  // sin of the angle seen
        if (std::abs(seen) >= 1) continue;                // beside the head
        const double angle = std::asin(seen) - turn;
        // At a turn of 30 degrees this empties the strip where seen is below -0.866: the picture
        // has no pixels for what comes round from behind.
        if (std::cos(angle) <= 0) continue;  // the back of the head
        const double from = middle + radius * std::sin(angle);
        const int column = static_cast<int>(std::floor(from));
        if (column < 0 || column >= in.width()) continue;
        for (int y = 0; y < out.height(); ++y) {
            reinterpret_cast<QRgb*>(out.scanLine(y))[x] =
                reinterpret_cast<const QRgb*>(in.constScanLine(y))[column];
        }
    }
    return out;
}

void Composer::draw(QImage& picture, const Person& person) const {
    const Portrait& portrait = *person.portrait;
    const Pose& pose = person.pose;
    const QImage cut = cutOut(portrait);
    const double e = QLineF(portrait.leftEye, portrait.rightEye).length();
    // Brings the portrait's own eye distance to 83 * s pixels: 29.55 pixels at s = 2 need a factor
    // of 5.62. The squeeze then narrows the width alone.
    const double scale = kGoodEyeDistance * pose.s / e;
    QImage scaled =
        cut.scaled(QSize(static_cast<int>(std::lround(cut.width() * scale * pose.squeeze)),
                         static_cast<int>(std::lround(cut.height() * scale))),
                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Taken from the rounded size, not from scale, so that the eye points land on the pixels
    // really drawn. sx also holds the squeeze.
    const double sx = static_cast<double>(scaled.width()) / cut.width();
    const double sy = static_cast<double>(scaled.height()) / cut.height();
    const QPointF mid = (portrait.leftEye + portrait.rightEye) / 2;
    if (pose.yawDegrees != 0) {
        // Skipped without a turn, because Turned() drops all that lies beside the cylinder: it
        // reaches 1.3 eye distances from the middle, the shoulders 3.2.
        scaled = Turned(scaled, mid.x() * sx, 1.3 * kGoodEyeDistance * pose.s, pose.yawDegrees);
    }
    // Where the portrait's points land in the frame.
    QTransform place;
    // The calls act on a point in reverse order: the eyes' midpoint goes to the origin, the roll
    // turns about it, then it moves to eyeCentre. A roll therefore never shifts the midpoint.
    place.translate(pose.eyeCentre.x(), pose.eyeCentre.y());
    place.rotate(pose.rollDegrees);
    place.translate(-mid.x() * sx, -mid.y() * sy);

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (pose.rollDegrees == 0) {
        painter.drawImage(
            QPointF(pose.eyeCentre.x() - mid.x() * sx, pose.eyeCentre.y() - mid.y() * sy), scaled);
    } else {
        painter.setTransform(place);
        painter.drawImage(QPointF(0, 0), scaled);
        // The glare below is placed in frame coordinates already mapped by place; with the
        // transform left on, it would be applied twice.
        painter.resetTransform();
    }
    if (!pose.glare) return;
    // A lamp mirrored in each lens: a bright oval over the upper, outer
    // part of the eye, brightest at its middle.
    const double d = kGoodEyeDistance * pose.s;
    painter.setRenderHint(QPainter::Antialiasing);
    for (const QPointF& eye : {portrait.leftEye, portrait.rightEye}) {
        const QPointF at = place.map(QPointF(eye.x() * sx, eye.y() * sy));
        // Mirrors the shift, so both spots move away from the nose: at d = 83, 5 pixels outward
        // and 4 up.
        const double outward = eye.x() < mid.x() ? -1.0 : 1.0;
        const QPointF centre = at + QPointF(outward * 0.06 * d, -0.05 * d);
        QRadialGradient spot(centre, 0.17 * d);
        spot.setColorAt(0, QColor(255, 255, 255, 250));
        spot.setColorAt(0.55, QColor(250, 250, 255, 215));
        spot.setColorAt(1, QColor(240, 240, 255, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(spot);
        // The oval is flatter than the round gradient: its sides fade to nothing at 0.17 d, while
        // its top and bottom end at 0.12 d, still about half opaque.
        painter.drawEllipse(centre, 0.17 * d, 0.12 * d);
    }
}

QImage Composer::frame(const Portrait& portrait, double s, Background background, Light light,
                       unsigned seed) const {
    // The span given to scene() points at this local, which is enough because the frame is
    // finished before the return.
    const Person person{&portrait, Pose{s}};
    return scene({&person, 1}, background, light, seed);
}

QImage Composer::scene(std::span<const Person> people, Background background, Light light,
                       unsigned seed) const {
    // The one seed drives both the room's pattern and the noise. People are painted before
    // finish(), so they share light, grain and compression with the room; with no people the
    // result equals emptyRoom().
    QImage picture = room(background, seed);
    for (const Person& person : people) draw(picture, person);
    return finish(picture, light, seed);
}

QImage Composer::emptyRoom(Background background, Light light, unsigned seed) const {
    return finish(room(background, seed), light, seed);
}

}  // namespace facetest
