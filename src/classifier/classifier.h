// The age and gender classifier: a self-contained library, reached through tables of functions.
//
// Create an instance, optionally set its parameters, classify any number of times, reading the
// results after each, and destroy it. An instance serves one caller at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "base/status.h"
#include "classifier/records.h"
#include "classifier/result_table.h"
#include "mirel/types.h"

namespace mirel::classifier {

struct ClassifierInstance;
struct ClassifierEntry;

struct ClassifierDescriptor {
  uint32_t size;
  uint32_t version;
  uint32_t reserved;
  const char* buildDate;
  const char* versionText;
};

enum class ClassifierMode : uint32_t {
  kKeepHistory = 0,  // For a sequence of frames: a face's last ten scores decide its classes.
  kStartAfresh = 1,
};

struct ClassifierParams {
  uint32_t size = sizeof(ClassifierParams);
  uint32_t capacity;  // The most faces that one call may be given.
  ClassifierMode mode;
};
static_assert(sizeof(ClassifierParams) == 12);

// Each gives kBadArgument for a null pointer. An instance without capacity gives kFailed from
// `classify` and the getters.
struct ClassifierOps {
  Status (*destroy)(ClassifierInstance* instance);

  // Discards all results. A wrong size or mode (kBadArgument) and kOutOfMemory leave the instance
  // without capacity.
  Status (*setParams)(ClassifierInstance* instance, const ClassifierParams* params);

  // Moves each face's eyes onto the darkest blob near them, and classifies the faces that have
  // both eyes and room for their patch. `mode` is not read. kNotSupported unless the image is
  // FORMAT_GRAY8; kBadArgument for more faces than the capacity.
  Status (*classify)(ClassifierInstance* instance, uint32_t mode, ClassifierFace* faces,
                     uint32_t count, const EngineImage* image);

  Status (*notSupported)(...);

  // Of face `index` of the last `classify`: a class, or 0 for none, and a confidence in 0..100.
  // An index beyond those faces gives kBadArgument. Nothing is written on an error.
  Status (*getAgeResult)(ClassifierInstance* instance, uint32_t index, uint32_t* ageClass,
                         uint32_t* confidence);
  Status (*getGenderResult)(ClassifierInstance* instance, uint32_t index, uint32_t* genderClass,
                            uint32_t* confidence);
};

// 1 when the last `classify` classified the face, else 0. Fails as the getters above do.
Status GetResultStatus(ClassifierInstance* instance, uint32_t index, uint32_t* status);

struct ClassifierInstance {
  const ClassifierOps* ops;
  Heap* heap;
  bool ownsHeap = false;  // Whether destroying the instance destroys the heap too.
  bool keepHistory = false;
  ResultTable results;
};

struct ClassifierEntryTable {
  const ClassifierDescriptor* (*getDescriptor)();

  // An instance with a capacity of 20 that starts afresh. `entry` is not read; kFailed without a
  // heap.
  Status (*create)(const ClassifierEntry* entry, Heap* heap, ClassifierInstance** out);

  // Always kNotSupported: the library has no heap of its own.
  Status (*createHeap)(uintptr_t, uintptr_t, uintptr_t, Heap** out);
};

struct ClassifierEntry {
  const ClassifierEntryTable* table;
};

const ClassifierEntry* GetClassifierEntry();

struct ClassifierDeleter {
  void operator()(ClassifierInstance* instance) const {
    static_cast<void>(instance->ops->destroy(instance));
  }
};
using ClassifierPtr = std::unique_ptr<ClassifierInstance, ClassifierDeleter>;

}  // namespace mirel::classifier
