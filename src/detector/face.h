// The detector's record of one face: what callers read, then what the pipeline keeps of it.
#pragma once

#include <cstdint>

#include "base/heap.h"
#include "mirel/detector.h"

namespace mirel::detector {

// Links of a circular list whose head is a ListLink too. An empty list points at itself.
struct ListLink {
  ListLink* next;
  ListLink* previous;
};

inline void MakeEmpty(ListLink& head) { head.next = head.previous = &head; }
inline bool IsListEmpty(const ListLink& head) { return head.next == &head; }
void LinkBefore(ListLink& position, ListLink& link);
void Unlink(ListLink& link);

// A face's tracking state counts the frames since it was last detected: kSeen in the frame that
// found it, kSeenLastFrame in the next, and so on while video mode holds it.
inline constexpr int32_t kSeen = 0;
inline constexpr int32_t kSeenLastFrame = 1;
// A face held longer than this loses its eyes.
inline constexpr int32_t kEyesHeldFrames = 2;
// A face missed in fewer frames than this is steady: it turns the scan and is re-detected quickly.
inline constexpr int32_t kSteadyMisses = 3;

inline constexpr int kBoxHistoryLength = 10;
inline constexpr int kAngleHistoryLength = 10;
inline constexpr int kEyeBoxHistoryLength = 5;

struct EyeBoxHistory {
  uint32_t count;
  Rect boxes[kEyeBoxHistoryLength];
};

// Sums of luma, U and V along the columns (kind 1) or the rows (kind 0) of a sampled box: `count`
// luma entries, then as many U and V entries. Positions and sizes are 16.16 pixels.
struct ProjectionProfile {
  HeapArray<uint32_t> data;  // 3 count entries.
  uint32_t count;
  uint32_t valid;
  uint32_t kind;
  uint32_t step;
  int32_t x0;
  int32_t y0;
  uint32_t width;
  uint32_t height;
};

// The luma and chroma of a detected face's samples: what the colour tracking of video follows.
struct FaceColour {
  int32_t lumaLow;  // The 15 % point of the face statistics.
  int32_t lumaMean;
  int32_t lumaHigh;  // The 98 % point.
  int32_t lumaDeviation;
  int32_t minU, maxU, minV, maxV;
  int32_t rangesMeasured;  // The U and V ranges were measured and are followed.
  uint32_t classCounts[3];
};

// What video keeps of a face over frames, and what a new detection of it takes over: the box that
// is published and the boxes it is smoothed and predicted from, its motion, and its histories.
struct FaceTrack {
  Rect outputBox;  // What nextFace publishes.
  Rect previousWorkingBox;
  Rect trackingBox;
  Rect predictedBox;
  int32_t motion[2];
  int32_t velocity[2];
  int32_t age;  // Frames since the face was first found.
  uint32_t boxHistoryCount;
  Rect boxHistory[kBoxHistoryLength];
  uint32_t angleHistoryCount;
  int32_t angleHistory[kAngleHistoryLength];
  EyeBoxHistory eyeHistory[2];
};

// A face of the list: the public part, what its latest detection measured, how long ago that was
// and what the colour and profile tracking keep of it since, and its track.
struct FaceRecord {
  DetectorFace face;  // First: the public part.
  ListLink link;

  Rect workingBox;  // In working-image pixels.
  Rect initialBox;
  int32_t referenceArea;
  FaceColour colour;
  int32_t eyeDistance;
  int32_t detectionAngle;
  int32_t internalView;
  int32_t positiveCount;
  int32_t score;
  int32_t confirmations;
  int32_t quickSearch;
  int32_t searchValue;
  int32_t nearMark;  // The level scan's mark: the face overlaps the current row band.

  int32_t trackingState;  // Frames since the face was last detected.
  int32_t trackingOffsets[2];
  ProjectionProfile profiles[2];  // Rows, columns.

  FaceTrack track;
};

inline FaceRecord* FaceOf(ListLink* link) {
  return reinterpret_cast<FaceRecord*>(reinterpret_cast<char*>(link) - offsetof(FaceRecord, link));
}
inline FaceRecord& RecordOf(DetectorFace& face) { return reinterpret_cast<FaceRecord&>(face); }

// A record, all zeroed except the link, which the list that it joins owns; nullptr when it is
// refused.
FaceRecord* AllocateFace(Heap& heap);

// Frees the profiles, then the record. The record is not linked.
void FreeFace(Heap& heap, FaceRecord* face);

// Unlinks and frees.
void RemoveFace(Heap& heap, FaceRecord* face);

void LinkAtTail(ListLink& head, FaceRecord& face);

// On a change of frame size in video: every box of every face scaled from the old size to the
// new one; the histories of boxes start again.
void RescaleFaces(ListLink& faces, int32_t fromWidth, int32_t fromHeight, int32_t width,
                  int32_t height);

// Calls `visit(FaceRecord&)` on each face of the list in order; the visit may remove its face.
template <typename Visit>
void ForEachFace(ListLink& head, Visit visit) {
  for (ListLink* link = head.next; link != &head;) {
    ListLink* next = link->next;
    visit(*FaceOf(link));
    link = next;
  }
}

}  // namespace mirel::detector
