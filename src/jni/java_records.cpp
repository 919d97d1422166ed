/*
 * Copies faces, configurations and preprocessing settings between Java objects and the engine's
 * structs, by field name through JNI. The constness of the native value sets the direction, so one
 * list of fields serves reading and writing. A failed lookup makes its copy return false, and the
 * && chains stop there. A Java exception raised on the way is left pending, and the checks before
 * the JNI calls keep further lookups from running on top of it.
 */
#include "jni/java_records.h"

#include <algorithm>
#include <array>
#include <span>
#include <type_traits>

#define MIREL_CLASS(name) "com/tarvo/media/common/imageproc/" name
// JNI wants the bare path in FindClass but the form L...; in a field signature, hence the two
// macros.
#define MIREL_SIGNATURE(name) "L" MIREL_CLASS(name) ";"

namespace mirel::jni {
namespace {

// Deletes a JNI local reference at the end of its scope. Otherwise references would pile up until
// the native returns, and a face's landmarks alone take one for each point. Copying is barred so
// that no reference is deleted twice.
template <typename Reference>
class LocalRef {
 public:
  LocalRef(JNIEnv* env, Reference reference) : env_(env), reference_(reference) {}
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;
  ~LocalRef() {
    if (reference_ != nullptr) env_->DeleteLocalRef(reference_);
  }

  operator Reference() const { return reference_; }

 private:
  JNIEnv* env_;
  Reference reference_;
};

// Null when there is no such element.
LocalRef<jobject> ElementOf(JNIEnv* env, jobjectArray array, int index) {
  // The exception check comes before GetArrayLength, which must not be called while an exception
  // is pending. `index` is expected not to be negative.
  const bool exists =
      array != nullptr && !env->ExceptionCheck() && index < env->GetArrayLength(array);
  return {env, exists ? env->GetObjectArrayElement(array, index) : nullptr};
}

// The fields of one Java object. Copy goes from a const native value to Java, and from Java into
// any other, so that each record's fields are listed once for both directions.
class JavaObject {
 public:
  // A null object, a pending exception, an unknown class or an object of another class all leave
  // `sound_` false, and then each Copy fails. Null has to be caught before IsInstanceOf, which
  // accepts it as an instance of any class.
  JavaObject(JNIEnv* env, jobject object, const char* className)
      : env_(env),
        object_(object),
        class_(env,
               object != nullptr && !env->ExceptionCheck() ? env->FindClass(className) : nullptr),
        sound_(class_ != nullptr && env->IsInstanceOf(object, class_)) {}

  // A const record deduces a const T, which selects the write into Java. Each integer, whatever
  // its native width, is an int field on the Java side and is cast on the way.
  template <std::integral T>
  bool Copy(const char* name, T& value) const {
    const jfieldID field = FieldId(name, "I");
    if (field == nullptr) return false;
    if constexpr (std::is_const_v<T>) {
      env_->SetIntField(object_, field, static_cast<jint>(value));
    } else {
      value = static_cast<T>(env_->GetIntField(object_, field));
    }
    return true;
  }

  // Takes any record that is neither a Point nor a Rect for a colour with r, g and b. The Java
  // object must already hold the nested object: its fields are filled in, but a null member is a
  // failure and is not created.
  template <typename T>
  bool Copy(const char* name, T& record) const {
    using Record = std::remove_const_t<T>;
    if constexpr (std::is_same_v<Record, Point>) {
      return CopyPoint(env_, Member(name, MIREL_SIGNATURE("PvPoint")), record);
    } else if constexpr (std::is_same_v<Record, Rect>) {
      // Named so that the reference outlives `rect`, which borrows it without owning it.
      const auto member = Member(name, MIREL_SIGNATURE("PvRect"));
      const JavaObject rect(env_, member, MIREL_CLASS("PvRect"));
      return rect.Copy("left", record.x) && rect.Copy("top", record.y) &&
             rect.Copy("width", record.width) && rect.Copy("height", record.height);
    } else {
      const auto member = Member(name, MIREL_SIGNATURE("PvRgb"));
      const JavaObject colour(env_, member, MIREL_CLASS("PvRgb"));
      return colour.Copy("r", record.r) && colour.Copy("g", record.g) && colour.Copy("b", record.b);
    }
  }

  template <typename P>
  bool CopyPoints(const char* name, P* points) const {
    const auto member = Member(name, "[" MIREL_SIGNATURE("PvPoint"));
    const auto array = static_cast<jobjectArray>(static_cast<jobject>(member));
    // A null or short array gives a null element and so fails, by which time the earlier points
    // have been copied. Elements beyond FACE_POINT_COUNT are ignored.
    for (int i = 0; i < FACE_POINT_COUNT; ++i) {
      if (!CopyPoint(env_, ElementOf(env_, array, i), points[i])) return false;
    }
    return true;
  }

 private:
  static bool CopyPoint(JNIEnv* env, jobject object, auto& value) {
    const JavaObject point(env, object, MIREL_CLASS("PvPoint"));
    return point.Copy("x", value.x) && point.Copy("y", value.y);
  }

  jfieldID FieldId(const char* name, const char* signature) const {
    // GetFieldID throws when there is no such field, so after one miss the exception check turns
    // later lookups into null.
    return sound_ && !env_->ExceptionCheck() ? env_->GetFieldID(class_, name, signature) : nullptr;
  }

  LocalRef<jobject> Member(const char* name, const char* signature) const {
    const jfieldID field = FieldId(name, signature);
    return {env_, field != nullptr ? env_->GetObjectField(object_, field) : nullptr};
  }

