// The single instance's words on the socket.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/instance_wire.h"

namespace desktop {

namespace instance_wire {

namespace {

struct AnswerWord {
    SingleInstance::Activation activation;
    const char* word;
};
// "ok" is what earlier versions answered; the first word of an activation
// is the one sent.
const AnswerWord kAnswerWords[] = {
    {SingleInstance::Activation::Shown, "shown"},
    {SingleInstance::Activation::ShownOnceConnected, "connecting"},
    {SingleInstance::Activation::ShownOnceUnlocked, "locked"},
    {SingleInstance::Activation::CameraMessageShown, "camera-message"},
    {SingleInstance::Activation::Shown, "ok"},
};

}  // namespace

QByteArray answerWord(SingleInstance::Activation activation) {
    for (const AnswerWord& known : kAnswerWords) {
        if (known.activation == activation) return known.word;
    }
    return {};
}

std::optional<SingleInstance::Activation> activationOf(const QByteArray& word) {
    for (const AnswerWord& known : kAnswerWords) {
        if (word == known.word) return known.activation;
    }
    return std::nullopt;
}

}  // namespace instance_wire

}  // namespace desktop
