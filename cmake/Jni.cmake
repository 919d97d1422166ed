# Sets MIREL_HAS_JNI. The bridge needs jni.h alone: the NDK has it, and elsewhere a JDK does.
if(ANDROID)
  set(MIREL_HAS_JNI ON)
  return()
endif()

# The headers suit any Linux target, so a cross build uses the host's JDK too.
find_program(MIREL_JAVAC javac HINTS ENV JAVA_HOME PATH_SUFFIXES bin)
if(MIREL_JAVAC)
  file(REAL_PATH ${MIREL_JAVAC} javac)
  cmake_path(GET javac PARENT_PATH jdk_bin)
  find_path(JAVA_INCLUDE_PATH jni.h HINTS ${jdk_bin}/../include)
  find_path(JAVA_INCLUDE_PATH2 jni_md.h HINTS ${JAVA_INCLUDE_PATH} PATH_SUFFIXES linux)
endif()

if(JAVA_INCLUDE_PATH AND JAVA_INCLUDE_PATH2)
  set(MIREL_HAS_JNI ON)
else()
  message(STATUS "No JDK was found: libmirel.so is built without the JNI bridge")
endif()
