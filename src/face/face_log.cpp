// The face judge's logging category.
#include "face/face_log.h"

Q_LOGGING_CATEGORY(lcFace, "sitback.face", QtWarningMsg)
