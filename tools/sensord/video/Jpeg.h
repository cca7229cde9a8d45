// JPEG encoding of the pipeline's frames, through libjpeg-turbo.
#ifndef SENSORD_VIDEO_JPEG_H
#define SENSORD_VIDEO_JPEG_H

#include <string>

#include "Frame.h"

namespace sensord {

// The frame as a baseline JPEG file's bytes (quality 1..100); false when
// the encoder fails.
bool encodeJpeg(const iapipe::Frame& frame, int quality, std::string& jpeg);

}  // namespace sensord

#endif
