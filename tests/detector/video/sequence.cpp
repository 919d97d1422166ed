/*
 * Builds test frames from labelled photographs and hands them to the detector. Actors supplies
 * faces and Backdrop a scene; Compose paints the first onto a copy of the second, and
 * DetectorPicture converts the result to the detector's byte layout. VideoParams stands apart from
 * that path and only fills in the settings.
 */
#include "tests/detector/video/sequence.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace mirel::test {

using support::LabelledFace;
using support::Picture;
using support::Vec2;

// Returns fewer than count when too few labelled faces pass the tests. The label tests come first,
// so rejected faces cost no image load.
std::vector<Actor> Actors(int count) {
  std::vector<Actor> actors;
  std::set<std::string> people;
  for (const LabelledFace& face : support::FacesIn("portraits/", support::Split::kTrain)) {
    if (static_cast<int>(actors.size()) == count) break;
    if (face.pose() != support::Pose::kFrontal || face.side < 180 || std::abs(face.roll) > 8 ||
        people.contains(face.person)) {
      continue;
    }
    Picture photograph = support::LoadPhotograph(face.file);
    // Room for the disc round the face.
    const double reach = 1.0 * face.side;
    // One side of margin exceeds the 0.8 sides that Compose cuts out, so the disc stays inside the
    // photograph at any roll: a face of side 200 needs 200 pixels to each border, and its disc
    // uses 160.
    if (face.centre.x < reach || face.centre.y < reach ||
        face.centre.x + reach > photograph.width || face.centre.y + reach > photograph.height) {
      continue;
    }
    // Recorded only once a photograph is accepted, so a badly framed one does not rule out the
    // person's other pictures.
    people.insert(face.person);
    actors.push_back({std::move(photograph), face});
  }
  return actors;
}

Picture Backdrop(int index, int width, int height) {
  std::vector<support::Background> train;
  for (const support::Background& background : support::Backgrounds()) {
    if (background.split == support::Split::kTrain) train.push_back(background);
  }
  if (train.empty()) return Picture(width, height, {128, 128, 128});
  const Picture source = support::LoadPhotograph(train[size_t(index) % train.size()].file);
  // The larger ratio covers both dimensions: 400 x 200 onto 320 x 240 gives 0.8 and 1.2, and 1.2
  // yields 480 x 240 with the sides cropped.
  const double scale = std::max(1.0 * width / source.width, 1.0 * height / source.height);
  const Vec2 middle = {(source.width - 1) / 2.0, (source.height - 1) / 2.0};
  return support::Warp(source, {middle, {(width - 1) / 2.0, (height - 1) / 2.0}, scale}, width,
                       height);
}

Picture Compose(const Picture& backdrop, const std::vector<Actor>& actors,
                const std::vector<Placement>& placements) {
  Picture frame = backdrop;
  for (size_t i = 0; i < placements.size(); ++i) {
    // Actors repeat when there are more placements: with two actors, placement 2 shows actor 0
    // again.
    const Actor& actor = actors[i % actors.size()];
    const Placement& at = placements[i];
    const double scale = at.side / actor.face.side;
    // Only the square round the disc is warped, then the disc is copied into place.
    const double radius = 0.8 * at.side;
    const int left = static_cast<int>(std::floor(at.centre.x - radius));
    const int top = static_cast<int>(std::floor(at.centre.y - radius));
    // The spare pixels make up for rounding the corner down: side 70 at x 100.5 has radius 56 and
    // left 44, and the disc ends at 156.5, past the 112 columns from 44.
    const int side = static_cast<int>(std::ceil(2 * radius)) + 2;
    const support::Similarity map = {actor.face.centre, at.centre - Vec2{1.0 * left, 1.0 * top},
                                     scale, at.degrees};
    const Picture moved = support::Warp(actor.photograph, map, side, side);
    for (int y = std::max(top, 0); y < std::min(top + side, frame.height); ++y) {
      for (int x = std::max(left, 0); x < std::min(left + side, frame.width); ++x) {
        if (Length(Vec2{1.0 * x, 1.0 * y} - at.centre) > radius) continue;
        const support::Rgba p = moved.at(x - left, y - top);
        // Light from 0 to 1 keeps the product within a byte; nothing clamps it here.
        const auto dim = [&](uint8_t v) { return static_cast<uint8_t>(std::lround(v * at.light)); };
        frame.at(x, y) = {dim(p.r), dim(p.g), dim(p.b)};
      }
    }
  }
  return frame;
}

DetectorPicture::DetectorPicture(const Picture& picture, uint32_t format) {
  const int w = picture.width;
  const int h = picture.height;
  int stride = 3 * w;
  if (format == DETECTOR_FORMAT_NV12_CONTIGUOUS) {
    stride = w;
    bytes_.assign(size_t(w) * h + size_t(w) * ((h + 1) / 2), 128);
    const auto clamp = [](double v) {
      // Pure blue gives a chroma of 255.5, which rounds to 256 and would wrap to 0 unclamped.
      return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    };
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const support::Rgba p = picture.at(x, y);
        bytes_[size_t(y) * w + x] = clamp(0.299 * p.r + 0.587 * p.g + 0.114 * p.b);
        // Chroma comes from the top left pixel of each 2 x 2 block, without averaging.
        if ((x | y) & 1) continue;
        uint8_t* pair = &bytes_[size_t(w) * h + size_t(y / 2) * w + x];
        pair[0] = clamp(128 - 0.168736 * p.r - 0.331264 * p.g + 0.5 * p.b);
        // With an odd width the last pair has no room for its second byte, which would land in the
        // next row or past the buffer.
        if (x + 1 < w) pair[1] = clamp(128 + 0.5 * p.r - 0.418688 * p.g - 0.081312 * p.b);
      }
    }
  } else {
    bytes_.resize(size_t(w) * h * 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
      bytes_[3 * i] = picture.pixels[i].r;
      bytes_[3 * i + 1] = picture.pixels[i].g;
      bytes_[3 * i + 2] = picture.pixels[i].b;
    }
  }
  // The record points into bytes_, so it is filled after the last resize and is valid only while
  // this object lives.
  image_ = {.size = sizeof(DetectorImage),
            .width = w,
            .height = h,
            .stride = stride,
            .format = format,
            .data = bytes_.data()};
}

FaceDetectorParams VideoParams(uint32_t extraFlags) {
  FaceDetectorParams params = {};
  params.size = sizeof(params);
  params.flags = DETECTOR_FLAG_VIDEO | DETECTOR_FLAG_COLOUR | DETECTOR_FLAG_EYES | extraFlags;
  return params;
}

}  // namespace mirel::test