  JNIEnv* env_;
  jobject object_;
  LocalRef<jclass> class_;
  // Must stay declared after `class_`: members are initialised in the order of declaration, and
  // this one reads it.
  bool sound_;
};

constexpr char kFaceClass[] = MIREL_CLASS("ZelFace");

bool CopyEyesAndMouth(const JavaObject& face, auto& record) {
  return face.Copy("ptLeftEye", record.leftEye) && face.Copy("ptRightEye", record.rightEye) &&
         face.Copy("ptMouth", record.mouth);
}

// The points come as a separate argument so that a reader can collect them in a buffer of its own.
// A record without a point array skips the landmarks and still succeeds.
bool CopyFace(const JavaObject& face, auto& record, auto* points) {
  return face.Copy("rcFace", record.rect) && CopyEyesAndMouth(face, record) &&
         face.Copy("faceFeatures", record.faceFeatures) &&
         (record.points == nullptr || face.CopyPoints("landmarks", points));
}

bool CopyConfiguration(JNIEnv* env, jobject object, auto& configuration) {
  const JavaObject java(env, object, MIREL_CLASS("ZelConfiguration"));
// The struct's member name doubles as the Java field name, so renaming either one alone makes the
// copy fail at run time.
#define MIREL_COPY(field) java.Copy(#field, configuration.field)
  return MIREL_COPY(skinSmoothingLevel) && MIREL_COPY(skinSmoothingMode) &&
         MIREL_COPY(skinSmoothingType) && MIREL_COPY(eyesEnhancementLevel) &&
         MIREL_COPY(teethWhiteningLevel) && MIREL_COPY(skinToningLevel) &&
         MIREL_COPY(skinToningMode) && MIREL_COPY(skinToningType) && MIREL_COPY(foundationColor) &&
         MIREL_COPY(eyesEnlargementLevel) && MIREL_COPY(deflashLevel) &&
         MIREL_COPY(faceSlimmingLevel) && MIREL_COPY(catchlightLevel) &&
         MIREL_COPY(catchlightType) && MIREL_COPY(blushLevel) && MIREL_COPY(blushColor) &&
         MIREL_COPY(mascaraLevel) && MIREL_COPY(mascaraTopType) && MIREL_COPY(mascaraBottomType) &&
         MIREL_COPY(eyeshadowLevel) && MIREL_COPY(eyeshadowType) && MIREL_COPY(eyeShadowColor1) &&
         MIREL_COPY(eyeShadowColor2) && MIREL_COPY(eyeShadowColor3) && MIREL_COPY(lipstickLevel) &&
         MIREL_COPY(lipstickColor) && MIREL_COPY(eyelinerLevel) && MIREL_COPY(eyelinerType) &&
         MIREL_COPY(liplinerLevel) && MIREL_COPY(liplinerColor) && MIREL_COPY(lipsharpeningLevel) &&
         MIREL_COPY(lipsharpeningType) && MIREL_COPY(eyeCirclesLevel) && MIREL_COPY(blemishLevel);
#undef MIREL_COPY
}

}  // namespace

std::optional<int> ReadFaceId(JNIEnv* env, jobject face) {
  int id;
  return JavaObject(env, face, kFaceClass).Copy("id", id) ? std::optional(id) : std::nullopt;
}

bool ReadEyesAndMouth(JNIEnv* env, jobjectArray faces, int index, EngineFace& record) {
  const auto face = ElementOf(env, faces, index);
  // Starts from the existing record, so the fields that are not read here keep their values when
  // it is assigned back.
  EngineFace read = record;
  if (!CopyEyesAndMouth(JavaObject(env, face, kFaceClass), read)) return false;
  record = read;
  return true;
}

bool ReadFace(JNIEnv* env, jobject face, EngineFace& record) {
  EngineFace read = record;
  // Copying the record copies only its pointer, so `read.points` is still the caller's array.
  // Landmarks therefore gather here and reach that array once everything has been read. The id is
  // not read at all; the record keeps its own.
  std::array<Point, FACE_POINT_COUNT> points;
  if (!CopyFace(JavaObject(env, face, kFaceClass), read, points.data())) return false;
  record = read;
  if (record.points != nullptr) std::ranges::copy(points, record.points);
  return true;
}

bool WriteFace(JNIEnv* env, const EngineFace& record, jobject face) {
  const JavaObject java(env, face, kFaceClass);
  // The cast is what makes the landmarks go to Java: a const record still holds a pointer to
  // non-const points, and passing that would read from Java into the engine's array.
  return java.Copy("id", record.id) &&
         CopyFace(java, record, static_cast<const Point*>(record.points));
}

// Fills `configuration` directly, so after a failure the fields before the failing one have
// already changed and the caller should discard it.
bool ReadConfiguration(JNIEnv* env, jobject object, EngineConfiguration& configuration) {
  return CopyConfiguration(env, object, configuration);
}

bool WriteConfiguration(JNIEnv* env, const EngineConfiguration& configuration, jobject object) {
  return CopyConfiguration(env, object, configuration);
}

bool ReadPreprocessConfig(JNIEnv* env, jobject object, PreprocessConfig& config) {
  const JavaObject java(env, object, MIREL_CLASS("ZelEnginePreprocessCfg"));
  return java.Copy("exposureStrength", config.exposureStrength) &&
         java.Copy("whiteBalanceStrength", config.whiteBalanceStrength);
}

}  // namespace mirel::jni
