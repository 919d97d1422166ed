// Video mode: faces kept and tracked from frame to frame. One frame re-detects every known face
// near its box, scans a slice of the full frame, follows the faces it missed by their colour and
// their projection profiles, smooths the boxes and ages every face.
#pragma once

#include <cstdint>

#include "base/status.h"
#include "detector/detector.h"

namespace mirel::detector {

// The angles that the angle cycle and the re-detection of a face step round, in their order.
inline constexpr int32_t kAngleRing[] = {0,   30,   45,   60,   90,  120, 135, 150,
                                         180, -150, -135, -120, -90, -60, -45, -30};
inline constexpr int kAngleRingSize = 16;

// The place of an angle on the ring, or -1; the angle of a place, counted round the ring.
int RingIndex(int32_t angle);
inline int32_t RingAngle(int index) {
  return kAngleRing[(index % kAngleRingSize + kAngleRingSize) % kAngleRingSize];
}

// Before a frame's work: the cycle's length, extra angles, thorough confirmation and work
// percentage, by the frame time when timing is on, else by the cycles since a face was last seen.
void LoadControl(FaceDetectorObject& detector);

// A new full-scan cycle: the face sizes it looks for (about those of the tracked faces), the next
// entry of the scan list, and the next phase of the scan grid.
void StartCycle(FaceDetectorObject& detector);

// The tone curve and colour gate of the next frame, in `stats`, from what the faces or the
// brightness of this one say; the gate stays off without `colour` (DETECTOR_FLAG_COLOUR). A frame
// without faces that starts a full scan (`fullScan`) takes the next try of `cycle`, the video
// state's brightness cycle.
void VoteToneAndGate(FrameStatistics& stats, uint32_t& cycle, ListLink& faces, bool colour,
                     bool fullScan);

// Ids, confidences, angles and ages of the faces at the end of a frame; the conversion region of
// the next frame, about the faces' predicted or working boxes.
void Upkeep(FaceDetectorObject& detector, int32_t width, int32_t height);

// While it lives, the two buffer sets have changed places for a scan of the kept frame: with
// `whole` the working image, statistics, colour map and map region too, always the maps and the
// scan region; the window points at the maps of the set that is now first. Nothing changes
// without `exchange`.
class ExchangedSets {
 public:
  ExchangedSets(FrameBuffers& frame, WindowState& window, bool exchange, bool whole)
      : frame_(frame), window_(window), exchange_(exchange), whole_(whole) {
    if (exchange_) Trade();
  }
  ~ExchangedSets() {
    if (exchange_) Trade();
  }
  ExchangedSets(const ExchangedSets&) = delete;
  ExchangedSets& operator=(const ExchangedSets&) = delete;

 private:
  void Trade();

  FrameBuffers& frame_;
  WindowState& window_;
  bool exchange_;
  bool whole_;
};

// A square of the box's mean size about its centre, shrunk to stay inside W x H.
Rect FaceSquare(const Rect& box, int32_t width, int32_t height);

// The square of side e + 2 (e >> 2) + 1, e = 1.2 d, about a face square {x, y, d, d}: where a
// tracked face's maps are built.
Rect EnlargedFaceSquare(const Rect& square, int32_t width, int32_t height);

// Re-detection of every face aside near its predicted or working box; found faces merge into the
// list. Stops at the first non-zero progress answer: kDetectionCancelled.
Status RedetectTrackedFaces(FaceDetectorObject& detector, ListLink& aside);

// A ring search at three window sizes about the square, for the angle and view; 1 when a face was
// found and its record created at the tail of the face list.
uint32_t RedetectAroundFace(FaceDetectorObject& detector, const Rect& square, int32_t angle,
                            int32_t view, uint32_t minStep, uint32_t quick);

// The positions of a full scan of `total` that frame f of a cycle of N frames scans, from which
// offset, with the work percentage P: all of them with N = 1.
struct ScanSlice {
  int64_t budget;
  uint64_t offset;
  bool whole;
};
ScanSlice SliceOfFrame(uint64_t total, uint32_t frames, uint32_t percent, uint32_t frame);

// This frame's slice of the full scan of one angle and view.
Status ScanFullFrame(FaceDetectorObject& detector, int32_t angle, int32_t view);

// Whether enough pixels of the rectangle of the scan set's working image match the face's colour:
// count >= (fraction N) >> 10, fraction Q10. An empty rectangle matches.
bool TestEdgeColour(const FrameBuffers& frame, const FaceRecord& face, int32_t x, int32_t y,
                    uint32_t width, uint32_t height, uint32_t fraction);

// Follows a face that the scan missed by its colour, then by its profiles. 1: its working box
// moved; 0: it was held with its box, or removed.
uint32_t RefineBoxByColour(FaceDetectorObject& detector, FaceRecord& face);

// The column and row profiles of nx x ny samples of the box (16.16) of the image; either may be
// null. kOutOfMemory when a buffer is refused.
Status BuildBoxSampleGrid(Heap& heap, const WorkingImage& image, ProjectionProfile* columns,
                          ProjectionProfile* rows, uint32_t nx, uint32_t ny, int32_t x0, int32_t y0,
                          uint32_t width, uint32_t height);

// Where the valid part of the frame lies: the frame, or the conversion region when only it was
// converted. Inclusive columns left..right and rows top..bottom.
struct ValidArea {
  int32_t left, right, top, bottom;
};
ValidArea ValidAreaOf(const FrameBuffers& frame, int32_t width, int32_t height);

// What the profile search reads and fills: the scan set's working image of a frame of width x
// height and its valid area, and the search's own profile with the heap of its samples.
struct ProfileSearch {
  Heap* heap;
  const WorkingImage* image;
  int32_t width;
  int32_t height;
  ValidArea area;
  ProjectionProfile* profile;
};
ProfileSearch ProfileSearchOf(FaceDetectorObject& detector);

// A box in 16.16 pixels.
struct FixedBox {
  int32_t x, y, width, height;
};

// Three passes of the profile search from the square of `side` at x, y (16.16), into the box
// where it leads; kOutOfMemory when the search profile could not be allocated.
Status TrackProfiles(const ProfileSearch& search, const FaceRecord& face, int32_t x, int32_t y,
                     uint32_t side, FixedBox& tracked);

// Output boxes, velocities, motion and predicted boxes of every face after a frame of width x
// height; the output boxes follow the working ones as far as the smoothing (0..100) lets them.
void UpdateTrackedBoxes(ListLink& faces, uint32_t smoothing, uint32_t width, uint32_t height);

}  // namespace mirel::detector
