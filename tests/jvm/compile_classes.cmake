# Compiles the Java classes of the JVM tests, each variant with the engine's
# Java half and the stand-in of the Android classes it uses:
#   full:    everything, and a host activity with every method;
#   missing: a host lacking some methods, without the engine's activity and
#            surface view.
# The Gradle project's own classes are compiled too (not run), so they also
# build against the stand-in.
file(GLOB_RECURSE stubs ${STUBS}/*.java)
file(GLOB_RECURSE engine ${ENGINE}/*.java)
set(without_activity ${engine})
list(FILTER without_activity EXCLUDE REGEX "/(GameActivity|GameGLSurfaceView|AndroidSound)\\.java$")
foreach(variant full missing)
  file(GLOB_RECURSE sources ${SRC}/common/*.java ${SRC}/${variant}/*.java)
  if(variant STREQUAL "full")
    list(APPEND sources ${engine})
  else()
    list(APPEND sources ${without_activity})
  endif()
  file(REMOVE_RECURSE ${OUT}/${variant})
  execute_process(COMMAND ${JAVAC} -Xlint:all -Werror -d ${OUT}/${variant} ${stubs} ${sources} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "javac failed for ${variant}")
  endif()
endforeach()

file(GLOB_RECURSE app_sources ${APP}/*.java)
file(REMOVE_RECURSE ${OUT}/app)
execute_process(COMMAND ${JAVAC} -Xlint:all -Werror -d ${OUT}/app ${stubs} ${engine} ${app_sources} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "javac failed for the app module")
endif()
