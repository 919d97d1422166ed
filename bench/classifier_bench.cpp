#include "bench/bench.h"
#include "classifier/classifier.h"
#include "engine/requests.h"

namespace mirel::bench {
namespace {

// One face, in the 640-pixel copy that the engine makes of a square photograph; the argument is
// its side there.
void ClassifyOneFace(benchmark::State& state) {
  constexpr int kSide = 640;
  const support::LabelledPicture studio = support::LoadStudio("001-smiling");
  const support::Similarity map = {
      studio.faces[0].centre, {kSide / 2, kSide / 2}, state.range(0) / studio.faces[0].side};
  const support::Frame gray(Warp(studio.picture, map, kSide, kSide), FORMAT_GRAY8);
  const EngineFace detected = DetectedFace(studio.faces[0].Transformed(map), 1, kSide, kSide);

  classifier::ClassifierInstance* instance = nullptr;
  const classifier::ClassifierEntry* entry = classifier::GetClassifierEntry();
  if (IsError(entry->table->create(entry, &DefaultHeap(), &instance))) std::abort();
  const classifier::ClassifierPtr owner(instance);
  for (auto _ : state) {
    classifier::ClassifierFace face = {
        .rect = detected.rect, .eyes = {detected.leftEye, detected.rightEye}, .id = 1};
    const Status status = instance->ops->classify(instance, 0, &face, 1, gray.image());
    if (IsError(status) || instance->results[0].status == 0) state.SkipWithError("not classified");
  }
}
BENCHMARK(ClassifyOneFace)->Arg(64)->Arg(160)->Arg(400)->Unit(benchmark::kMillisecond);

// The engine's whole step on 12 megapixels, with the copy and the classifier's creation.
void ClassifyFacesRequest(benchmark::State& state) {
  const support::Portrait& subject = Subject();
  auto& engine = *static_cast<EngineObject*>(subject.engine());
  for (auto _ : state) {
    if (IsError(ClassifyFaces(engine, *subject.original().image(), subject.faces()))) {
      state.SkipWithError("not classified");
    }
  }
}
BENCHMARK(ClassifyFacesRequest)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirel::bench
