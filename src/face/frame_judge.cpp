// One frame judged: picture, detection (of the person's size first), the
// person followed, verdict, hold, light.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/frame_judge.h"

#include "face/detection_picture.h"
#include "face/picture_light.h"

#include <cmath>

namespace face {

FrameJudge::FrameJudge(FaceDetector& detector, FaceSize reference,
                       std::optional<PersonPrint> person)
    : detector(detector), judge(reference) {
    follower.setPerson(person);
}

void FrameJudge::setReference(FaceSize reference, std::optional<PersonPrint> person) {
    judge.setReference(reference);
    follower.setPerson(person);
    personBox.reset();
    hold.reset();
    sizer.reset();
}

BoxWidths boxWidthsAfter(const QRectF& personBox, double scale) {
    if (!(scale > 0)) return {};
    const double width = personBox.width() / scale;
    if (!(width >= 1) || width > 1e6) return {};
    return {static_cast<int>(std::floor(width / kSizeLimitGrowth)),
            static_cast<int>(std::ceil(width * kSizeLimitGrowth))};
}

std::optional<FaceDetector::Detection> FrameJudge::lookForPerson(const QImage& picture,
                                                                 double scale) {
    if (!personBox) return std::nullopt;
    const BoxWidths boxes = boxWidthsAfter(*personBox, scale);
    if (boxes.largest <= 0) return std::nullopt;
    FaceDetector::Detection detection =
        detector.detect(picture, FaceDetector::Look::Picture, boxes);
    const std::optional<double> nearness = follower.nearness(detection.faces, scale);
    if (!detection.error.isEmpty() || !nearness || *nearness > kSizeLimitNearness) {
        return std::nullopt;
    }
    return detection;
}

FrameJudge::Look FrameJudge::lookAt(const QImage& frame, DetectionSize size) {
    Look look;
    look.picture = scaledForDetection(frame, detectionWidth(size, frame.width()));
    look.scale = static_cast<double>(frame.width()) / look.picture.width();
    std::optional<FaceDetector::Detection> first = lookForPerson(look.picture, look.scale);
    // A face too large for the picture is looked for inside a border only
    // at the small size, where the extra looks cost least; the sizes take
    // turns while no face is found.
    look.detection = first ? std::move(*first)
                           : detector.detect(look.picture, size == DetectionSize::Small
                                                               ? FaceDetector::Look::OrBorder
                                                               : FaceDetector::Look::Picture);
    return look;
}

FrameJudge::Outcome FrameJudge::judgeFrame(const QImage& frame, Clock::time_point now) {
    Outcome outcome;
    Look look = lookAt(frame, sizer.current());
    if (look.detection.faces.empty() && look.detection.error.isEmpty() && sizer.tryingSmall()) {
        // The smaller size misses the face the larger one found: the
        // larger again, now, and from now on.
        sizer.missedAtSmall();
        look = lookAt(frame, sizer.current());
    }
    outcome.picture = std::move(look.picture);
    const double scale = look.scale;
    const FaceDetector::Detection& detection = look.detection;
    outcome.error = detection.error;
    const std::optional<std::size_t> person = follower.follow(detection.faces, scale, now);
    personBox.reset();
    if (person) {
        const FoundFace& found = detection.faces[*person];
        outcome.pictureFace = found;
        outcome.face = found.scaled(scale);
        outcome.size = measureFace(*outcome.face);
        outcome.print = printOf(*outcome.face);
        if (detection.borderPercent == 0) personBox = outcome.face->box;
    }
    std::optional<double> share;
    if (outcome.pictureFace) {
        share = largerSize(measureFace(*outcome.pictureFace)) / outcome.picture.width();
    } else if (detection.face) {
        share = largerSize(measureFace(*detection.face)) / outcome.picture.width();
    }
    sizer.after(share);

    // Of the frame, not the detection picture, whose size changes.
    const PictureSample sample = samplePicture(frame);
    outcome.judgement =
        hold.apply(judge.add(outcome.size),
                   outcome.face ? std::optional<QRectF>(outcome.face->box) : std::nullopt,
                   frame.size(), detection.borderPercent > 0, sample, now);
    if (!outcome.judgement.state && tooDarkForFaces(sample)) {
        outcome.judgement = FaceJudgement::without(kTooDarkText);
    }
    return outcome;
}

}  // namespace face
