// Reduced, enlarged and cropped copies of images.
//
// Sample i of a copy shows position i * step of the source, with the step in Q16 rounded down;
// there is no half-pixel offset. Odd sizes are safe everywhere. Sources are valid images.
#pragma once

#include "base/geometry.h"
#include "base/heap.h"
#include "base/status.h"
#include "image/channel.h"
#include "image/image.h"
#include "image/plane.h"

namespace mirel {

// A point-sampled copy in the source's format. It only shrinks: unless the source is wider than
// `size`, the copy has the source's own size, so read the size from `resized`. Fails as
// AllocImageByFormat does.
Status ResizeImage(Heap& heap, const EngineImage& source, Size size, Image& resized);

// Point-samples a region into the whole of `target`, which has the source's format (despite the
// name, any YUV format but FORMAT_YUV422SP, or grey; else kNotSupported). `origin` is where the
// source lies in the coordinates of the region. kBadArgument, with nothing written, for a region
// that is not inside the source, a packed source without a whole pair of pixels, or a target that
// is empty or of another format.
Status CropResizeToGray(const EngineImage& source, const Rect& region, const EngineImage& target,
                        Point origin = {});

// Point-samples the whole of one plane into the whole of another. Neither is empty.
void ResizePlane(ConstGrayView source, GrayView target);

// The same from a channel of samples up to 4 bytes apart, such as an image's luma: a plane of the
// size that ResizeImage gives shows the luma of its copy.
void ResizeChannel(const Channel& source, GrayView target);

// Bilinear, from the whole of one plane into the whole of another. Neither side exceeds
// kMaxImageSide; nothing happens when one of them is empty.
void ResizeGrayPlane(ConstGrayView source, GrayView target);

// An exact copy of the rectangle, after AlignRectToChroma. kBadArgument when it is not inside the
// source or nothing is left of it; kNotSupported for FORMAT_NV21, FORMAT_YUV422SP and RGB other
// than FORMAT_RGB24; otherwise fails as AllocImageByFormat does.
Status CropImageRegion(Heap& heap, const EngineImage& source, const Rect& rect, Image& crop);

// One component of a region, decimated by whole factors: target (i, j) shows the pixel
// (i * (region.width / target.width), j * (region.height / target.height)) of the region, after
// ClipRectToImage. Does nothing unless IsBeautifierFormat.
void ExtractChannelDecimated(const EngineImage& source, Component component, const Rect& region,
                             GrayView target);

}  // namespace mirel
